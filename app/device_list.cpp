/*
 * Creates the device list, searches into it and sorts it, and finds units in it by address text or
 * by MAC. Both lookups share one linear walk over the list and return the list's own record
 * pointers.
 */
#include "app/device_list.h"

#include <cstring>

namespace volm {
namespace {

template <class Match>
const device_record* find_unit(shared_list* units, Match match) {
  // Walks from the first node with LIST_NEXT until list_step gives null. The first match wins, so
  // a duplicate address or MAC later in the list is never returned.
  for (list_node* n = list_step(units, LIST_FIRST, 0); n; n = list_step(n, LIST_NEXT, 0)) {
    void* item = nullptr;
    list_item(n, &item);
    auto* rec = static_cast<const device_record*>(item);
    // A node without an item is skipped, not matched.
    if (rec && match(*rec)) return rec;
  }
  return nullptr;
}

}  // namespace

device_list make_device_list() { return device_list(list_create(device_record_traits)); }

int search_sorted(shared_list* list, const search_config& config, const char* filter,
                  const char16_t* name_pattern, search_outcome* outcome) {
  const int found = device_search_with(list, name_pattern, filter, config, outcome);
  // The sort runs whatever the search found, even nothing. The value returned is the search's
  // count, untouched by the sort.
  list_sort(list, 0);
  return found;
}

const device_record* find_unit_by_ip(shared_list* units, const std::u16string& ip) {
  return find_unit(units, [&](const device_record& r) { return ip == r.ip_text; });
}

const device_record* find_unit_by_mac(shared_list* units, const std::uint8_t mac[6]) {
  return find_unit(units, [&](const device_record& r) {
    // Compares the six raw MAC bytes of the unit's info block at the MAC offset, not the formatted
    // mac_text, so the text notation plays no part.
    return std::memcmp(unit_info_bytes(&r.info) + unit_info_offset::mac, mac, 6) == 0;
  });
}

}  // namespace volm
