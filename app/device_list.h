// The units of a search as the device list holds them: a shared list of
// device records, sorted by address text, and lookups in it. The desktop
// window and the command line search the same way.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "protocol/device_record.h"
#include "protocol/device_search.h"
#include "support/shared_list.h"

namespace volm {

struct list_deleter {
  void operator()(shared_list* l) const { list_destroy(l); }
};
using device_list = std::unique_ptr<shared_list, list_deleter>;

// The family the window lists: units whose family text begins with this.
inline constexpr const char* SHELL_FAMILY_FILTER = "KVELO";

// An empty list of device records; null when it could not be made.
device_list make_device_list();

// Searches into the list (emptied first), then sorts it ascending by
// address text. Returns the number of units found; *outcome (may be null)
// tells whether more units answered than a search keeps.
int search_sorted(shared_list* list, const search_config& config,
                  const char* filter = SHELL_FAMILY_FILTER, const char16_t* name_pattern = nullptr,
                  search_outcome* outcome = nullptr);

// The first unit at that address or with that MAC, or null.
const device_record* find_unit_by_ip(shared_list* units, const std::u16string& ip);
const device_record* find_unit_by_mac(shared_list* units, const std::uint8_t mac[6]);

}  // namespace volm
