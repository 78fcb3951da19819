/*
 * Drives run_plan_command with CSV plans of MAC, address, mask and gateway rows against
 * fake_fleet, whose search rebuilds its records from the units map on every call, so an assignment
 * changes what the next search finds. Each run writes the plan to a temp file named after the
 * test, runs it with captured output, and checks the per-row report, the exit status and how many
 * searches and assignments were made. Cases cover rows needing a change, rows already matching,
 * units not found, refused or misplaced assignments and plans rejected before any search.
 */
#include "cli/plan_command.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/assign_ip_command.h"
#include "cli/unit_command_support.h"
#include "command_fixture.h"

namespace volm::test {
namespace {

// Units that take what is assigned to them (or refuse it), and count the
// searches and assignments a run makes.
struct fake_fleet {
  // Keyed by the MAC's last byte; assign updates a unit's address here.
  std::map<std::uint8_t, unit_setup> units;  // by the MAC's last byte
  int searches = 0;
  std::vector<std::string> assigned;  // "last-byte ip"
  int refuse_code = 0;                // an assign-ip exit status other than 0
  bool lands_elsewhere = false;       // the unit takes another address

  plan_command_env env() {
    plan_command_env e;
    // The requested MAC list is ignored: every unit in the map is returned.
    e.search = [this](const std::vector<std::array<std::uint8_t, 6>>&) {
      ++searches;
      std::vector<device_record> recs;
      for (const auto& [last, s] : units) recs.push_back(make_unit(s));
      return list_of(recs);
    };
    e.assign = [this](const device_record& rec, const plan_row& row, std::string* why) {
      const std::uint8_t last = unit_mac(rec)[5];
      assigned.push_back(std::to_string(last) + " " + row.ip);
      if (refuse_code != 0) {
        *why = "Assigning IP address failed!";
        return refuse_code;
      }
      units[last].ip = lands_elsewhere ? "10.0.0.99" : row.ip;
      return 0;
    };
    return e;
  }
};

unit_setup at(const char* ip, std::uint8_t mac_last) {
  unit_setup s;
  s.ip = ip;
  s.mac_last = mac_last;
  return s;
}

std::string write_plan(const std::string& text) {
  // One file per test: CTest runs the tests side by side.
  const std::string path = ::testing::TempDir() + "plan_" +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".csv";
  // Binary mode keeps the plan's line endings exactly as written.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

struct run_result {
  int status;
  std::string out, err;
};

run_result run(fake_fleet& fleet, const std::string& plan, bool json = false) {
  captured_stream out, err;
  const plan_command_options o{write_plan(plan), true, json};
  const int status = run_plan_command(o, fleet.env(), out.get(), err.get());
  return {status, out.text(), err.text()};
}

// Masks and gateways are given, so nothing depends on this PC's networks.
const char* const plan =
    "mac,ip,mask,gateway\n"
    "02564F000001,10.0.0.31,255.255.255.0,0.0.0.0\n"
    "02564F000002,10.0.0.22,255.255.255.0,0.0.0.0\n"
    "02564F000003,10.0.0.33,255.255.255.0,0.0.0.0\n";

// Unit 1 needs a change, unit 2 already matches and unit 3 is absent; the missing unit alone makes
// the status ASSIGN_EXIT_FAILED, yet every row is still reported.
TEST(PlanCommand, ChangesOnlyWhatDiffersAndReportsEveryRow) {
  fake_fleet fleet;
  fleet.units = {{1, at("10.0.0.21", 1)}, {2, at("10.0.0.22", 2)}};
  const run_result r = run(fleet, plan);
  EXPECT_EQ(r.status, ASSIGN_EXIT_FAILED) << "a unit was not found";
  EXPECT_EQ(fleet.assigned, (std::vector<std::string>{"1 10.0.0.31"}));
  EXPECT_EQ(fleet.searches, 2) << "one search, one after the change";
  const std::string unit_note = " (Online, Static IP)\n";
  EXPECT_EQ(r.out,
            "02564F000001 -> 10.0.0.31/255.255.255.0 gateway 0.0.0.0: done; found at 10.0.0.31" +
                unit_note +
                "02564F000002 -> 10.0.0.22/255.255.255.0 gateway 0.0.0.0: unchanged; found at "
                "10.0.0.22" +
                unit_note +
                "02564F000003 -> 10.0.0.33/255.255.255.0 gateway 0.0.0.0: not found; found at "
                "nowhere\n");
}

// The first run assigns units 1 and 3; the second finds all three matching, so it searches once
// and assigns nothing.
TEST(PlanCommand, TheSamePlanAgainSendsNothingButOneSearch) {
  fake_fleet fleet;
  fleet.units = {{1, at("10.0.0.21", 1)}, {2, at("10.0.0.22", 2)}, {3, at("10.0.0.23", 3)}};
  EXPECT_EQ(run(fleet, plan).status, ASSIGN_EXIT_OK);
  EXPECT_EQ(fleet.assigned.size(), 2u);
  fleet.assigned.clear();
  fleet.searches = 0;
  const run_result again = run(fleet, plan, true);
  EXPECT_EQ(again.status, ASSIGN_EXIT_OK);
  EXPECT_TRUE(fleet.assigned.empty());
  EXPECT_EQ(fleet.searches, 1);
  std::istringstream lines(again.out);
  std::string line;
  int rows = 0;
  while (std::getline(lines, line)) {
    const nlohmann::json j = nlohmann::json::parse(line);
    EXPECT_EQ(j["result"], "unchanged") << line;
    EXPECT_EQ(j["line"], rows + 2);
    EXPECT_EQ(j["found_at"], j["planned"]["ip"]);
    ++rows;
  }
  EXPECT_EQ(rows, 3);
}

// A refusal and a unit found at another address after the change are each reported in that row's
// result text and fail the run.
TEST(PlanCommand, FailuresAreRowsOfTheirOwn) {
  struct {
    const char* what;
    int refuse_code;
    bool lands_elsewhere;
    const char* result;
  } cases[] = {
      {"refused", ASSIGN_EXIT_FAILED, false, "failed (Assigning IP address failed!)"},
      {"moved elsewhere", 0, true, "failed (the search after the change shows other settings)"},
  };
  for (const auto& c : cases) {
    fake_fleet fleet;
    fleet.units = {{1, at("10.0.0.21", 1)}};
    fleet.refuse_code = c.refuse_code;
    fleet.lands_elsewhere = c.lands_elsewhere;
    const run_result r = run(fleet, "mac,ip,mask\n02564F000001,10.0.0.31,255.255.255.0\n");
    EXPECT_EQ(r.status, ASSIGN_EXIT_FAILED) << c.what;
    EXPECT_NE(r.out.find(std::string(": ") + c.result + "; found at"), std::string::npos)
        << c.what << ": " << r.out;
  }
}

// A duplicate MAC is caught while reading the plan, before any search; an unreadable file also
// ends in ASSIGN_EXIT_INVALID with its own message.
TEST(PlanCommand, ABadPlanSearchesNothing) {
  fake_fleet fleet;
  fleet.units = {{1, at("10.0.0.21", 1)}};
  const run_result r = run(fleet, "mac,ip\n02564F000001,10.0.0.31\n02564F000001,10.0.0.32\n");
  EXPECT_EQ(r.status, ASSIGN_EXIT_INVALID);
  EXPECT_EQ(fleet.searches, 0);
  EXPECT_TRUE(fleet.assigned.empty());
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("line 3: MAC 02564F000001 is planned on line 2 already\n"),
            std::string::npos)
      << r.err;
  captured_stream out, err;
  EXPECT_EQ(
      run_plan_command({"/nonexistent/plan.csv", true, false}, fleet.env(), out.get(), err.get()),
      ASSIGN_EXIT_INVALID);
  EXPECT_EQ(err.text(), "volmctl: /nonexistent/plan.csv cannot be read\n");
}

}  // namespace
}  // namespace volm::test
