// A commissioning plan for `volmctl assign-ip --plan FILE.csv`: CSV with a
// header naming the columns mac and ip (mask and gateway optional, in any
// order); one unit a row, "dhcp" in the ip column for an automatic address.
// The whole plan is checked before anything is sent.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/local_subnet.h"

namespace volm {

inline constexpr std::size_t PLAN_MAX_BYTES = 1024 * 1024;
inline constexpr std::size_t PLAN_MAX_ROWS = 4096;

struct plan_row {
  int line = 0;
  std::array<std::uint8_t, 6> mac{};
  bool dhcp = false;
  // Dotted texts; for a static row the mask a left-out one defaults to
  // (this PC's subnet holding the address, else the class mask) and the
  // gateway 0.0.0.0 when left out.
  std::string ip, mask, gateway;
};

// "dhcp" or "IP/MASK gateway GATEWAY".
std::string planned_text(const plan_row& row);

// The rows of a plan, checked: the header, each field's syntax and the
// address rules of the Assign IP dialog, duplicate MACs, duplicate
// addresses, and (without yes) addresses on none of this PC's subnets.
// Every problem found goes to problems as "line N: why"; the rows are only
// meant to be used when there is none.
std::vector<plan_row> read_plan(std::string_view text, bool yes, std::vector<std::string>* problems,
                                const interface_lister& interfaces = system_interfaces());

}  // namespace volm
