// What an IP assignment came to, judged after the new search: an
// assignment by MAC succeeded only when a unit acknowledged it and the
// search finds the unit where it was sent; units sharing the MAC are worth
// a warning; a TCP assignment whose answer never came may still have been
// applied.
#pragma once

#include <string>
#include <vector>

#include "app/assign_ip_flow.h"

namespace volm {

struct assign_verdict_input {
  assign_ip_path path = assign_ip_path::none;
  int result = 0;            // of the procedure
  int acknowledgements = 0;  // units that acknowledged the final step by MAC
  bool automatic = false;    // DHCP was asked for: any address will do
  std::string address;       // the address asked for
  std::string mac;           // the unit's MAC as 12 hexadecimal digits
  bool searched = false;     // a new search ran
  std::vector<std::string> found_at;  // where it lists units with the MAC
};

struct assign_verdict {
  bool failed = false;            // an assignment that reported success but did not happen
  bool duplicate_mac = false;     // more than one unit has the MAC
  bool may_have_applied = false;  // the answer never came; the settings may be in force
  std::vector<std::string> notes;  // one sentence each, for the terminal and the JSON
};

assign_verdict judge_assignment(const assign_verdict_input& in);

}  // namespace volm
