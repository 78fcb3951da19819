// `volmctl search`: finds the units on every local network and prints them
// as a table or as JSON.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "protocol/device_search.h"

namespace volm {

struct search_command_options {
  std::string filter = "KVELO";  // what the desktop program searches for
  std::string name;              // optional name pattern with * and ?
  bool json = false;
  bool csv = false;
  unsigned window_ms = SEARCH_WINDOW_MS;  // how long replies are awaited
  std::vector<std::uint32_t> targets;     // network order; empty: broadcast
};

inline constexpr unsigned SEARCH_WINDOW_MIN_MS = 500;
inline constexpr unsigned SEARCH_WINDOW_MAX_MS = 30000;

// Runs the search with the given network settings and prints the result to
// out (progress to err when it is a terminal). Returns the exit status.
int run_search_command(const search_command_options& options, const search_config& config,
                       std::FILE* out, std::FILE* err);

}  // namespace volm
