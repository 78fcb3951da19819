// What `volmctl --help` adds below the options of each command: the exit
// statuses and examples to copy.
#pragma once

#include <string>

namespace volm {

// The program's own help: every exit status.
std::string program_help_footer();

// "Exit status: ..." and two examples of one command, by its full name
// ("search", "serial get", ...); empty for a name without examples.
std::string command_help_footer(const std::string& command);

}  // namespace volm
