/*
 * Tests run_assign_ip and its helpers against a fake assign_ip_env. Each fake callback appends its
 * step to one shared log and records the settings bytes, ping targets, waits and messages it
 * received. Helpers build a device_record with a chosen family, firmware, status and addresses,
 * and an assign_ip_request from dotted text with a fixed MAC. The cases check which path each unit
 * takes and the exact order of busy note, operation, wait and close. They also cover the
 * temporary-address step for unreachable units, refusals, failures and bad input. The last cases
 * check that the real environment wires the device operations but leaves the dialog callbacks
 * empty.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "app/assign_ip_flow.h"
#include "app/ip_rules.h"
#include "app/local_subnet.h"
#include "app/wide_format.h"
#include "platform/result_codes.h"

// Every device operation here is a fake: the addresses are only values
// handed to them, nothing is sent anywhere.

namespace volm {
namespace {

namespace uo = unit_info_offset;
namespace io = dev_info_offset;

using settings_bytes = std::array<std::uint8_t, IP_SETTINGS_SIZE>;

// Serializes through ip_settings_to_bytes so tests compare the exact byte image an operation
// received, not struct fields.
settings_bytes bytes_of(const ip_settings& s) {
  settings_bytes b{};
  ip_settings_to_bytes(&s, b.data());
  return b;
}

std::string dotted(std::uint32_t addr) { return dotted_text(octets_from_network(addr)); }

// Converts dotted text to network order; a parse failure is a non-fatal test failure naming the
// text, and the zeroed octets are still returned.
std::uint32_t addr(const char* text) {
  ipv4_octets a{};
  EXPECT_TRUE(parse_dotted(text, &a)) << text;
  return network_from_octets(a);
}

enum class family { other, mota7, plx4, ozu };

// Builds a zeroed record holding only the bytes the path choice reads: a MOTA7 or PLX4 name
// (others get a generic one), an OZU tag in sdata only for family::ozu, firmware as two
// little-endian bytes (637 gives 0x7D then 0x02), and the same MAC that request() uses.
device_record unit(family f, unsigned firmware, int status, const char* ip,
                   const char* local_addr) {
  device_record rec;
  std::memset(&rec, 0, sizeof rec);
  rec.kind = DEVICE_KIND;
  rec.status = status;
  // Each char is widened; the terminator comes from the memset above, so ip must be shorter than
  // the field.
  for (std::size_t i = 0; ip[i] != '\0'; ++i) rec.ip_text[i] = static_cast<char16_t>(ip[i]);
  // At most LOCAL_ADDR_CHARS - 1 characters are copied, so the zeroed last byte stays a terminator
  // even for long input.
  std::strncpy(rec.local_addr, local_addr, LOCAL_ADDR_CHARS - 1);
  std::uint8_t* ident = unit_info_bytes(&rec.info) + uo::ident;
  const char* name = f == family::mota7 ? "MOTA7-X" : f == family::plx4 ? "PLX4100" : "GENERIC";
  std::memcpy(ident + io::device_name, name, std::strlen(name));
  if (f == family::ozu) std::memcpy(ident + io::sdata, "OZU\0", 4);
  ident[io::firmware] = static_cast<std::uint8_t>(firmware & 0xFF);
  ident[io::firmware + 1] = static_cast<std::uint8_t>(firmware >> 8);
  std::uint8_t mac[6] = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
  std::memcpy(unit_info_bytes(&rec.info) + uo::mac, mac, 6);
  return rec;
}

// The MAC is the unit's six bytes plus two zero bytes, matching the tail of expected_bytes;
// automatic sets the DHCP flag byte and by_mac forces the MAC path.
assign_ip_request request(const char* address, const char* mask, const char* gateway,
                          bool automatic = false, bool by_mac = false) {
  assign_ip_request req;
  req.automatic = automatic;
  req.address = address;
  req.mask = mask;
  req.gateway = gateway;
  req.mac = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e, 0x00, 0x00};
  req.by_mac = by_mac;
  return req;
}

// A fake environment that logs every step in order, keeps the settings each
// operation received, and answers as the test tells it.
struct flow_fixture : ::testing::Test {
  // One line per step in call order; most tests compare the whole vector, so an extra or reordered
  // step fails them.
  std::vector<std::string> log;
  std::vector<settings_bytes> sent;  // settings of every device operation, in order
  std::vector<unsigned> waits;
  std::vector<std::string> pinged;
  std::vector<shell_message> shown;
  // tcp_result is what all three TCP fakes return; mac_result and mac_acknowledgements are what
  // the MAC fake returns and reports.
  int tcp_result = 0;
  int mac_result = 0;
  int mac_acknowledgements = 0;
  int answering_pings = 0;  // how many pings in a row answer
  std::vector<net::ipv4_interface> interfaces;
  // Makes the lister return -1, which sends local_network_of into its unreadable-list fallback.
  bool interfaces_unreadable = false;
  // Default-constructed, then filled in SetUp; sleep_ms is replaced there, so no fixture test
  // actually waits.
  assign_ip_env env;

  void SetUp() override {
    env.mota7_set_ip = tcp_fake("mota7");
    env.plx4_set_ip = tcp_fake("plx4");
    env.ozu_set_ip = tcp_fake("ozu");
    // Logs the target address, stores the settings, reports mac_acknowledgements through acks and
    // returns mac_result.
    env.assign_by_mac = [this](const ip_settings* s, int* acks) {
      log.push_back("mac " + dotted_of(s->ip));
      sent.push_back(bytes_of(*s));
      *acks = mac_acknowledgements;
      return mac_result;
    };
    env.ping = [this](std::uint32_t a, unsigned timeout) {
      log.push_back("ping " + dotted(a) + " " + std::to_string(timeout));
      pinged.push_back(dotted(a));
      // The first answering_pings calls return 0 (answered) and later ones the no-reply code; with
      // answering_pings 2, the third probe is the first silent one.
      return static_cast<int>(pinged.size()) <= answering_pings ? 0 : PING_NO_REPLY_FAKE;
    };
    // Only the interface list is faked: the shipped local_network_of does the network lookup on
    // whatever the lister returns.
    env.local_network_of = [this](std::uint32_t a, std::uint32_t* network, std::uint32_t* mask) {
      interface_lister lister = [this](net::ipv4_interface* out, int capacity) {
        if (interfaces_unreadable) return -1;
        int n = 0;
        for (const auto& i : interfaces) {
          // Entries beyond capacity are dropped and not counted.
          if (n < capacity) out[n++] = i;
        }
        return n;
      };
      return local_network_of(a, network, mask, lister);
    };
    env.sleep_ms = [this](unsigned ms) {
      log.push_back("sleep " + std::to_string(ms));
      waits.push_back(ms);
    };
    env.notify = [this](const shell_message& m) {
      log.push_back("notify " + to_utf8(m.text));
      shown.push_back(m);
    };
    env.busy_open = [this](const std::u16string& text, const std::u16string& caption) {
      log.push_back("busy open " + to_utf8(text) + " / " + to_utf8(caption));
    };
    env.busy_close = [this] { log.push_back("busy close"); };
  }

  // Returned by the ping fake for every probe after the first answering_pings.
  static constexpr int PING_NO_REPLY_FAKE = 14;

  static std::string dotted_of(const std::uint8_t field[4]) {
    return dotted_text({field[0], field[1], field[2], field[3]});
  }

  set_ip_operation tcp_fake(const char* name) {
    return [this, name](const char16_t* host, std::uint16_t port, const ip_settings* s) {
      log.push_back(std::string(name) + " " + to_utf8(host) + ":" + std::to_string(port) + " " +
                    dotted_of(s->ip));
      sent.push_back(bytes_of(*s));
      return tcp_result;
    };
  }

  void add_interface(const char* a, const char* mask, unsigned flags) {
    net::ipv4_interface i;
    i.addr = addr(a);
    i.mask = addr(mask);
    i.flags = flags;
    interfaces.push_back(i);
  }

  // The 24-byte image the tests expect: DHCP flag, three zero bytes, address, mask, gateway, then
  // the eight MAC bytes from request().
  static settings_bytes expected_bytes(std::uint8_t dhcp, ipv4_octets ip, ipv4_octets mask,
                                       ipv4_octets gateway) {
    return {dhcp,    0,       0,       0,       ip[0],      ip[1],      ip[2],      ip[3],
            mask[0], mask[1], mask[2], mask[3], gateway[0], gateway[1], gateway[2], gateway[3],
            0x00,    0x1a,    0x2b,    0x3c,    0x4d,       0x5e,       0x00,       0x00};
  }
};

// Flags of an ordinary usable interface; the loopback entry in one test is added with
// iface_loopback instead.
constexpr unsigned UP_BC = net::iface_up | net::iface_broadcast;

// These strings are the ones that appear in the fixture log lines below.
TEST(AssignIpFlow, PathNamesAndBusyText) {
  const std::pair<assign_ip_path, const char*> names[] = {{assign_ip_path::none, "none"},
                                                          {assign_ip_path::mota7, "mota7"},
                                                          {assign_ip_path::plx4, "plx4"},
                                                          {assign_ip_path::ozu, "ozu"},
                                                          {assign_ip_path::mac, "mac"}};
  for (const auto& [path, name] : names) EXPECT_STREQ(assign_ip_path_name(path), name);
  EXPECT_EQ(assign_ip_busy_text(), u"Assigning IP. Please, wait...");
  EXPECT_EQ(busy_note_caption(), u"Message");
}

// For an online unit, each case runs the whole flow and expects exactly busy open, one operation,
// a 4000 ms wait and busy close.
TEST_F(flow_fixture, EachFamilyTakesItsPathWithTheSettings) {
  struct path_case {
    family f;
    unsigned firmware;
    bool by_mac;
    const char* expected_call;
  };
  // PLX4 at 637 keeps its own path but at 599 falls to MAC; MOTA7 and OZU go direct; by_mac true
  // sends every family by MAC.
  const path_case cases[] = {
      {family::mota7, 100, false, "mota7 10.9.8.7:10001 192.168.1.50"},
      {family::plx4, 637, false, "plx4 10.9.8.7:10001 192.168.1.50"},
      {family::ozu, 100, false, "ozu 10.9.8.7:10001 192.168.1.50"},
      {family::other, 100, false, "mac 192.168.1.50"},
      {family::plx4, 599, false, "mac 192.168.1.50"},  // no IP support: by MAC
      {family::mota7, 100, true, "mac 192.168.1.50"},  // by MAC wins over family
      {family::ozu, 100, true, "mac 192.168.1.50"},
  };
  // Expected path names, index for index with cases.
  const char* path_names[] = {"mota7", "plx4", "ozu", "mac", "mac", "mac", "mac"};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const path_case& c = cases[i];
    // Fixture state lives across loop passes, so each pass clears what it checks.
    log.clear();
    sent.clear();
    waits.clear();
    shown.clear();
    device_record rec = unit(c.f, c.firmware, STATUS_ONLINE, "10.9.8.7", "10.9.8.1");
    assign_ip_outcome out;
    EXPECT_EQ(
        run_assign_ip(rec, request("192.168.1.50", "255.255.255.0", "192.168.1.1", false, c.by_mac),
                      env, &out),
        RC_SUCCESS)
        << i;
    EXPECT_STREQ(assign_ip_path_name(out.path), path_names[i]) << i;
    const std::vector<std::string> expected_log = {
        "busy open Assigning IP. Please, wait... / Message", c.expected_call, "sleep 4000",
        "busy close"};
    EXPECT_EQ(log, expected_log) << i;
    ASSERT_EQ(sent.size(), 1u) << i;
    EXPECT_EQ(sent[0], expected_bytes(0, {192, 168, 1, 50}, {255, 255, 255, 0}, {192, 168, 1, 1}))
        << i;
    EXPECT_TRUE(shown.empty()) << i;
    // A direct online assignment never needs a temporary address, but the unit must be searched
    // for again afterwards.
    EXPECT_FALSE(out.temporary_used) << i;
    EXPECT_TRUE(out.search_needed) << i;
  }
}

// Every unit here gets the OZU tag at firmware 700. The generic unit then goes to ozu, while named
// units keep their own path, and by_mac always gives mac.
TEST(AssignIpFlow, FamilyPrecedenceWhenTagsOverlap) {
  // An OZU tag does not take a MOTA7 unit or an IP-capable PLX4 pump off its
  // own path.
  const std::pair<family, assign_ip_path> cases[] = {{family::mota7, assign_ip_path::mota7},
                                                     {family::plx4, assign_ip_path::plx4},
                                                     {family::ozu, assign_ip_path::ozu},
                                                     {family::other, assign_ip_path::ozu}};
  for (const auto& [f, path] : cases) {
    device_record rec = unit(f, 700, STATUS_ONLINE, "10.9.8.7", "10.9.8.1");
    std::memcpy(unit_info_bytes(&rec.info) + uo::ident + io::sdata, "OZU\0", 4);
    EXPECT_EQ(choose_assign_ip_path(rec, false), path);
    EXPECT_EQ(choose_assign_ip_path(rec, true), assign_ip_path::mac);
  }
}

// automatic sets the first byte to 1, while address, mask and gateway pass through unchanged.
TEST_F(flow_fixture, AutomaticRequestSendsTheDhcpFlag) {
  device_record rec = unit(family::ozu, 100, STATUS_ONLINE, "10.9.8.7", "10.9.8.1");
  run_assign_ip(rec, request("10.9.8.7", "255.0.0.0", "0.0.0.0", true), env, nullptr);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], expected_bytes(1, {10, 9, 8, 7}, {255, 0, 0, 0}, {0, 0, 0, 0}));
}

// An in-use unit is refused with RC_BUSY before anything else, for both families and both by_mac
// values.
TEST_F(flow_fixture, UnitInUseIsRefusedAndNothingSent) {
  for (family f : {family::mota7, family::other}) {
    for (bool by_mac : {false, true}) {
      log.clear();
      shown.clear();
      device_record rec = unit(f, 100, STATUS_IN_USE, "10.9.8.7", "10.9.8.1");
      assign_ip_outcome out;
      EXPECT_EQ(run_assign_ip(rec, request("10.9.8.20", "255.0.0.0", "0.0.0.0", false, by_mac), env,
                              &out),
                RC_BUSY);
      ASSERT_EQ(log.size(), 1u);  // only the message: no busy note, no wait, no operation
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(shown[0].text, u"Device is in used! Configuration is not possible.");
      EXPECT_EQ(shown[0].caption, u"Error");
      EXPECT_EQ(shown[0].icon, box_icon::error);
      EXPECT_TRUE(out.refused_in_use);
      // A refused unit is left as it was, so no new search is requested and no path is recorded.
      EXPECT_FALSE(out.search_needed);
      EXPECT_EQ(out.path, assign_ip_path::none);
      EXPECT_EQ(out.messages.size(), 1u);
    }
  }
}

// Firmware 600 and 636 get a warning yet are still assigned by PLX4; 637 and above are silent. The
// warning is notified after busy open and before the operation.
TEST_F(flow_fixture, OldPumpFirmwareIsWarnedAboutAndStillAssigned) {
  const std::pair<unsigned, bool> cases[] = {{600, true}, {636, true}, {637, false}, {700, false}};
  for (const auto& [firmware, warned] : cases) {
    log.clear();
    shown.clear();
    device_record rec = unit(family::plx4, firmware, STATUS_ONLINE, "10.9.8.7", "10.9.8.1");
    assign_ip_outcome out;
    // The warning does not change the result: the flow still returns 0.
    EXPECT_EQ(run_assign_ip(rec, request("10.9.8.20", "255.0.0.0", "0.0.0.0"), env, &out), 0);
    EXPECT_EQ(out.path, assign_ip_path::plx4);
    ASSERT_EQ(shown.size(), warned ? 1u : 0u) << firmware;
    std::vector<std::string> expected = {"busy open Assigning IP. Please, wait... / Message"};
    if (warned) {
      EXPECT_EQ(shown[0].text,
                u"Actual pump firmware can't setup IP setting. Please update firmware to v6.37 "
                u"or higher!");
      EXPECT_EQ(shown[0].caption, u"Warning");
      EXPECT_EQ(shown[0].icon, box_icon::warning);
      expected.push_back("notify " + to_utf8(shown[0].text));
    }
    expected.insert(expected.end(), {"plx4 10.9.8.7:10001 10.9.8.20", "sleep 4000", "busy close"});
    EXPECT_EQ(log, expected) << firmware;
    // Every notification shown is also kept in out.messages.
    EXPECT_EQ(out.messages.size(), shown.size());
  }
}

// For each TCP family, the operation's RC_TIMEOUT is returned unchanged and the 4000 ms wait is
// skipped. The error is notified after busy close, as the last log entry.
TEST_F(flow_fixture, FailedOperationShowsTheFailureAfterClosingTheBusyNote) {
  for (family f : {family::mota7, family::plx4, family::ozu}) {
    log.clear();
    shown.clear();
    waits.clear();
    tcp_result = RC_TIMEOUT;
    device_record rec = unit(f, 700, STATUS_ONLINE, "10.9.8.7", "10.9.8.1");
    assign_ip_outcome out;
    EXPECT_EQ(run_assign_ip(rec, request("10.9.8.20", "255.0.0.0", "0.0.0.0"), env, &out),
              RC_TIMEOUT);
    EXPECT_EQ(out.result, RC_TIMEOUT);
    // The settle wait follows only a successful operation.
    EXPECT_TRUE(waits.empty());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text,
              u"Assigning IP address failed! Please, check connection and network settings.");
    EXPECT_EQ(shown[0].caption, u"Error");
    EXPECT_EQ(shown[0].icon, box_icon::error);
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "busy close");
    // A search is still requested after a failure.
    EXPECT_TRUE(out.search_needed);
  }
}

// A nonzero MAC result is not treated as failure: the flow returns 0, shows nothing, still waits
// 4000 ms and copies the acknowledgement count. An unreachable generic unit is not pinged and gets
// no temporary address.
TEST_F(flow_fixture, ByMacHasNoFailure) {
  mac_result = 10049;
  mac_acknowledgements = 2;
  device_record rec = unit(family::other, 100, STATUS_UNREACHABLE, "10.9.8.7", "10.9.8.1");
  assign_ip_outcome out;
  EXPECT_EQ(run_assign_ip(rec, request("10.9.8.20", "255.0.0.0", "0.0.0.0"), env, &out), 0);
  EXPECT_EQ(out.path, assign_ip_path::mac);
  EXPECT_EQ(out.acknowledgements, 2);
  EXPECT_FALSE(out.temporary_used);  // only the three families get a temporary address
  EXPECT_TRUE(pinged.empty());
  EXPECT_EQ(waits, (std::vector<unsigned>{4000}));
  EXPECT_TRUE(shown.empty());
}

TEST_F(flow_fixture, UnreachableOzuGetsATemporaryAddressFirst) {
  add_interface("127.0.0.1", "255.0.0.0", net::iface_up | net::iface_loopback);
  add_interface("192.168.5.10", "255.255.255.0", UP_BC);
  mac_acknowledgements = 1;
  device_record rec = unit(family::ozu, 100, STATUS_UNREACHABLE, "10.0.0.99", "192.168.5.10");
  assign_ip_outcome out;
  ASSERT_EQ(run_assign_ip(rec, request("10.0.0.7", "255.0.0.0", "10.0.0.1"), env, &out), 0);
  const std::vector<std::string> expected = {"busy open Assigning IP. Please, wait... / Message",
                                             "ping 192.168.5.254 500",
                                             "mac 192.168.5.254",
                                             "sleep 1500",
                                             "ozu 192.168.5.254:10001 10.0.0.7",
                                             "sleep 4000",
                                             "busy close"};
  EXPECT_EQ(log, expected);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], expected_bytes(0, {192, 168, 5, 254}, {255, 255, 255, 0}, {0, 0, 0, 0}));
  EXPECT_EQ(sent[1], expected_bytes(0, {10, 0, 0, 7}, {255, 0, 0, 0}, {10, 0, 0, 1}));
  // The record's ip_text is overwritten with the temporary address, which the TCP step then
  // targets.
  EXPECT_EQ(to_utf8(rec.ip_text), "192.168.5.254");
  EXPECT_TRUE(out.temporary_used);
  EXPECT_EQ(out.temporary_address, "192.168.5.254");
  EXPECT_EQ(out.temporary_acknowledgements, 1);
  EXPECT_EQ(out.path, assign_ip_path::ozu);
}

TEST_F(flow_fixture, ProbeWalksDownPastAddressesThatAnswer) {
  struct probe_case {
    int answering;
    const char* taken;
    int probes;
  };
  const probe_case cases[] = {{0, "192.168.5.254", 1},
                              {1, "192.168.5.253", 2},
                              {2, "192.168.5.252", 3},
                              {9, "192.168.5.245", 10},
                              {10, "192.168.5.244", 10}};  // .244 is taken untested
  add_interface("192.168.5.10", "255.255.255.0", UP_BC);
  for (const probe_case& c : cases) {
    pinged.clear();
    log.clear();
    answering_pings = c.answering;
    device_record rec = unit(family::mota7, 100, STATUS_UNREACHABLE, "10.0.0.99", "192.168.5.10");
    assign_ip_outcome out;
    ASSERT_EQ(run_assign_ip(rec, request("10.0.0.7", "255.0.0.0", "0.0.0.0"), env, &out), 0);
    EXPECT_EQ(out.temporary_address, c.taken) << c.answering;
    ASSERT_EQ(static_cast<int>(pinged.size()), c.probes) << c.answering;
    for (int i = 0; i < c.probes; ++i) {
      EXPECT_EQ(pinged[static_cast<std::size_t>(i)], "192.168.5." + std::to_string(254 - i));
    }
    EXPECT_EQ(to_utf8(rec.ip_text), c.taken);
    // Third from the end is the TCP operation, followed by sleep 4000 and busy close.
    EXPECT_EQ(log[log.size() - 3], std::string("mota7 ") + c.taken + ":10001 10.0.0.7");
  }
}

TEST_F(flow_fixture, NewAddressInsideTheLocalNetworkServesAsTemporary) {
  add_interface("192.168.5.10", "255.255.255.0", UP_BC);
  device_record rec = unit(family::plx4, 700, STATUS_UNREACHABLE, "10.0.0.99", "192.168.5.10");
  assign_ip_outcome out;
  // Automatic and with a gateway: the temporary step still uses fixed values
  // and no gateway.
  ASSERT_EQ(
      run_assign_ip(rec, request("192.168.5.77", "255.255.255.0", "192.168.5.1", true), env, &out),
      0);
  EXPECT_TRUE(pinged.empty());
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], expected_bytes(0, {192, 168, 5, 77}, {255, 255, 255, 0}, {0, 0, 0, 0}));
  EXPECT_EQ(sent[1], expected_bytes(1, {192, 168, 5, 77}, {255, 255, 255, 0}, {192, 168, 5, 1}));
  EXPECT_EQ(out.temporary_address, "192.168.5.77");
  EXPECT_EQ(waits, (std::vector<unsigned>{1500, 4000}));
}

// The temporary address and mask come from the network that local_network_of finds for the local
// address 10.1.2.3.
TEST_F(flow_fixture, TemporaryNetworkFollowsTheLocalInterface) {
  struct network_case {
    bool unreadable;
    const char* iface_addr;
    const char* iface_mask;
    const char* new_address;
    const char* new_mask;
    const char* temporary;
    ipv4_octets temporary_mask;
  };
  const network_case cases[] = {
      // A /16 interface: its network's first three numbers with .254, its mask.
      {false,
       "10.1.2.3",
       "255.255.0.0",
       "172.16.0.5",
       "255.255.0.0",
       "10.1.0.254",
       {255, 255, 0, 0}},
      // Inside the /16 under the new mask: the new address itself.
      {false,
       "10.1.2.3",
       "255.255.0.0",
       "10.1.200.9",
       "255.255.0.0",
       "10.1.200.9",
       {255, 255, 0, 0}},
      // Lies in the /16 but not under its own /24 mask: not inside, so .254.
      {false,
       "10.1.2.3",
       "255.255.0.0",
       "10.1.200.9",
       "255.255.255.0",
       "10.1.0.254",
       {255, 255, 0, 0}},
      // The list cannot be read: the /24 of the local address stays.
      {true,
       "10.1.2.3",
       "255.255.0.0",
       "172.16.0.5",
       "255.255.0.0",
       "10.1.2.254",
       {255, 255, 255, 0}},
  };
  // Interfaces are cleared each pass, so exactly one entry is visible to the lister.
  for (const network_case& c : cases) {
    interfaces.clear();
    sent.clear();
    interfaces_unreadable = c.unreadable;
    add_interface(c.iface_addr, c.iface_mask, UP_BC);
    device_record rec = unit(family::ozu, 100, STATUS_UNREACHABLE, "1.1.1.1", "10.1.2.3");
    assign_ip_outcome out;
    ASSERT_EQ(run_assign_ip(rec, request(c.new_address, c.new_mask, "0.0.0.0"), env, &out), 0);
    EXPECT_EQ(out.temporary_address, c.temporary) << c.new_address << "/" << c.new_mask;
    ASSERT_EQ(sent.size(), 2u);
    ipv4_octets ta{};
    ASSERT_TRUE(parse_dotted(c.temporary, &ta));
    EXPECT_EQ(sent[0], expected_bytes(0, ta, c.temporary_mask, {0, 0, 0, 0}))
        << c.new_address << "/" << c.new_mask;
  }
}

// The temporary step succeeds, then the OZU operation returns RC_OPEN_FAILED. That code is
// returned, temporary_used stays true, and only the 1500 ms wait happened.
TEST_F(flow_fixture, FailureAfterTheTemporaryStep) {
  add_interface("192.168.5.10", "255.255.255.0", UP_BC);
  tcp_result = RC_OPEN_FAILED;
  device_record rec = unit(family::ozu, 100, STATUS_UNREACHABLE, "10.0.0.99", "192.168.5.10");
  assign_ip_outcome out;
  EXPECT_EQ(run_assign_ip(rec, request("10.0.0.7", "255.0.0.0", "0.0.0.0"), env, &out),
            RC_OPEN_FAILED);
  EXPECT_TRUE(out.temporary_used);
  EXPECT_EQ(waits, (std::vector<unsigned>{1500}));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].caption, u"Error");
}

// An empty or unparsable local address, or a three-part new address, fails with
// RC_INVALID_PARAMETER before any ping or send. One error is shown and ip_text is left unchanged.
TEST_F(flow_fixture, BadInputSendsNothingAndFails) {
  struct bad_case {
    const char* local_addr;
    const char* address;
  };
  const bad_case cases[] = {
      {"", "10.0.0.7"}, {"not an address", "10.0.0.7"}, {"192.168.5.10", "10.0.0"}};
  for (const bad_case& c : cases) {
    log.clear();
    sent.clear();
    shown.clear();
    device_record rec = unit(family::ozu, 100, STATUS_UNREACHABLE, "10.0.0.99", c.local_addr);
    assign_ip_outcome out;
    EXPECT_EQ(run_assign_ip(rec, request(c.address, "255.0.0.0", "0.0.0.0"), env, &out),
              RC_INVALID_PARAMETER)
        << c.local_addr << " " << c.address;
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(pinged.empty());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text,
              u"Assigning IP address failed! Please, check connection and network settings.");
    EXPECT_EQ(to_utf8(rec.ip_text), "10.0.0.99");
  }
}

// A null outcome pointer is accepted and the operation still runs.
TEST_F(flow_fixture, OutcomeIsOptional) {
  device_record rec = unit(family::mota7, 100, STATUS_ONLINE, "10.9.8.7", "10.9.8.1");
  EXPECT_EQ(run_assign_ip(rec, request("10.9.8.20", "255.0.0.0", "0.0.0.0"), env, nullptr), 0);
  EXPECT_EQ(sent.size(), 1u);
}

}  // namespace
}  // namespace volm

namespace volm {
namespace {

// Wiring only: nothing here is called, so nothing is sent.
TEST(AssignIpEnv, RealEnvironmentHasEveryOperationAndLeavesTheBoxesToTheCaller) {
  // The device operations, ping, network lookup and sleep are set; notify and both busy callbacks
  // stay empty.
  assign_ip_env env = real_assign_ip_env();
  EXPECT_TRUE(env.mota7_set_ip && env.plx4_set_ip && env.ozu_set_ip);
  EXPECT_TRUE(env.assign_by_mac && env.ping && env.local_network_of && env.sleep_ms);
  EXPECT_FALSE(env.notify || env.busy_open || env.busy_close);
}

// A default env leaves the device operations empty but has a sleep_ms that blocks; the steady
// clock must advance at least 30 ms.
TEST(AssignIpEnv, DefaultSleepReallyWaits) {
  assign_ip_env env;
  EXPECT_FALSE(env.ping || env.assign_by_mac || env.ozu_set_ip);
  auto start = std::chrono::steady_clock::now();
  env.sleep_ms(30);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}

}  // namespace
}  // namespace volm
