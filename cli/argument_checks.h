// The shape of what a volmctl argument may hold, checked before anything is
// sent: a malformed address or MAC is a usage error naming the
// argument, never a search that fails later.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <string_view>

namespace volm {

// Four dotted decimal numbers 0-255, nothing else.
bool ipv4_text_ok(std::string_view text);
// An address with an optional "/PREFIX" (0-32).
bool ipv4_prefix_text_ok(std::string_view text);
// What "Assign IP by MAC" takes: six bytes of hexadecimal digits, '-' or ':'
// between bytes allowed, not all zero.
bool mac_argument_ok(std::string_view text);

// The same checks as CLI11 validators; their message becomes "--opt: ...".
CLI::Validator ipv4_argument();
CLI::Validator ipv4_prefix_argument();
CLI::Validator mac_argument();

}  // namespace volm
