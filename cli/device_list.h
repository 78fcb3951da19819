// The units a command works on: found by a search, as the desktop list holds
// them (sorted), with the busy note on the terminal.
#pragma once

#include <cstdio>

#include "app/device_list.h"

namespace volm {

// Every unit of the family (as the desktop program searches), sorted; a list
// that could not be made comes back null. The busy note goes to progress
// when that is a terminal; a search that had to leave units out says so
// there in any case.
device_list search_units(const search_config& config, std::FILE* progress,
                         const char* filter = SHELL_FAMILY_FILTER,
                         const char16_t* name_pattern = nullptr);

}  // namespace volm
