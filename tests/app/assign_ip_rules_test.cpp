/*
 * Tests the rules for giving a unit an IPv4 configuration. It covers parsing dotted text, the byte
 * order of the network form, which addresses, masks and gateways pass, the class mask for a first
 * octet, and reading and writing MAC text. Most tests loop over a table of inputs with expected
 * verdicts. Failing cases also check that the output buffer keeps its prefilled bytes.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "app/ip_rules.h"

namespace volm {
namespace {

// Parses one table entry for the rule tests. The EXPECT names the text when it is not valid dotted
// form, so a bad entry is reported instead of silently testing zeroed octets.
ipv4_octets octets(const char* text) {
  ipv4_octets a{};
  EXPECT_TRUE(parse_dotted(text, &a)) << text;
  return a;
}

// Spaces at either end, an empty group, a sign, a hex prefix, a fifth group, a value over 255 and
// the four-digit group 0004 must all fail.
TEST(AssignIpRules, DottedTextParsesOnlyFourDecimalNumbers) {
  struct dotted_case {
    const char* text;
    bool ok;
    ipv4_octets value;
  };
  const dotted_case cases[] = {
      {"192.168.1.5", true, {192, 168, 1, 5}},
      {"0.0.0.0", true, {0, 0, 0, 0}},
      {"255.255.255.255", true, {255, 255, 255, 255}},
      {"", false, {}},
      {"192.168.1", false, {}},
      {"192.168.1.256", false, {}},
      {"192.168.1.5.6", false, {}},
      {"192.168.1.5 ", false, {}},
      {" 192.168.1.5", false, {}},
      {"192.168..5", false, {}},
      {"1.2.3.-4", false, {}},
      {"0x1.2.3.4", false, {}},
      {"1.2.3.0004", false, {}},
      {"abc", false, {}},
  };
  for (const dotted_case& c : cases) {
    // Prefilled with 9s so each failing parse can be checked to leave the output exactly as it
    // was.
    ipv4_octets got{9, 9, 9, 9};
    EXPECT_EQ(parse_dotted(c.text, &got), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(got, c.value) << c.text;
    } else {
      EXPECT_EQ(got, (ipv4_octets{9, 9, 9, 9})) << "changed on failure: " << c.text;
    }
  }
}

TEST(AssignIpRules, DottedTextWithEmbeddedNulIsRejected) {
  ipv4_octets got{};
  // The explicit length 12 keeps the NUL and the trailing junk inside the string, so the parser
  // has to look at the whole string rather than stop at the NUL.
  EXPECT_FALSE(parse_dotted(std::string("1.2.3.4\0junk", 12), &got));
}

TEST(AssignIpRules, NetworkOrderConversionKeepsDottedOrder) {
  ipv4_octets a{10, 20, 30, 40};
  std::uint32_t n = network_from_octets(a);
  // Reads the uint32 through its bytes in memory. The first byte must be 10 and the fourth 40 on
  // any host, which holds only if the value is stored in network order.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&n);
  EXPECT_EQ(bytes[0], 10);
  EXPECT_EQ(bytes[3], 40);
  EXPECT_EQ(octets_from_network(n), a);
  EXPECT_EQ(dotted_text(a), "10.20.30.40");
}

TEST(AssignIpRules, AddressRule) {
  const std::pair<const char*, bool> cases[] = {
      {"127.0.0.1", false},       {"0.1.2.3", false},        {"224.0.0.1", false},
      {"10.0.0.0", false},        {"10.0.0.255", false},     {"223.1.1.1", true},
      {"1.0.0.1", true},          {"126.255.255.254", true}, {"128.0.0.1", true},
      {"255.255.255.255", false}, {"192.168.1.5", true},
  };
  for (const auto& [text, ok] : cases) EXPECT_EQ(address_rule_ok(octets(text)), ok) << text;
}

TEST(AssignIpRules, MaskRule) {
  struct mask_case {
    const char* address;
    const char* mask;
    bool ok;
  };
  const mask_case cases[] = {
      {"10.1.2.3", "255.255.252.0", true},
      {"10.1.2.3", "255.0.0.0", true},
      {"10.1.2.3", "255.128.0.0", true},
      {"10.1.2.3", "255.255.255.254", true},
      {"10.1.2.3", "254.0.0.0", false},  // 7 bits
      {"10.1.2.3", "0.0.0.0", false},
      {"172.16.1.1", "255.0.0.0", false},  // shorter than its class
      {"172.16.1.1", "255.254.0.0", false},
      {"172.16.1.1", "255.255.0.0", true},
      {"172.16.1.1", "255.255.240.0", true},
      // The class borders.
      {"126.1.1.1", "255.0.0.0", true},
      {"128.1.1.1", "255.0.0.0", false},
      {"128.1.1.1", "255.255.0.0", true},
      {"191.1.1.1", "255.254.0.0", false},
      {"192.1.1.1", "255.255.0.0", false},
      {"223.1.1.1", "255.255.254.0", false},
      {"223.1.1.1", "255.255.255.0", true},
      {"192.168.1.5", "255.255.255.255", false},  // 32 bits
      {"192.168.1.5", "255.255.254.0", false},
      {"192.168.1.5", "255.255.255.0", true},
      {"192.168.1.5", "255.255.255.252", true},
      // Not contiguous.
      {"10.1.2.3", "255.0.255.0", false},
      {"10.1.2.3", "255.255.0.255", false},
      {"192.168.1.5", "255.255.255.1", false},
      {"172.16.1.1", "255.255.128.128", false},
  };
  for (const mask_case& c : cases) {
    // The mask is the first argument, then the address whose class sets the minimum mask length.
    EXPECT_EQ(mask_rule_ok(octets(c.mask), octets(c.address)), c.ok) << c.address << "/" << c.mask;
  }
}

TEST(AssignIpRules, GatewayRule) {
  const std::pair<const char*, bool> cases[] = {
      {"0.0.0.0", true},    {"192.168.1.1", true}, {"192.168.1.255", false}, {"192.168.1.0", false},
      {"127.0.0.1", false}, {"224.0.0.1", false},  {"0.0.0.1", false},
  };
  for (const auto& [text, ok] : cases) EXPECT_EQ(gateway_rule_ok(octets(text)), ok) << text;
}

TEST(AssignIpRules, ClassMaskFill) {
  struct fill_case {
    int first;
    std::optional<ipv4_octets> mask;
  };
  const ipv4_octets a{255, 0, 0, 0}, b{255, 255, 0, 0}, c{255, 255, 255, 0};
  const fill_case cases[] = {
      {0, std::nullopt}, {1, a},   {126, a}, {127, std::nullopt}, {128, b},           {150, b},
      {191, b},          {192, c}, {223, c}, {224, std::nullopt}, {255, std::nullopt}};
  for (const fill_case& f : cases) {
    // The cast turns the int table value into the octet type. First octets 1 to 126 give /8, 128
    // to 191 give /16 and 192 to 223 give /24. The values 0, 127, 224 and 255 give no mask.
    EXPECT_EQ(class_mask_for(static_cast<std::uint8_t>(f.first)), f.mask) << f.first;
  }
}

TEST(AssignIpRules, MacTextParse) {
  using mac = std::array<std::uint8_t, 6>;
  struct mac_case {
    std::string text;
    bool ok;
    mac bytes;
  };
  const mac expected{0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
  // Dashes and colons may be mixed or left out, and hex digits may be in either case. An all-zero
  // MAC fails. Six complete bytes followed by a lone thirteenth digit still pass, but a seventh
  // complete byte fails.
  const mac_case cases[] = {
      {"00-11-22-33-44-55", true, expected},
      {"00:11:22:33:44:55", true, expected},
      {"001122334455", true, expected},
      {"0011:2233-4455", true, expected},
      {"aa:BB:cc:Dd:eE:0f", true, {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0x0F}},
      {"000000000000", false, {}},
      {"00-00-00-00-00-00", false, {}},
      {"0011223344", false, {}},      // five bytes
      {"00112233445566", false, {}},  // seven bytes
      {"", false, {}},
      // A single digit before a separator is a byte of its own.
      {"0-11-2-33-4-55", true, {0x00, 0x11, 0x02, 0x33, 0x04, 0x55}},
      {"1:2:3:4:5:6:", true, {1, 2, 3, 4, 5, 6}},
      {"A-B-C-D-E-F-", true, {0xA, 0xB, 0xC, 0xD, 0xE, 0xF}},
      // A lone digit where reading ends is not a byte.
      {"1:2:3:4:5:6", false, {}},
      {"00112233445", false, {}},
      {"0011223344556", true, expected},
      // Repeated separators form nothing.
      {"00--11::22-33-44-55", true, expected},
      // Reading stops at any other character; what follows does not count.
      {"001122334455xyz", true, expected},
      {"00-11-22-33-44-55 66", true, expected},
      {"0011 22334455", false, {}},
      {"00.11.22.33.44.55", false, {}},
      {"g01122334455", false, {}},
      {std::string("001122\0"
                   "334455",
                   13),
       false,
       {}},
  };
  for (const mac_case& c : cases) {
    // Prefilled with 0xEE so failing cases can be checked to leave the buffer untouched.
    std::uint8_t got[6] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(parse_mac_text(c.text, got), c.ok) << c.text;
    mac got_array{got[0], got[1], got[2], got[3], got[4], got[5]};
    const mac untouched{0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(got_array, c.ok ? c.bytes : untouched) << c.text;
  }
}

TEST(AssignIpRules, MacTextReadsAtMostSixtyFourCharacters) {
  // Separators up to the limit, then a MAC the reader never reaches.
  std::string far(64, '-');
  std::uint8_t got[6] = {};
  // 64 dashes use up the whole reading limit before the first hex digit.
  EXPECT_FALSE(parse_mac_text(far + "001122334455", got));
  std::string near(52, '-');
  // 52 dashes plus 12 digits end exactly at character 64, so every byte is read.
  EXPECT_TRUE(parse_mac_text(near + "001122334455", got));
  // The 64th character completes the last byte; a 65th would not be read.
  std::string edge(51, '-');
  EXPECT_TRUE(parse_mac_text(edge + "0011223344556", got));
  std::string cut(53, '-');
  // 53 dashes push the final digit to character 65, past the limit, so the sixth byte is never
  // completed.
  EXPECT_FALSE(parse_mac_text(cut + "001122334455", got));
}

TEST(AssignIpRules, MacTextFormat) {
  const std::uint8_t mac[6] = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
  // The output is uppercase hex with no separators.
  EXPECT_EQ(mac_text(mac), "001A2B3C4D5E");
}

}  // namespace
}  // namespace volm
