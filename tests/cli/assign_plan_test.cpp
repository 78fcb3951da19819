/*
 * Tests how a CSV IP-assignment plan is parsed into rows. It covers quoting and line counting,
 * mask and gateway defaults drawn from this PC's subnets, the problem messages, and the size
 * limits. Interfaces come from a fixed lister, so the results do not depend on the machine the
 * tests run on.
 */
#include "cli/assign_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ip_rules.h"
#include "cli/csv_reader.h"

namespace volm {
namespace {

// This PC: 10.200.1.1/24, up and broadcast-capable.
interface_lister one_lan() {
  // Reports one interface when there is room for at least one and returns how many it filled.
  return [](net::ipv4_interface* out, int capacity) {
    if (capacity < 1) return 0;
    ipv4_octets a{10, 200, 1, 1}, m{255, 255, 255, 0};
    // Value-initialises the entry so that fields not set below are zero.
    out[0] = net::ipv4_interface{};
    out[0].addr = network_from_octets(a);
    out[0].mask = network_from_octets(m);
    out[0].flags = net::iface_up | net::iface_broadcast;
    return 1;
  };
}

TEST(CsvReader, QuotedFieldsLineEndsAndLineNumbers) {
  std::vector<csv_record> rows;
  std::string why;
  // Covers CRLF endings, a quoted comma, doubled quotes, a quoted newline, a blank line that
  // yields no row, and a trailing comma that yields an empty last field.
  ASSERT_TRUE(parse_csv("a,b\r\n\"x, \"\"y\"\"\",\"two\nlines\"\r\n\r\nlast,\n", &rows, &why))
      << why;
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].fields, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(rows[1].fields, (std::vector<std::string>{"x, \"y\"", "two\nlines"}));
  EXPECT_EQ(rows[1].line, 2);
  EXPECT_EQ(rows[2].fields, (std::vector<std::string>{"last", ""}));
  EXPECT_EQ(rows[2].line, 5);
}

TEST(CsvReader, MalformedQuotesAreRefused) {
  struct {
    const char* text;
    const char* why;
  } cases[] = {
      {"a,b\n\"open,c\n", "line 2: a quote is not closed"},
      {"a,b\n\"x\"y,c\n", "line 2: text after a closing quote"},
  };
  for (const auto& c : cases) {
    std::vector<csv_record> rows;
    std::string why;
    EXPECT_FALSE(parse_csv(c.text, &rows, &why)) << c.text;
    EXPECT_EQ(why, c.why);
  }
}

TEST(AssignPlan, RowsWithDefaults) {
  std::vector<std::string> problems;
  // Header names match regardless of case and surrounding spaces; the argument true is the --yes
  // answer, so the off-subnet row is accepted.
  const auto rows = read_plan(
      "MAC, IP ,gateway,mask\n"
      "02-56-4F-00-00-01,10.200.1.70,10.200.1.254,255.255.0.0\n"
      "02564F000002,10.200.1.71,,\n"  // this PC's subnet: its mask
      "02564F000003,DHCP,,\n"
      "02564F000004,172.20.0.5,,\n",  // off the PC's subnets: class mask
      true, &problems, one_lan());
  ASSERT_TRUE(problems.empty()) << problems.front();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(planned_text(rows[0]), "10.200.1.70/255.255.0.0 gateway 10.200.1.254");
  EXPECT_EQ(planned_text(rows[1]), "10.200.1.71/255.255.255.0 gateway 0.0.0.0");
  EXPECT_EQ(planned_text(rows[2]), "dhcp");
  EXPECT_EQ(planned_text(rows[3]), "172.20.0.5/255.255.0.0 gateway 0.0.0.0");
  // The MAC prints as twelve uppercase digits without separators, whatever form the plan used.
  EXPECT_EQ(mac_text(rows[0].mac.data()), "02564F000001");
  EXPECT_EQ(rows[3].line, 5);
}

TEST(AssignPlan, EveryProblemIsNamed) {
  // Every problem in a plan is reported, not only the first, and two dhcp rows do not count as a
  // repeated address.
  struct {
    const char* plan;
    bool yes;
    std::vector<std::string> problems;
  } cases[] = {
      {"mac,ip\n02564F000001,10.200.1.70\n02564F000001,10.200.1.71\n",
       false,
       {"line 3: MAC 02564F000001 is planned on line 2 already"}},
      {"mac,ip\n02564F000001,10.200.1.70\n02564F000002,10.200.1.70\n02564F000003,dhcp\n"
       "02564F000004,dhcp\n",
       false,
       {"line 3: address 10.200.1.70 is planned on line 2 already"}},
      {"mac,ip\n02564F000001,172.20.0.5\n",
       false,
       {"line 2: 172.20.0.5/255.255.0.0 is on none of this PC's subnets; give --yes to go on"}},
      {"mac,ip\n02564F000001,172.20.0.5\n", true, {}},
      {"mac,ip\n000000000000,10.200.1.70\n",
       false,
       {"line 2: \"000000000000\" is not a MAC address"}},
      {"mac,ip\n02564F000001,127.0.0.1\n02564F000002,10.200.1.71,x\n",
       false,
       {"line 2: \"127.0.0.1\" is not a usable unit address (or dhcp)",
        "line 3: 3 fields where the header has 2"}},
      {"mac,ip,gateway\n02564F000001,10.200.1.70,10.200.1.255\n",
       false,
       {"line 2: \"10.200.1.255\" is not a usable gateway"}},
      {"mac,mask\n02564F000001,255.255.255.0\n",
       false,
       {"line 1: the header must name the columns mac and ip (mask and gateway may follow)"}},
      {"mac,ip,ip\n", false, {"line 1: column ip twice"}},
      {"", false, {"the plan is empty (it needs a header line and a row per unit)"}},
      {"mac,ip\n", false, {"the plan has no rows"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> problems;
    // Only the collected problems are compared, and the returned rows are ignored.
    read_plan(c.plan, c.yes, &problems, one_lan());
    EXPECT_EQ(problems, c.problems) << c.plan;
  }
}

TEST(AssignPlan, SizeLimits) {
  std::vector<std::string> problems;
  read_plan(std::string(PLAN_MAX_BYTES + 1, 'a'), false, &problems, one_lan());
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0], "the plan is larger than 1048576 bytes");
  std::string many = "mac,ip\n";
  // The loop runs PLAN_MAX_ROWS + 1 times; although every row repeats one MAC, the row-count
  // problem is the only one reported.
  for (std::size_t i = 0; i <= PLAN_MAX_ROWS; ++i) many += "02564F000001,dhcp\n";
  problems.clear();
  read_plan(many, false, &problems, one_lan());
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0], "more than 4096 rows");
}

}  // namespace
}  // namespace volm
