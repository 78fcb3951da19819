// The device list as a terminal table, with the desktop list's columns and
// texts.
#pragma once

#include <string>

#include "support/shared_list.h"

namespace volm {

std::string device_table(shared_list* devices);

// Display width of UTF-8 text in a terminal (one column per character).
std::size_t display_width(const std::string& utf8);

}  // namespace volm
