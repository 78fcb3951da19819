/*
 * Tests the command-line argument checks: IPv4 text with and without a prefix, MAC text, the
 * validator message, edit-distance suggestions for mistyped commands, the help footers, and how
 * --target texts expand into host addresses. Each test runs a table of inputs through one function
 * and streams the input into the failure message, so a failure names its case. The second
 * namespace block covers expand_targets and prints its network-order results back as dotted text
 * for comparison.
 */
#include "cli/argument_checks.h"

#include <gtest/gtest.h>

#include <string>

#include "app/ip_rules.h"
#include "cli/did_you_mean.h"
#include "cli/help_texts.h"
#include "cli/search_targets.h"

namespace volm {
namespace {

// One input text and whether the check under test should accept it.
struct text_case {
  const char* text;
  bool ok;
};

TEST(ArgumentChecks, Ipv4Addresses) {
  // Exactly four dotted decimal parts, each 0 to 255, are accepted; surrounding spaces, empty
  // parts, letters, a sign, an octet of 256 and a part padded to four digits are refused.
  const text_case cases[] = {
      {"192.168.1.50", true},    {"0.0.0.0", true},
      {"255.255.255.255", true}, {"1.2.3", false},
      {"1.2.3.4.5", false},      {"256.1.1.1", false},
      {"1.2.3.4 ", false},       {" 1.2.3.4", false},
      {"1..2.3", false},         {"", false},
      {"a.b.c.d", false},        {"1.2.3.0004", false},
      {"-1.2.3.4", false},       {"10.200.1.256", false},
  };
  for (const text_case& c : cases) EXPECT_EQ(ipv4_text_ok(c.text), c.ok) << c.text;
}

TEST(ArgumentChecks, AddressesWithPrefix) {
  // A bare address is accepted, and so are prefixes 0 through 32; an empty, non-numeric,
  // zero-padded or out-of-range prefix is refused, as is a three-part address.
  const text_case cases[] = {
      {"10.30.0.0/24", true},  {"10.30.0.7", true},     {"10.30.0.0/0", true},
      {"10.30.0.0/32", true},  {"10.30.0.0/33", false}, {"10.30.0.0/", false},
      {"10.30.0.0/2a", false}, {"10.30.0/24", false},   {"10.30.0.0/024", false},
  };
  for (const text_case& c : cases) EXPECT_EQ(ipv4_prefix_text_ok(c.text), c.ok) << c.text;
}

TEST(ArgumentChecks, MacAddresses) {
  // Twelve hex digits are accepted plain or with dash or colon separators, in either case; the
  // all-zero MAC, a non-hex digit, spaces, and ten or fourteen digits are refused.
  const text_case cases[] = {
      {"02564F000001", true},    {"02-56-4f-00-00-01", true},  {"02:56:4F:00:00:01", true},
      {"000000000000", false},   {"02564F00000G", false},      {"0011223344", false},
      {"02564F000001FF", false}, {"02 56 4F 00 00 01", false}, {"", false},
  };
  for (const text_case& c : cases) EXPECT_EQ(mac_argument_ok(c.text), c.ok) << c.text;
}

TEST(ArgumentChecks, ValidatorNamesTheValue) {
  // ipv4_argument() returns a callable that gives the message quoting the value when it is
  // refused, and an empty string when it is accepted.
  std::string value = "10.1.2";
  EXPECT_EQ(ipv4_argument()(value), "\"10.1.2\" is not an IPv4 address (a.b.c.d)");
  value = "10.1.2.3";
  EXPECT_EQ(ipv4_argument()(value), "");
}

TEST(DidYouMean, EditDistance) {
  EXPECT_EQ(edit_distance("serial", "serial"), 0u);
  // Expecting 1 here means that an adjacent transposition counts as one edit, not as two
  // substitutions.
  EXPECT_EQ(edit_distance("serail", "serial"), 1u);  // swapped neighbours
  EXPECT_EQ(edit_distance("serch", "search"), 1u);
  EXPECT_EQ(edit_distance("", "ping"), 4u);
  // k to s, e to i, then an inserted g: three edits.
  EXPECT_EQ(edit_distance("kitten", "sitting"), 3u);
}

TEST(DidYouMean, SuggestsTheClosestCommandOnly) {
  // The cases pin the cut-off by example: "assign" is three insertions from "assign-ip" and still
  // gets it, while "s", "xyzzy" and "restore" get no suggestion.
  const std::vector<std::string> names = {"search", "assign-ip", "ping", "serial", "info"};
  struct {
    const char* word;
    const char* expected;  // null: no suggestion
  } cases[] = {
      {"serail", "serial"}, {"serch", "search"}, {"assignip", "assign-ip"},
      {"pign", "ping"},     {"inf", "info"},     {"assign", "assign-ip"},
      {"xyzzy", nullptr},   {"s", nullptr},      {"restore", nullptr},
  };
  for (const auto& c : cases) {
    const auto got = closest_name(c.word, names);
    if (c.expected) {
      ASSERT_TRUE(got) << c.word;
      EXPECT_EQ(*got, c.expected) << c.word;
    } else {
      // gtest evaluates the streamed text only when the check fails, which is when got holds a
      // value, so *got is never read when it is empty.
      EXPECT_FALSE(got) << c.word << " -> " << *got;
    }
  }
}

TEST(DidYouMean, Lines) {
  const std::vector<std::string> names = {"get", "set"};
  // A close match gives a "did you mean" line; with none, the line points to the prefix's own
  // --help.
  EXPECT_EQ(unknown_command_line("volmctl serial", "gte", names),
            "volmctl serial: unknown command \"gte\"; did you mean \"get\"?");
  EXPECT_EQ(unknown_command_line("volmctl serial", "frobnicate", names),
            "volmctl serial: unknown command \"frobnicate\"; see \"volmctl serial --help\"");
}

TEST(HelpTexts, EveryCommandHasExitStatusesAndTwoExamples) {
  for (const char* command : {"search", "assign-ip", "ping", "serial get", "serial set", "info get",
                              "info set", "info vqk6310"}) {
    const std::string footer = command_help_footer(command);
    EXPECT_NE(footer.find("Exit status: 0 "), std::string::npos) << command;
    std::size_t examples = 0;
    // Each example is counted where a newline and two spaces come before "volmctl " and the full
    // command; resuming at at + 1 counts each occurrence once.
    for (std::size_t at = footer.find("\n  volmctl " + std::string(command));
         at != std::string::npos; at = footer.find("\n  volmctl " + std::string(command), at + 1)) {
      ++examples;
    }
    EXPECT_EQ(examples, 2u) << command << ":\n" << footer;
  }
  EXPECT_EQ(command_help_footer("no such command"), "");
}

}  // namespace
}  // namespace volm

namespace volm {
namespace {

// Turns a network-order address into a.b.c.d text for comparison with the expected strings.
std::string dotted(std::uint32_t network_order_addr) {
  return dotted_text(octets_from_network(network_order_addr));
}

TEST(SearchTargets, NetworksBecomeTheirHostAddresses) {
  struct {
    std::vector<std::string> texts;
    std::size_t count;
    const char* first;
    const char* last;
  } cases[] = {
      {{"10.30.0.7"}, 1, "10.30.0.7", "10.30.0.7"},
      {{"10.30.0.7/32"}, 1, "10.30.0.7", "10.30.0.7"},
      {{"10.30.0.6/31"}, 2, "10.30.0.6", "10.30.0.7"},
      {{"10.30.0.5/30"}, 2, "10.30.0.5", "10.30.0.6"},
      {{"10.30.0.77/24"}, 254, "10.30.0.1", "10.30.0.254"},
      {{"10.30.0.0/22"}, 1022, "10.30.0.1", "10.30.3.254"},
      // Repeats count once, in the order first named.
      {{"10.30.0.9", "10.30.0.8/29", "10.30.0.9"}, 6, "10.30.0.9", "10.30.0.14"},
  };
  for (const auto& c : cases) {
    std::string why;
    const auto got = expand_targets(c.texts, &why);
    ASSERT_TRUE(got) << c.texts.front() << ": " << why;
    ASSERT_EQ(got->size(), c.count) << c.texts.front();
    EXPECT_EQ(dotted(got->front()), c.first) << c.texts.front();
    EXPECT_EQ(dotted(got->back()), c.last) << c.texts.front();
  }
}

// The limit is 1024 addresses; a single network over it is named with its host count, e.g. /21 has
// 2048 - 2 = 2046.
TEST(SearchTargets, MalformedOrTooManyAreRefused) {
  struct {
    std::vector<std::string> texts;
    const char* why;
  } cases[] = {
      {{"10.30.0.0/33"}, "--target: \"10.30.0.0/33\" is not an IPv4 address or network"},
      {{"10.30.0"}, "--target: \"10.30.0\" is not an IPv4 address or network"},
      {{"10.0.0.0/21"}, "--target: at most 1024 addresses; 10.0.0.0/21 alone has 2046"},
      {{"0.0.0.0/0"}, "--target: at most 1024 addresses; 0.0.0.0/0 alone has 4294967294"},
      {{"10.30.0.0/22", "10.31.0.0/29"}, "--target: at most 1024 addresses in all"},
  };
  for (const auto& c : cases) {
    std::string why;
    EXPECT_FALSE(expand_targets(c.texts, &why)) << c.texts.front();
    // rfind(c.why, 0) == 0 checks that why begins with the expected text and allows more after it.
    EXPECT_EQ(why.rfind(c.why, 0), 0u) << why;
  }
  std::string why;
  EXPECT_TRUE(expand_targets({"10.30.0.0/22", "10.31.0.0/30"}, &why)) << "1022 + 2 = 1024";
}

}  // namespace
}  // namespace volm
