// `volmctl restart IP [--yes]`: the login and restart command of the
// identity write, alone; then the wait until the unit answers a search
// again.
#pragma once

#include <cstdio>
#include <string>

#include "protocol/device_search.h"

namespace volm {

struct restart_command_options {
  std::string unit_ip;
  bool yes = false;
};

// How long the unit has to answer again after the restart command.
inline constexpr unsigned RESTART_ANSWER_WINDOW_MS = 30000;
inline constexpr unsigned RESTART_FIRST_PAUSE_MS = 1500;

// 0 when the unit answered again, 1 when it was not found, refused the
// restart or did not answer in time, 3 when not confirmed.
int run_restart_command(const restart_command_options& options, const search_config& config,
                        std::FILE* out, std::FILE* err, std::FILE* in);

}  // namespace volm
