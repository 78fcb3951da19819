/*
 * Tests judge_assignment, which turns the outcome of an IP assignment into the failed,
 * duplicate_mac and may_have_applied flags and notes for the user. On the MAC path it weighs the
 * acknowledgement count against where a later search finds the unit; on the other paths the cases
 * vary only the result code.
 */
#include "cli/assign_verdict.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/result_codes.h"

namespace volm {
namespace {

// One labelled input with the flags and notes it should produce; what is shown through
// SCOPED_TRACE.
struct verdict_case {
  const char* what;
  assign_verdict_input in;
  bool failed;
  bool duplicate_mac;
  bool may_have_applied;
  std::vector<std::string> notes;
};

// A MAC-path input sent to 10.0.0.80. found_at lists where the follow-up search saw the unit, and
// automatic marks DHCP, where the unit counts as found at any address.
assign_verdict_input by_mac(int acks, std::vector<std::string> found_at, bool automatic = false) {
  assign_verdict_input in;
  in.path = assign_ip_path::mac;
  in.acknowledgements = acks;
  in.automatic = automatic;
  in.address = "10.0.0.80";
  in.mac = "001A2B3C4D5E";
  in.searched = true;
  in.found_at = std::move(found_at);
  return in;
}

assign_verdict_input by_tcp(assign_ip_path path, int result) {
  assign_verdict_input in = by_mac(0, {"10.0.0.30"});
  in.path = path;
  in.result = result;
  return in;
}

TEST(AssignVerdict, JudgedByWhereTheSearchFindsTheUnit) {
  const verdict_case cases[] = {
      {"acknowledged and moved", by_mac(1, {"10.0.0.80"}), false, false, false, {}},
      {"acknowledged, still at the old address",
       by_mac(1, {"10.0.0.30"}),
       true,
       false,
       false,
       {"Unit 001A2B3C4D5E acknowledged, but a new search finds it at 10.0.0.30, not at "
        "10.0.0.80."}},
      {"acknowledged, gone",
       by_mac(1, {}),
       true,
       false,
       false,
       {"Unit 001A2B3C4D5E acknowledged, but a new search does not find it at 10.0.0.80."}},
      {"DHCP: found anywhere", by_mac(1, {"10.0.0.99"}, true), false, false, false, {}},
      {"DHCP: gone",
       by_mac(1, {}, true),
       true,
       false,
       false,
       {"Unit 001A2B3C4D5E acknowledged, but a new search does not find it anywhere."}},
      {"no acknowledgement, though moved",
       by_mac(0, {"10.0.0.80"}),
       true,
       false,
       false,
       {"No unit acknowledged the settings sent to MAC 001A2B3C4D5E."}},
      {"two units acknowledged, one at the new address",
       by_mac(2, {"10.0.0.80", "10.0.0.31"}),
       false,
       true,
       false,
       {"Warning: 2 units share the MAC 001A2B3C4D5E; each of them may have taken the "
        "settings."}},
      {"three acknowledged, the search sees one",
       by_mac(3, {"10.0.0.80"}),
       false,
       true,
       false,
       {"Warning: 3 units share the MAC 001A2B3C4D5E; each of them may have taken the "
        "settings."}},
      {"text dialogue timed out",
       by_tcp(assign_ip_path::ozu, RC_TIMEOUT),
       false,
       false,
       true,
       {"The unit's answer never came: it may have applied the settings; see where a new "
        "search finds it."}},
      {"framed exchange timed out", by_tcp(assign_ip_path::mota7, RC_TIMEOUT), false, false, true,
       {"The unit's answer never came: it may have applied the settings; see where a new "
        "search finds it."}},
      {"framed exchange refused", by_tcp(assign_ip_path::plx4, 1006), false, false, false, {}},
      {"framed exchange done", by_tcp(assign_ip_path::plx4, RC_SUCCESS), false, false, false, {}},
  };
  for (const verdict_case& c : cases) {
    SCOPED_TRACE(c.what);
    // A timeout sets may_have_applied without failed, while code 1006 and RC_SUCCESS give no flags
    // or notes; more than one acknowledgement sets duplicate_mac and still does not fail.
    const assign_verdict v = judge_assignment(c.in);
    EXPECT_EQ(v.failed, c.failed);
    EXPECT_EQ(v.duplicate_mac, c.duplicate_mac);
    EXPECT_EQ(v.may_have_applied, c.may_have_applied);
    EXPECT_EQ(v.notes, c.notes);
  }
}

}  // namespace
}  // namespace volm
