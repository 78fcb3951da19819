// A misspelt command name and the name that was probably meant.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace volm {

// Edits (insert, delete, replace, swap of neighbours) that turn a into b.
std::size_t edit_distance(std::string_view a, std::string_view b);

// The known name closest to word, when it is close enough to be a typing
// slip (at most two edits, and fewer than the word's length) or word is
// the start of exactly one name; nothing otherwise.
std::optional<std::string> closest_name(std::string_view word,
                                        const std::vector<std::string>& names);

// The line for an unknown command: "volmctl: unknown command "WORD"; did you
// mean "NAME"?" or, without a close name, a pointer to --help.
std::string unknown_command_line(std::string_view command_path, std::string_view word,
                                 const std::vector<std::string>& names);

}  // namespace volm
