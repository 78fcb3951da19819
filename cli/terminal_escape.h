// Text from a unit on its way to a terminal: control characters would let
// a unit clear the screen, hide what follows or set the window title, so
// they are shown as escapes instead. Only text for people goes through
// here; JSON has its own escaping.
#pragma once

#include <string>
#include <string_view>

namespace volm {

enum class line_breaks { escaped, kept };

// The UTF-8 text with every C0 control, DEL and C1 control shown as an
// escape: "\x1b" for a byte below 0x20 or DEL, "\u009b" for U+0080..U+009F,
// and "\xNN" for each byte that is not part of a well-formed UTF-8
// character (so a terminal never sees a stray 8-bit control either).
// kept leaves line feeds alone, for messages of several lines; a table
// cell or a single field escapes them too.
std::string terminal_escape(std::string_view utf8, line_breaks breaks = line_breaks::escaped);

}  // namespace volm
