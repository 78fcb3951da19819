// The units a command works on: found by a search, as the desktop list holds
// them (sorted), with the busy note on the terminal.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/device_list.h"

namespace volm {

// Every unit of the family (as the desktop program searches), sorted; a list
// that could not be made comes back null. The busy note goes to progress
// when that is a terminal; a search that had to leave units out says so
// there in any case.
device_list search_units(const search_config& config, std::FILE* progress,
                         const char* filter = SHELL_FAMILY_FILTER,
                         const char16_t* name_pattern = nullptr);

// The same with the search request sent to each target address (network
// order) instead of broadcast.
device_list search_units_at(const std::vector<std::uint32_t>& targets, const search_config& config,
                            std::FILE* progress, const char* filter = SHELL_FAMILY_FILTER,
                            const char16_t* name_pattern = nullptr);

// The unit a command works on, found fast (a direct request, then the
// broadcast search until it answers); the list holds it when found.
device_list find_unit_fast(const search_config& config, std::FILE* progress, const std::string& ip);

// The search after a change, ended as soon as the unit with the MAC answered.
device_list search_units_for_mac(const search_config& config, std::FILE* progress,
                                 const std::array<std::uint8_t, 6>& mac);

}  // namespace volm
