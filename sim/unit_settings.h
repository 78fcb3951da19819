// What a unit does with IP settings it has accepted, whichever way they came
// (text dialogue, frames over TCP, assignment by MAC): it stores them, takes
// its new current address and restarts its network there.
#pragma once

#include <cstddef>
#include <string>

#include "sim/sim_module.h"

namespace volm::sim {

struct sim_new_settings {
  bool dhcp = false;
  sim_ip_settings ip;  // network order, as every address in the unit table
};

// Stores the settings as the unit's configured and current ones and
// restarts the unit at its new address. With DHCP the unit keeps its
// address (or takes its dhcp_address when one is configured) and the mask
// and gateway it had, as if the server renewed its lease. Logs a
// "settings" line naming `via`, the path they came by.
void apply_settings(sim_context& ctx, std::size_t unit, const sim_new_settings& settings,
                    const char* via);

// "dhcp=0 ip=a.b.c.d mask=... gateway=..." for log lines.
std::string settings_text(const sim_new_settings& settings);

}  // namespace volm::sim
