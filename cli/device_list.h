// The units a command works on: found by a search, as the desktop list holds
// them (sorted), and looked up by address or MAC.
#pragma once

#include <cstdint>
#include <cstdio>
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

// Every unit of the family (as the desktop program searches), sorted; a list
// that could not be made comes back null. The busy note goes to progress
// when that is a terminal.
device_list search_units(const search_config& config, std::FILE* progress,
                         const char* filter = "KVELO", const char16_t* name_pattern = nullptr);

// The first unit at that address or with that MAC, or null.
const device_record* find_unit_by_ip(shared_list* units, const std::u16string& ip);
const device_record* find_unit_by_mac(shared_list* units, const std::uint8_t mac[6]);

}  // namespace volm
