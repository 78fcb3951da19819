/*
 * Finds one unit by address or by MAC through the shared searches, each told by stop_when to end
 * once the wanted unit has answered. unit_lookup first sends a directed request to the single
 * address with the short wait, and falls back to the broadcast search only when dest then holds no
 * unit at that address.
 */
#include "protocol/unit_lookup.h"

#include <array>
#include <cstring>
#include <string>

#include "platform/sockets.h"
#include "protocol/device_record.h"
#include "protocol/directed_search.h"

namespace volm {
namespace {

bool holds_unit_at(shared_list* list, const std::u16string& ip) {
  for (list_node* n = list_step(list, LIST_FIRST, 0); n; n = list_step(n, LIST_NEXT, 0)) {
    void* item = nullptr;
    list_item(n, &item);
    if (item && static_cast<const device_record*>(item)->ip_text == ip) return true;
  }
  return false;
}

// Widens each byte to one char16_t unchanged, which gives the right text only for ASCII, as a
// dotted address is.
std::u16string wide(const char* ascii) {
  std::u16string out;
  for (const char* p = ascii; *p; ++p) out += static_cast<char16_t>(*p);
  return out;
}

}  // namespace

bool unit_lookup(shared_list* dest, const char* ip, const char* family_filter,
                 const search_config& config, unsigned direct_wait_ms) {
  std::uint32_t addr = 0;
  if (!dest || !ip || !net::parse_ipv4(ip, &addr)) return false;
  const std::u16string wanted = wide(ip);
  search_config fast = config;
  fast.stop_when = [&wanted](const device_record& rec) { return rec.ip_text == wanted; };
  search_config direct = fast;
  direct.window_ms = direct_wait_ms;
  directed_search(dest, {addr}, nullptr, family_filter, direct);
  if (holds_unit_at(dest, wanted)) return true;
  device_search_with(dest, nullptr, family_filter, fast);
  return holds_unit_at(dest, wanted);
}

int unit_search_by_mac(shared_list* dest, const std::uint8_t mac[6], const char* family_filter,
                       const search_config& config) {
  if (!dest || !mac) return 0;
  std::array<std::uint8_t, 6> wanted{};
  std::memcpy(wanted.data(), mac, wanted.size());
  search_config fast = config;
  // wanted is captured by value, so the test keeps its own six bytes and compares them with the
  // MAC field of each record's unit info.
  fast.stop_when = [wanted](const device_record& rec) {
    return std::memcmp(unit_info_bytes(&rec.info) + unit_info_offset::mac, wanted.data(), 6) == 0;
  };
  return device_search_with(dest, nullptr, family_filter, fast);
}

}  // namespace volm
