// Reading the simulator's JSON description of its units. Everything but a
// unit's address has a default, so test configurations stay short; anything
// that is present is checked, and the first problem is reported as one line
// naming where it is ("units[2].mac: ...").
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "sim/sim_units.h"

namespace volm::sim {

// More units than this are refused: each unit costs up to a few listening
// sockets, and the descriptor limit of a process is finite.
inline constexpr std::size_t MAX_UNITS = 1000;

// Parses a configuration text into units. 0, or RC_INVALID_DATA with a
// one-line reason in *error.
int parse_config(const char* text, std::size_t size, std::vector<sim_unit>* units,
                 std::string* error);

// Reads and parses a configuration file. 0, RC_FILE_NOT_FOUND when the file
// cannot be read, or RC_INVALID_DATA; *error says why.
int load_config(const char* path, std::vector<sim_unit>* units, std::string* error);

}  // namespace volm::sim
