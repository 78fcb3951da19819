/*
 * Runs a commissioning plan in three phases. First the file is read and checked by read_plan; any
 * problem stops the run before a packet is sent. Then one search through env looks for every
 * planned MAC, and each found unit without its planned settings is handed to env.assign. If any
 * row was assigned, a second search looks for all units again, and each assigned row is checked
 * against where that search found its unit. Every row is then printed as a text line or a JSON
 * object, and the exit status comes from the row results.
 */
#include "cli/plan_command.h"

#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>

#include "app/assign_ip_request.h"
#include "app/device_rows.h"
#include "app/ip_rules.h"
#include "app/wide_format.h"
#include "cli/assign_ip_command.h"
#include "cli/unit_command_support.h"

namespace volm {
namespace {

// Only done and unchanged count as success; not_found and failed make the run return
// ASSIGN_EXIT_FAILED.
enum class row_result { done, unchanged, not_found, failed };

const char* result_name(row_result r) {
  switch (r) {
    case row_result::done:
      return "done";
    case row_result::unchanged:
      return "unchanged";
    case row_result::not_found:
      return "not found";
    case row_result::failed:
      return "failed";
  }
  // Reached only for a value outside the four enumerators, which is reported as a failure.
  return "failed";
}

// The default result is not_found, so a row whose unit the search did not return needs nothing
// further set.
struct row_outcome {
  row_result result = row_result::not_found;
  std::string reason;
  std::optional<device_record> found;  // where the last search saw the unit
};

// Reads at most PLAN_MAX_BYTES + 1 bytes and returns false only when the file cannot be opened or
// a read error sets badbit.
bool read_file(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // One byte over the limit is enough to refuse the plan as too large.
  text->resize(PLAN_MAX_BYTES + 1);
  in.read(text->data(), static_cast<std::streamsize>(text->size()));
  // gcount is the number of bytes actually read; a file shorter than the buffer sets eof and fail
  // but not bad, so it still counts as read.
  text->resize(static_cast<std::size_t>(in.gcount()));
  return !in.bad();
}

// One MAC per row, in row order; a MAC listed twice appears twice.
std::vector<std::array<std::uint8_t, 6>> macs_of(const std::vector<plan_row>& rows) {
  std::vector<std::array<std::uint8_t, 6>> macs;
  for (const plan_row& row : rows) macs.push_back(row.mac);
  return macs;
}

// A null list gives nullopt, just like no match, so a search that could not run reads as "not
// found". The record is copied so it outlives the list.
std::optional<device_record> unit_with_mac(const device_list& units,
                                           const std::array<std::uint8_t, 6>& mac) {
  const device_record* rec = units ? find_unit_by_mac(units.get(), mac.data()) : nullptr;
  return rec ? std::optional<device_record>(*rec) : std::nullopt;
}

std::string found_at_text(const std::optional<device_record>& found) {
  if (!found) return "nowhere";
  return to_utf8(found->ip_text) + " (" + to_utf8(row_note_text(*found)) + ")";
}

// JSON mode writes one compact object per line and replaces invalid UTF-8 instead of throwing. A
// DHCP row gives null for ip, mask and gateway, and an empty reason gives null. Text mode writes
// "MAC -> planned: result (reason); found at X".
void print_row(const plan_row& row, const row_outcome& o, bool json, std::FILE* out) {
  const std::string mac = mac_text(row.mac.data());
  if (json) {
    const nlohmann::json planned = {
        {"dhcp", row.dhcp},
        {"ip", row.dhcp ? nlohmann::json(nullptr) : nlohmann::json(row.ip)},
        {"mask", row.dhcp ? nlohmann::json(nullptr) : nlohmann::json(row.mask)},
        {"gateway", row.dhcp ? nlohmann::json(nullptr) : nlohmann::json(row.gateway)}};
    const nlohmann::json j = {
        {"line", row.line},
        {"mac", mac},
        {"planned", planned},
        {"result", result_name(o.result)},
        {"reason", o.reason.empty() ? nlohmann::json(nullptr) : nlohmann::json(o.reason)},
        {"found_at", o.found ? nlohmann::json(to_utf8(o.found->ip_text)) : nlohmann::json(nullptr)},
        {"found", found_json(o.found)}};
    std::fprintf(out, "%s\n",
                 j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    return;
  }
  std::string result = result_name(o.result);
  if (!o.reason.empty()) result += " (" + o.reason + ")";
  std::fprintf(out, "%s -> %s: %s; found at %s\n", mac.c_str(), planned_text(row).c_str(),
               result.c_str(), found_at_text(o.found).c_str());
}

// After a change the unit must be where the plan put it.
void check_after_change(const plan_row& row, row_outcome& o) {
  // Only rows assigned successfully are checked again; unchanged, not_found and failed rows keep
  // their result and reason.
  if (o.result != row_result::done) return;
  if (!o.found) {
    o.result = row_result::failed;
    o.reason = "not found by the search after the change";
  } else if (!unit_has_planned_settings(*o.found, row)) {
    o.result = row_result::failed;
    o.reason = "the search after the change shows other settings";
  }
}

}  // namespace

// Builds the unit's current settings from its record. A DHCP row matches any automatic unit
// whatever its address. A static row needs a non-automatic unit whose address, mask and gateway
// all equal the plan's.
bool unit_has_planned_settings(const device_record& rec, const plan_row& row) {
  const assign_ip_request now = assign_ip_request_from_record(rec, false);
  if (row.dhcp) return now.automatic;
  return !now.automatic && now.address == row.ip && now.mask == row.mask &&
         now.gateway == row.gateway;
}

plan_command_env real_plan_command_env(const search_config& config, std::FILE* progress) {
  plan_command_env env;
  env.search = [config, progress](const std::vector<std::array<std::uint8_t, 6>>& macs) {
    // The copy keeps this call's stop_when off the caller's config.
    search_config until_all = config;
    // Workers call this side by side.
    auto state = std::make_shared<std::pair<std::mutex, std::set<std::array<std::uint8_t, 6>>>>();
    const std::set<std::array<std::uint8_t, 6>> wanted(macs.begin(), macs.end());
    // Returns true once the set of distinct wanted MACs that answered is as large as the wanted
    // set. Replies from other units never count. Duplicate MACs collapse: three rows naming two
    // units stop the search after those two answer.
    until_all.stop_when = [state, wanted](const device_record& rec) {
      const std::array<std::uint8_t, 6> mac = unit_mac(rec);
      if (!wanted.contains(mac)) return false;
      std::lock_guard<std::mutex> lock(state->first);
      state->second.insert(mac);
      return state->second.size() == wanted.size();
    };
    return search_units(until_all, progress);
  };
  // Copies the row's settings into assign-ip options and uses the single-unit assignment path.
  env.assign = [progress](const device_record& rec, const plan_row& row, std::string* why) {
    assign_ip_command_options o;
    o.dhcp = row.dhcp;
    o.ip = row.ip;
    o.mask = row.mask;
    o.gateway = row.gateway;
    o.yes = true;  // the plan's check asked for --yes already
    return assign_ip_to_found_unit(rec, o, progress, why);
  };
  return env;
}

int run_plan_command(const plan_command_options& options, const plan_command_env& env,
                     std::FILE* out, std::FILE* err) {
  std::string text;
  // An unreadable file exits with ASSIGN_EXIT_INVALID before any search.
  if (!read_file(options.file, &text)) {
    std::fprintf(err, "volmctl: %s cannot be read\n", options.file.c_str());
    return ASSIGN_EXIT_INVALID;
  }
  std::vector<std::string> problems;
  // options.yes lets through addresses that lie on none of this PC's subnets.
  const std::vector<plan_row> rows = read_plan(text, options.yes, &problems);
  if (!problems.empty()) {
    // Every problem is printed with the file name before the run is refused, so a bad plan can be
    // corrected in one pass.
    for (const std::string& p : problems) {
      std::fprintf(err, "volmctl: %s %s\n", options.file.c_str(), p.c_str());
    }
    std::fprintf(err, "volmctl: nothing was sent\n");
    return ASSIGN_EXIT_INVALID;
  }

  const std::vector<std::array<std::uint8_t, 6>> macs = macs_of(rows);
  // A single search serves all rows, so each unit is looked up once however many rows there are.
  const device_list units = env.search(macs);
  std::vector<row_outcome> outcomes(rows.size());
  bool changed = false;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    row_outcome& o = outcomes[i];
    o.found = unit_with_mac(units, rows[i].mac);
    if (!o.found) continue;  // not found
    if (unit_has_planned_settings(*o.found, rows[i])) {
      o.result = row_result::unchanged;
      continue;
    }
    // Set before the assign, so a failed assignment also triggers the second search.
    changed = true;
    // Any reason env.assign gives lands in the row's reason, and the exit status maps to done or
    // failed.
    const int status = env.assign(*o.found, rows[i], &o.reason);
    o.result = status == ASSIGN_EXIT_OK ? row_result::done : row_result::failed;
  }
  if (changed) {
    // Where every unit is now, after all the changes.
    const device_list after = env.search(macs);
    // found is replaced for every row, so found_at always reflects the second search. A not_found
    // row that this search does see keeps its result but gets a found_at.
    for (std::size_t i = 0; i < rows.size(); ++i) {
      outcomes[i].found = unit_with_mac(after, rows[i].mac);
      check_after_change(rows[i], outcomes[i]);
    }
  }
  int status = ASSIGN_EXIT_OK;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    print_row(rows[i], outcomes[i], options.json, out);
    // One failing row is enough to make the whole run exit with ASSIGN_EXIT_FAILED, but every row
    // is still printed.
    if (outcomes[i].result != row_result::done && outcomes[i].result != row_result::unchanged) {
      status = ASSIGN_EXIT_FAILED;
    }
  }
  return status;
}

}  // namespace volm
