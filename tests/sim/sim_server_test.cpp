/*
 * Drives a simulator core running on its own thread through loopback sockets, and checks from the
 * PC's side and from the simulator's log how its units answer discovery searches and TCP
 * connections. Each test builds units with unit_at and starts a running_sim. It then sends
 * requests through pc_socket or raw sockets and reads the log's lines by prefix to see what the
 * server received and did. Replies are grouped by source address, since every unit answers from
 * its own loopback address. Log checks come after the wait for replies, which gives the server
 * time to write its lines.
 */
#include "sim/sim_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <thread>

#include "sim/discovery_module.h"
#include "sim_test_support.h"

namespace volm::sim {
namespace {

using namespace test;
using detail::get_le16;

// Builds a unit whose address, configured address, last MAC byte and serial all come from host, so
// units made from distinct hosts differ in each; host 3 gives test_address(3), a MAC ending in 3
// and serial "SN3". Its TCP ports 10001 and 10011 are reached in tests at those numbers plus
// TEST_TCP_OFFSET.
sim_unit unit_at(unsigned host, const char* name) {
  sim_unit u;
  u.name = name;
  u.address = test_address(host);
  u.configured = {u.address, 0x00FFFFFF, 0};
  u.mac = {0x02, 0, 0, 0, 0, static_cast<std::uint8_t>(host)};
  u.ident = {"KVELO5-GW", "G1", "VOLM", "SN" + std::to_string(host), 512, {}, ""};
  u.tcp_ports = {10001, 10011};
  return u;
}

// Three plain units on hosts 1 to 3, named a, b and c; several tests count on exactly three
// answers from them.
std::vector<sim_unit> three_units() { return {unit_at(1, "a"), unit_at(2, "b"), unit_at(3, "c")}; }

// Groups received datagrams by source address, keeping arrival order within each group, so a test
// can ask how many replies each unit sent; a unit that sent nothing has no entry.
std::map<std::uint32_t, std::vector<datagram>> by_source(const std::vector<datagram>& got) {
  std::map<std::uint32_t, std::vector<datagram>> m;
  for (const datagram& d : got) m[d.source].push_back(d);
  return m;
}

// A search sent to loopback reaches all units, and each must answer once: from its own address and
// the server's UDP port, with a valid reply frame whose payload equals build_unit_info's bytes for
// that unit.
TEST(SimServer, EveryUnitAnswersFromItsOwnAddress) {
  const auto units = three_units();
  running_sim sim(units);
  ASSERT_TRUE(sim.opened()) << sim.error();
  pc_socket pc;
  pc.send(request_frame(DEV_CMD_SEARCH), loopback(), sim.port());
  const auto replies = by_source(pc.collect(300));
  // Equal sizes together with the per-unit count below mean that no reply came from an address
  // outside the unit list.
  ASSERT_EQ(replies.size(), units.size());
  for (const sim_unit& u : units) {
    SCOPED_TRACE(u.name);
    ASSERT_EQ(replies.count(u.address), 1u);
    ASSERT_EQ(replies.at(u.address).size(), 1u);
    const datagram& d = replies.at(u.address)[0];
    EXPECT_EQ(d.source_port, sim.port());
    ASSERT_TRUE(frame_check(d.bytes.data(), d.bytes.size()));
    EXPECT_EQ(get_le16(d.bytes.data()), DEV_FRAME_MAGIC_REPLY);
    EXPECT_EQ(get_le16(d.bytes.data() + DEV_FRAME_OFFSET_COMMAND), DEV_CMD_SEARCH);
    std::uint8_t expected[UNIT_INFO_SIZE];
    build_unit_info(u, expected);
    // The size is checked before the payload comparison so that std::equal cannot read past the
    // end of a short datagram.
    ASSERT_EQ(d.bytes.size(), UNIT_INFO_SIZE + DEV_FRAME_OVERHEAD);
    EXPECT_TRUE(std::equal(expected, expected + UNIT_INFO_SIZE,
                           d.bytes.begin() + DEV_FRAME_OFFSET_PAYLOAD));
  }
}

// A search sent to one unit's address instead of loopback draws one reply, and the request's log
// line names that address as destination and counts one unit.
TEST(SimServer, UnicastToOneUnitIsAnsweredByThatUnitOnly) {
  running_sim sim(three_units());
  ASSERT_TRUE(sim.opened()) << sim.error();
  pc_socket pc;
  pc.send(request_frame(DEV_CMD_SEARCH), test_address(2), sim.port());
  const auto got = pc.collect(300);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].source, test_address(2));
  // The prefix "udp " picks the single line logged per received request; reply lines start with
  // "reply " instead.
  const auto lines = lines_starting(sim.log_path(), "udp ");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("-> " + ipv4_text(test_address(2))), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(" units=1 "), std::string::npos) << lines[0];
}

// A unit behind a router answers only a search sent to its own address; the
// opposite fault ignores exactly that one.
TEST(SimServer, DirectedAndBroadcastOnlyUnitsChooseWhichSearchTheyAnswer) {
  // Unit a answers only directed searches and unit b only broadcast ones; unit c has no fault and
  // serves as the control.
  auto units = three_units();
  units[0].faults = FAULT_DIRECTED_ONLY;
  units[1].faults = FAULT_BROADCAST_ONLY;
  running_sim sim(units);
  ASSERT_TRUE(sim.opened()) << sim.error();
  struct {
    const char* what;
    std::uint32_t to;
    std::vector<std::uint32_t> answering;
  } cases[] = {
      {"to everyone", loopback(), {test_address(2), test_address(3)}},
      {"to the routed unit", test_address(1), {test_address(1)}},
      {"to the broadcast-only unit", test_address(2), {}},
      {"to a plain unit", test_address(3), {test_address(3)}},
  };
  // A fresh pc_socket per case binds a new local port, so a straggling reply to one case cannot
  // land in the next case's collection.
  for (const auto& c : cases) {
    pc_socket pc;
    pc.send(request_frame(DEV_CMD_SEARCH), c.to, sim.port());
    std::vector<std::uint32_t> sources;
    for (const datagram& d : pc.collect(300)) sources.push_back(d.source);
    // The order of arrival among units is not fixed, so both lists are sorted before they are
    // compared.
    std::sort(sources.begin(), sources.end());
    std::vector<std::uint32_t> expected = c.answering;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sources, expected) << c.what;
  }
  // Each faulty unit skips exactly one of the four searches: a skips the loopback one and b skips
  // the one sent to it, and each skip leaves one noreply line.
  EXPECT_EQ(lines_starting(sim.log_path(), "noreply unit=" + ipv4_text(test_address(1))).size(), 1u);
  EXPECT_EQ(lines_starting(sim.log_path(), "noreply unit=" + ipv4_text(test_address(2))).size(), 1u);
}

// What is not a well-formed search request gets no answer, only a log line.
TEST(SimServer, OnlyWellFormedSearchRequestsAreAnswered) {
  // Flipping the low bit of the last byte breaks the sealed frame while leaving the magic, command
  // and length as sent.
  auto bad_checksum = request_frame(DEV_CMD_SEARCH);
  bad_checksum.back() ^= 1;
  auto reply_magic = request_frame(DEV_CMD_SEARCH);
  // Puts the reply magic into a request and reseals it, so only the magic is wrong; the log still
  // reports frame=bad for it.
  reply_magic[0] = 0xE1, reply_magic[1] = 0x98;
  frame_seal(reply_magic.data());
  struct request_case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    const char* log_part;
  };
  // Each case names the part of its udp log line that shows why it went unanswered: a bad frame, a
  // wrong magic, four bytes too short to hold a command (cmd=-), or a sound frame that no module
  // takes (module=none).
  const request_case cases[] = {
      {"bad checksum", bad_checksum, "frame=bad units=3 module=none"},
      {"reply magic", reply_magic, "magic=0x98E1 cmd=0x0900 len=12 frame=bad"},
      {"short", {0xcd, 0xf1, 0, 0}, "magic=0xF1CD cmd=- len=4 frame=bad"},
      {"other command", request_frame(0x0777), "cmd=0x0777 len=12 frame=ok units=3 module=none"},
  };
  running_sim sim(three_units());
  ASSERT_TRUE(sim.opened()) << sim.error();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    pc_socket pc;
    pc.send(c.bytes, loopback(), sim.port());
    // A 150 ms window in which nothing arrives is the evidence that the server stayed silent.
    EXPECT_TRUE(pc.collect(150).empty());
    const auto lines = lines_starting(sim.log_path(), "udp ");
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find(c.log_part), std::string::npos) << lines.back();
  }
  // Exactly one udp line per case and no reply line at all: each refused request is logged once
  // and is not answered.
  EXPECT_EQ(lines_starting(sim.log_path(), "udp ").size(), std::size(cases));
  EXPECT_TRUE(lines_starting(sim.log_path(), "reply ").empty());
}

// A request whose source is one of the units' own addresses is logged with units=0, and no unit
// answers it.
TEST(SimServer, RequestsFromAUnitAddressAreIgnored) {
  running_sim sim(three_units());
  ASSERT_TRUE(sim.opened()) << sim.error();
  pc_socket from_unit(test_address(1));
  // The bind to the unit's address must succeed; otherwise the request would leave from loopback
  // and the test would prove nothing.
  ASSERT_TRUE(from_unit.bound());
  from_unit.send(request_frame(DEV_CMD_SEARCH), loopback(), sim.port());
  EXPECT_TRUE(from_unit.collect(200).empty());
  const auto lines = lines_starting(sim.log_path(), "udp ");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(" units=0 "), std::string::npos) << lines[0];
}

// Four loopback searches to three units give four request lines and twelve reply lines.
TEST(SimServer, LogHasOneLinePerRequestAndPerReply) {
  running_sim sim(three_units());
  ASSERT_TRUE(sim.opened()) << sim.error();
  pc_socket pc;
  for (int i = 0; i < 4; ++i) {
    pc.send(request_frame(DEV_CMD_SEARCH), loopback(), sim.port());
    EXPECT_EQ(pc.collect(150).size(), 3u);
  }
  const auto requests = lines_starting(sim.log_path(), "udp ");
  ASSERT_EQ(requests.size(), 4u);
  // len counts the whole datagram: the request with no payload is 12 bytes, so the 204-byte reply
  // carries 204 - 12 = 192 payload bytes.
  EXPECT_NE(requests[0].find("udp 127.0.0.1:"), std::string::npos) << requests[0];
  EXPECT_NE(requests[0].find(" -> 127.0.0.1:" + std::to_string(sim.port()) +
                             " magic=0xF1CD cmd=0x0900 len=12 frame=ok units=3 module=discovery"),
            std::string::npos)
      << requests[0];
  const auto replies = lines_starting(sim.log_path(), "reply ");
  ASSERT_EQ(replies.size(), 12u);
  EXPECT_NE(replies[0].find("magic=0x98E1 cmd=0x0900 len=204 fault=none"), std::string::npos)
      << replies[0];
}

// The timing faults, seen from the PC: how many replies arrive and when.
TEST(SimServer, TimingFaultsShapeWhatArrives) {
  // earliest_ms and latest_ms bound each reply's arrival after the send; with late_ms 300 and
  // after_window_ms 600 on every unit, a late reply must land within 300 to 450 ms and an
  // after-window one within 600 to 750 ms.
  struct timing_case {
    const char* name;
    unsigned faults;
    std::size_t replies;
    long earliest_ms;
    long latest_ms;
  };
  // Silent combined with twice still sends nothing, and a bad checksum spoils the frame but not
  // its timing.
  const timing_case cases[] = {
      {"plain", 0, 1, 0, 150},
      {"twice", FAULT_TWICE, 2, 0, 150},
      {"silent", FAULT_SILENT | FAULT_TWICE, 0, 0, 0},
      {"late", FAULT_LATE, 1, 300, 450},
      {"after_window", FAULT_AFTER_WINDOW, 1, 600, 750},
      {"late twice", FAULT_LATE | FAULT_TWICE, 2, 300, 450},
      {"bad checksum late", FAULT_BAD_CHECKSUM | FAULT_LATE, 1, 300, 450},
  };
  std::vector<sim_unit> units;
  // Hosts from 10 upward give each case its own address, so replies grouped by source map back to
  // their case by index.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    sim_unit u = unit_at(static_cast<unsigned>(10 + i), cases[i].name);
    u.faults = cases[i].faults;
    u.late_ms = 300;
    u.after_window_ms = 600;
    units.push_back(u);
  }
  running_sim sim(units);
  ASSERT_TRUE(sim.opened()) << sim.error();
  pc_socket pc;
  pc.send(request_frame(DEV_CMD_SEARCH), loopback(), sim.port());
  // One send tests all cases at once, and the 900 ms window covers the latest bound of 750 ms with
  // room to spare.
  const auto got = by_source(pc.collect(900));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const timing_case& c = cases[i];
    SCOPED_TRACE(c.name);
    const auto it = got.find(units[i].address);
    // A unit that sent nothing has no map entry, which counts as zero replies.
    const std::size_t count = it == got.end() ? 0 : it->second.size();
    ASSERT_EQ(count, c.replies);
    for (std::size_t k = 0; k < count; ++k) {
      EXPECT_GE(it->second[k].at_ms, c.earliest_ms);
      EXPECT_LE(it->second[k].at_ms, c.latest_ms);
      const auto& b = it->second[k].bytes;
      // Only frames from a unit with FAULT_BAD_CHECKSUM are expected to fail frame_check.
      EXPECT_EQ(frame_check(b.data(), b.size()), (c.faults & FAULT_BAD_CHECKSUM) == 0);
    }
  }
  // The silent unit leaves the only noreply line, with its faults logged as twice+silent.
  const auto silent = lines_starting(sim.log_path(), "noreply ");
  ASSERT_EQ(silent.size(), 1u);
  EXPECT_NE(silent[0].find("name=silent cmd=0x0900 fault=twice+silent"), std::string::npos)
      << silent[0];
}

// Returns whether a TCP connect to address:port succeeds at once; the socket is closed either way,
// so a success leaves behind a connection that was accepted and then closed.
bool can_connect(std::uint32_t address, std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = address;
  sa.sin_port = htons(port);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
  ::close(fd);
  return ok;
}

// Each unit listens only on the ports in its tcp_ports: both, only 10011, or none. Connections go
// to the configured port plus TEST_TCP_OFFSET, while the log shows the configured number
// (port=10001).
TEST(SimServer, TcpPortsAcceptAsConfigured) {
  struct tcp_case {
    std::vector<std::uint16_t> ports;
    bool on_10001;
    bool on_10011;
  };
  const tcp_case cases[] = {
      {{10001, 10011}, true, true}, {{10011}, false, true}, {{}, false, false}};
  std::vector<sim_unit> units;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    units.push_back(unit_at(static_cast<unsigned>(30 + i), "t"));
    units.back().tcp_ports = cases[i].ports;
  }
  running_sim sim(units);
  ASSERT_TRUE(sim.opened()) << sim.error();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(can_connect(units[i].address, 10001 + TEST_TCP_OFFSET), cases[i].on_10001);
    EXPECT_EQ(can_connect(units[i].address, 10011 + TEST_TCP_OFFSET), cases[i].on_10011);
  }
  // Give the loop a moment to notice the connections that came and went.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto accepts = lines_starting(sim.log_path(), "tcp-accept ");
  // Successful connects across the three cases number two, one and none, which makes three accept
  // lines.
  ASSERT_EQ(accepts.size(), 3u);
  EXPECT_NE(accepts[0].find("tcp-accept " + ipv4_text(units[0].address) + ":" +
                            std::to_string(10001 + TEST_TCP_OFFSET) + " from 127.0.0.1:"),
            std::string::npos)
      << accepts[0];
  EXPECT_NE(accepts[0].find(" port=10001 module=none"), std::string::npos) << accepts[0];
}

// With tcp_idle_ms at 200, a connection whose only data is one ping is closed by the unit: recv
// returns 0 after at least 150 ms, and the log shows one data line and one close with reason=idle.
TEST(SimServer, IdleConnectionIsClosedByTheUnit) {
  sim_server_options options;
  options.tcp_idle_ms = 200;
  running_sim sim({unit_at(40, "idle")}, options);
  ASSERT_TRUE(sim.opened()) << sim.error();
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = test_address(40);
  sa.sin_port = htons(10001 + TEST_TCP_OFFSET);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(::send(fd, "ping", 4, MSG_NOSIGNAL), 4);
  pollfd p{fd, POLLIN, 0};
  // Waits up to 2000 ms; the socket becoming readable with zero bytes to read means the unit ended
  // the connection.
  ASSERT_EQ(::poll(&p, 1, 2000), 1);
  char byte;
  EXPECT_EQ(::recv(fd, &byte, 1, 0), 0);  // orderly close, no data
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(150));
  ::close(fd);
  EXPECT_EQ(lines_starting(sim.log_path(), "tcp-data ").size(), 1u);
  const auto closes = lines_starting(sim.log_path(), "tcp-close ");
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_NE(closes[0].find("reason=idle"), std::string::npos) << closes[0];
}

// A second simulator with the same unit cannot listen on that unit's address; open fails, and the
// failure comes back through error() as a message naming the address.
TEST(SimServer, BusyListenAddressIsReportedNotFatal) {
  const std::vector<sim_unit> units = {unit_at(50, "x")};
  running_sim first(units);
  ASSERT_TRUE(first.opened()) << first.error();
  running_sim second(units);
  EXPECT_FALSE(second.opened());
  EXPECT_NE(second.error().find("cannot listen on " + ipv4_text(test_address(50))),
            std::string::npos)
      << second.error();
}

// stop() asks the loop to end and joins its thread; it must return within 500 ms, log one stop
// line, and leave the unit's TCP port no longer accepting.
TEST(SimServer, StopEndsTheLoopPromptly) {
  running_sim sim(three_units());
  ASSERT_TRUE(sim.opened()) << sim.error();
  const auto start = std::chrono::steady_clock::now();
  sim.stop();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  EXPECT_EQ(lines_starting(sim.log_path(), "stop").size(), 1u);
  EXPECT_FALSE(can_connect(test_address(1), 10001 + TEST_TCP_OFFSET));
}

}  // namespace
}  // namespace volm::sim
