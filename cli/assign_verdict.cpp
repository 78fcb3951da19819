/*
 * Turns the facts gathered after an IP assignment into a verdict: flags for failure, duplicate
 * MACs and possibly applied settings, each with a sentence in notes. judge_assignment always
 * checks for a shared MAC. It judges by acknowledgement and by where the follow-up search lists
 * the unit only for a successful assignment by MAC. For the paths that went over TCP it treats a
 * timeout as a result that may still have taken effect.
 */
#include "cli/assign_verdict.h"

#include <algorithm>
#include <set>

#include "platform/result_codes.h"

namespace volm {
namespace {

bool went_by_tcp(assign_ip_path path) {
  return path == assign_ip_path::mota7 || path == assign_ip_path::plx4 ||
         path == assign_ip_path::ozu;
}

// Where a new search should find the unit after the assignment.
bool found_where_sent(const assign_verdict_input& in) {
  // For DHCP any listing of the MAC is enough; otherwise one listing must be at exactly the
  // requested address.
  if (in.automatic) return !in.found_at.empty();
  return std::find(in.found_at.begin(), in.found_at.end(), in.address) != in.found_at.end();
}

std::string places(const std::vector<std::string>& addresses) {
  std::string out;
  for (const std::string& a : addresses) out += (out.empty() ? "" : ", ") + a;
  return out;
}

void judge_by_mac(const assign_verdict_input& in, assign_verdict& v) {
  if (in.acknowledgements == 0) {
    v.failed = true;
    v.notes.push_back("No unit acknowledged the settings sent to MAC " + in.mac + ".");
    return;
  }
  // Without a new search, an acknowledgement alone counts as success.
  if (!in.searched || found_where_sent(in)) return;
  v.failed = true;
  const std::string wanted = in.automatic ? "anywhere" : "at " + in.address;
  if (in.found_at.empty()) {
    v.notes.push_back("Unit " + in.mac + " acknowledged, but a new search does not find it " +
                      wanted + ".");
  } else {
    v.notes.push_back("Unit " + in.mac + " acknowledged, but a new search finds it at " +
                      places(in.found_at) + ", not " + wanted + ".");
  }
}

}  // namespace

assign_verdict judge_assignment(const assign_verdict_input& in) {
  assign_verdict v;
  const std::set<std::string> distinct(in.found_at.begin(), in.found_at.end());
  // The larger of the distinct addresses the search found and, for an assignment by MAC, the units
  // that acknowledged it. For example, 3 acknowledgements with one address found gives 3, while
  // two addresses found after a TCP assignment gives 2. A negative acknowledgement count is
  // clamped to 0.
  const std::size_t sharing =
      std::max<std::size_t>(distinct.size(), static_cast<std::size_t>(
                                                 std::max(0, in.path == assign_ip_path::mac
                                                                 ? in.acknowledgements
                                                                 : 0)));
  if (sharing > 1) {
    v.duplicate_mac = true;
    v.notes.push_back("Warning: " + std::to_string(sharing) + " units share the MAC " + in.mac +
                      "; each of them may have taken the settings.");
  }
  // Only a MAC assignment that reported success is second-guessed here; a failing result already
  // speaks for itself.
  if (in.path == assign_ip_path::mac && in.result == RC_SUCCESS) judge_by_mac(in, v);
  if (went_by_tcp(in.path) && in.result == RC_TIMEOUT) {
    v.may_have_applied = true;
    v.notes.push_back("The unit's answer never came: it may have applied the settings" +
                      std::string(in.searched ? "; see where a new search finds it." : "."));
  }
  return v;
}

}  // namespace volm
