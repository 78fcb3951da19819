// Assignment by MAC: DEV_CMD_SET_IP_BY_MAC reaches every unit (it is sent
// as a broadcast); the unit whose MAC the settings name acknowledges from
// the address it has before the change, then takes the settings and
// restarts at its new address. The others ignore it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/sim_module.h"

namespace volm::sim {

class mac_assign_module final : public sim_module {
 public:
  const char* name() const override { return "mac-assign"; }
  bool handles_command(std::uint16_t command) const override;
  void on_request(sim_context& ctx, const std::vector<std::size_t>& units,
                  const sim_request& request) override;
};

// The acknowledgement a unit sends: a sealed reply frame with command 0x0901
// and no payload.
std::vector<std::uint8_t> build_mac_ack();

}  // namespace volm::sim
