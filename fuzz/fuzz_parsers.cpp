// The small parsers a typed or received text goes through: IPv4 addresses
// (three readers), MAC addresses, hexadecimal numbers and the number field.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/ip_rules.h"
#include "app/number_field.h"
#include "platform/sockets.h"
#include "protocol/ping.h"
#include "support/useful.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string c_text(text);  // NUL-terminated, may hold NULs inside
  std::u16string wide(c_text.begin(), c_text.end());
  volm::ipv4_octets octets{};
  if (volm::parse_dotted(text, &octets)) {
    volm::address_rule_ok(octets);
    volm::gateway_rule_ok(octets);
    volm::mask_rule_ok(octets, octets);
    volm::dotted_text(octets);
  }
  std::uint8_t mac[volm::MAC_BYTES];
  if (volm::parse_mac_text(text, mac)) volm::mac_text(mac);
  std::uint32_t addr = 0;
  volm::net::parse_ipv4(c_text.c_str(), &addr);
  volm::parse_ipv4_text(wide.c_str(), &addr);
  volm::hex_to_uint(c_text.c_str());
  volm::hex_to_uint_n(text.data(), text.size());
  const volm::numedit_record field = volm::numedit_setup(data[0] & 0x0F);
  const volm::numedit_value value = volm::numedit_parse(field, wide);
  bool clamped = false;
  volm::numedit_format(field, volm::numedit_clamp(field, value, &clamped));
  volm::numedit_filter(field, wide);
  return 0;
}
