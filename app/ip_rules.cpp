/*
 * Implements the address checks of ip_rules.h with arithmetic on four octets. Addresses and
 * gateways are judged by their first and last numbers, and masks by counting their leading one
 * bits against the class of the address. Conversions between octets and network-order integers are
 * byte copies, because the octet array has the network byte order. Dotted parsing is left to
 * net::parse_ipv4, and MAC texts are read one character at a time by a small accumulator that
 * forms bytes from pairs of hex digits.
 */
#include "app/ip_rules.h"

#include <cstdio>
#include <cstring>

#include "platform/sockets.h"

namespace volm {
namespace {

// Host-order value of the four numbers, first number most significant, so
// mask bits can be counted from the top.
std::uint32_t host_value(const ipv4_octets& a) {
  return (std::uint32_t{a[0]} << 24) | (std::uint32_t{a[1]} << 16) | (std::uint32_t{a[2]} << 8) |
         std::uint32_t{a[3]};
}

// Number of leading one bits when the mask is contiguous, otherwise -1.
int contiguous_prefix(std::uint32_t mask) {
  // Counts ones from the top bit, then shifts them out; any one bit left below them means a gap.
  // 0xFFFFF000 gives 20, 0xFF00FF00 gives -1. The ones == 32 case avoids shifting a 32-bit value
  // by 32, which C++ leaves undefined.
  int ones = 0;
  while (ones < 32 && (mask & (0x80000000u >> ones)) != 0) ++ones;
  std::uint32_t rest = ones == 32 ? 0u : (mask << ones);
  return rest == 0 ? ones : -1;
}

// The shortest mask the address's class allows; 8 when it has no class.
int class_prefix(std::uint8_t first_octet) {
  // Class A first numbers, and any first number outside B and C, fall to 8, which mask_rule_ok's
  // lower bound already demands.
  if (first_octet >= 128 && first_octet <= 191) return 16;
  if (first_octet >= 192 && first_octet <= 223) return 24;
  return 8;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_mac_separator(char c) { return c == '-' || c == ':'; }

// Collects the bytes of a MAC text; counts every byte formed, keeps the
// first six.
struct mac_reader {
  std::uint8_t bytes[MAC_BYTES] = {};
  std::size_t formed = 0;
  unsigned pending = 0;
  int pending_digits = 0;

  // A seventh or later byte is not stored but still raises formed, so a text with too many bytes
  // fails the count in parse_mac_text.
  void emit() {
    if (formed < MAC_BYTES) bytes[formed] = static_cast<std::uint8_t>(pending);
    ++formed;
    pending = 0;
    pending_digits = 0;
  }
  // Two digits complete a byte: 'A' then 'b' gives 0xAB.
  void digit(int value) {
    pending = pending * 16 + static_cast<unsigned>(value);
    if (++pending_digits == 2) emit();
  }
  // A single pending digit before a separator becomes a byte of its own ("1-" gives 0x01); a
  // separator after a complete byte, or a repeated separator, does nothing.
  void separator() {
    if (pending_digits == 1) emit();
  }
};

}  // namespace

bool parse_dotted(std::string_view text, ipv4_octets* out) {
  // An embedded NUL would cut short the C string passed to parse_ipv4, so it is refused first.
  if (text.find('\0') != std::string_view::npos) return false;
  std::uint32_t addr = 0;
  if (!net::parse_ipv4(std::string(text).c_str(), &addr)) return false;
  *out = octets_from_network(addr);
  return true;
}

std::string dotted_text(const ipv4_octets& a) {
  char text[16];
  std::snprintf(text, sizeof text, "%d.%d.%d.%d", a[0], a[1], a[2], a[3]);
  return text;
}

ipv4_octets octets_from_network(std::uint32_t addr_network_order) {
  ipv4_octets a;
  std::memcpy(a.data(), &addr_network_order, a.size());
  return a;
}

std::uint32_t network_from_octets(const ipv4_octets& a) {
  std::uint32_t addr = 0;
  std::memcpy(&addr, a.data(), a.size());
  return addr;
}

bool address_rule_ok(const ipv4_octets& address) {
  std::uint8_t first = address[0];
  std::uint8_t last = address[3];
  // Excludes first numbers 0, 127 and 224-255, and last numbers 0 and 255.
  return first >= 1 && first <= 223 && first != 127 && last >= 1 && last <= 254;
}

bool mask_rule_ok(const ipv4_octets& mask, const ipv4_octets& address) {
  int prefix = contiguous_prefix(host_value(mask));
  return prefix >= 8 && prefix <= 31 && prefix >= class_prefix(address[0]);
}

bool gateway_rule_ok(const ipv4_octets& gateway) {
  return gateway == ipv4_octets{0, 0, 0, 0} || address_rule_ok(gateway);
}

std::optional<ipv4_octets> class_mask_for(std::uint8_t first_octet) {
  if (first_octet >= 1 && first_octet <= 126) return ipv4_octets{255, 0, 0, 0};
  if (first_octet >= 128 && first_octet <= 191) return ipv4_octets{255, 255, 0, 0};
  if (first_octet >= 192 && first_octet <= 223) return ipv4_octets{255, 255, 255, 0};
  return std::nullopt;
}

bool parse_mac_text(std::string_view text, std::uint8_t out[MAC_BYTES]) {
  mac_reader reader;
  // Example: "00-1a-2B-3c-4D-5e" forms six bytes. "1:2:3:4:5:6" forms only five, because the final
  // lone digit is dropped, so it fails.
  std::size_t length = text.size() < MAC_TEXT_READ_LIMIT ? text.size() : MAC_TEXT_READ_LIMIT;
  for (std::size_t i = 0; i < length; ++i) {
    char c = text[i];
    int value = hex_digit(c);
    if (value >= 0) {
      reader.digit(value);
    } else if (is_mac_separator(c)) {
      reader.separator();
    } else {
      break;
    }
  }
  if (reader.formed != MAC_BYTES) return false;
  bool all_zero = true;
  for (std::uint8_t b : reader.bytes) all_zero = all_zero && b == 0;
  // Six zero bytes count as no MAC, and out is left untouched.
  if (all_zero) return false;
  std::memcpy(out, reader.bytes, MAC_BYTES);
  return true;
}

std::string mac_text(const std::uint8_t mac[MAC_BYTES]) {
  char text[2 * MAC_BYTES + 1];
  // Twelve uppercase hex digits without separators, plus the NUL, fill the 13-byte buffer exactly.
  std::snprintf(text, sizeof text, "%02X%02X%02X%02X%02X%02X", mac[0], mac[1], mac[2], mac[3],
                mac[4], mac[5]);
  return text;
}

}  // namespace volm
