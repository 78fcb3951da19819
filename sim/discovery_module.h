// The search: every addressed unit answers DEV_CMD_SEARCH from its own
// address with its unit info block, or plays the faults it is given.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/sim_module.h"

namespace volm::sim {

class discovery_module final : public sim_module {
 public:
  const char* name() const override { return "discovery"; }
  bool handles_command(std::uint16_t command) const override;
  void on_datagram(sim_context& ctx, std::size_t unit, const sim_request& request) override;
};

// The whole reply frame the unit sends, with its payload faults (checksum,
// magic, payload length, family) applied; timing faults are not its concern.
std::vector<std::uint8_t> build_search_reply(const sim_unit& unit);

}  // namespace volm::sim
