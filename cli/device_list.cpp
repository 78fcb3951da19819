#include "cli/device_list.h"

#include <cstring>

#include "app/device_rows.h"
#include "app/wide_format.h"
#include "cli/progress_line.h"

namespace volm {
namespace {

template <class Match>
const device_record* find_unit(shared_list* units, Match match) {
  for (list_node* n = list_step(units, LIST_FIRST, 0); n; n = list_step(n, LIST_NEXT, 0)) {
    void* item = nullptr;
    list_item(n, &item);
    auto* rec = static_cast<const device_record*>(item);
    if (rec && match(*rec)) return rec;
  }
  return nullptr;
}

}  // namespace

device_list search_units(const search_config& config, std::FILE* progress, const char* filter,
                         const char16_t* name_pattern) {
  device_list units(list_create(device_record_traits));
  if (!units) return units;
  {
    progress_line note(progress, to_utf8(search_busy_text()), config.window_ms);
    device_search_with(units.get(), name_pattern, filter, config);
  }
  list_sort(units.get(), 0);
  return units;
}

const device_record* find_unit_by_ip(shared_list* units, const std::u16string& ip) {
  return find_unit(units, [&](const device_record& r) { return ip == r.ip_text; });
}

const device_record* find_unit_by_mac(shared_list* units, const std::uint8_t mac[6]) {
  return find_unit(units, [&](const device_record& r) {
    return std::memcmp(unit_info_bytes(&r.info) + unit_info_offset::mac, mac, 6) == 0;
  });
}

}  // namespace volm
