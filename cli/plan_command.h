// `volmctl assign-ip --plan FILE.csv`: commissioning a batch of units. The
// whole plan is checked first (a bad plan sends nothing); then one search,
// each listed unit given its settings by its own family's path unless it
// has them already, and a final search that tells where every unit is.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "cli/assign_plan.h"
#include "cli/device_list.h"
#include "protocol/device_search.h"

namespace volm {

struct plan_command_options {
  std::string file;
  bool yes = false;  // addresses on none of this PC's subnets are meant
  bool json = false;
};

// The traffic of a plan run, replaceable for tests.
struct plan_command_env {
  // A search that may end once every MAC given has answered.
  std::function<device_list(const std::vector<std::array<std::uint8_t, 6>>&)> search;
  // The row's settings to the found unit: an assign-ip exit status and why.
  std::function<int(const device_record&, const plan_row&, std::string* why)> assign;
};
plan_command_env real_plan_command_env(const search_config& config, std::FILE* progress);

// True when the unit's current settings are the planned ones.
bool unit_has_planned_settings(const device_record& rec, const plan_row& row);

// Exit 0 when every row is done or unchanged, 1 otherwise, 2 for a plan
// that cannot be read or does not pass its checks.
int run_plan_command(const plan_command_options& options, const plan_command_env& env,
                     std::FILE* out, std::FILE* err);

}  // namespace volm
