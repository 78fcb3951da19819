// The volmctl command line: its commands and options, the checks every
// argument passes before anything is sent, and the dispatch to the commands.
#pragma once

namespace volm {

inline constexpr int VOLMCTL_EXIT_USAGE = 2;

// Parses the arguments, runs the command and returns the exit status.
int run_volmctl(int argc, char** argv);

}  // namespace volm
