// The serial settings over UDP: what each kind of unit answers
// GET_SERIAL and SET_SERIAL, what it stores and logs, and that only a
// unicast to the unit is answered.
#include "sim/serial_udp_module.h"

#include <gtest/gtest.h>

#include "command_port_support.h"
#include "http_support.h"

namespace volm::sim {
namespace {

using namespace test;
using detail::get_le16;

// The tail bytes every serial_unit is given. A GET answer carries them after the 4-byte record,
// and a SET request that repeats them logs tail-match=yes.
const std::vector<std::uint8_t> TAIL = {0x5A, 0xA5, 0x10, 0x20, 0x30, 0x40, 0xC3, 0x3C};

// TCP is cut to port 80 and the serial record starts as {0,7,0,0}. Each test expects get_block on
// 0xE812 to return "00070000" until a SET is stored.
sim_unit serial_unit(unsigned host, const std::string& name) {
  sim_unit u = family_unit(host, name, tcp_protocol::none);
  u.tcp_ports = {80};
  u.serial = {0, 7, 0, 0};
  std::copy(TAIL.begin(), TAIL.end(), u.serial_tail.begin());
  return u;
}

// a is taken by value, so the caller's vector is left alone; the result is a followed by b.
std::vector<std::uint8_t> concat(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Fields other than arrived are meaningful only when arrived is true; payload is the bytes between
// the payload offset and the final four bytes of the frame.
struct udp_answer {
  bool arrived = false;
  std::uint32_t source = 0;
  std::uint16_t command = 0;
  std::vector<std::uint8_t> payload;
};

// One request and what comes back within the window (at most one answer).
udp_answer ask(const running_sim& sim, std::uint32_t to, std::uint16_t command,
               const std::vector<std::uint8_t>& payload = {}, long window_ms = 80) {
  pc_socket pc;
  pc.send(request_frame(command, payload), to, sim.port());
  const auto got = pc.collect(window_ms);
  udp_answer a;
  // A second answer fails the expectation, but the first one is still decoded and returned.
  EXPECT_LE(got.size(), 1u);
  if (got.empty()) return a;
  const auto& b = got[0].bytes;
  EXPECT_TRUE(frame_check(b.data(), b.size()));
  EXPECT_EQ(get_le16(b.data()), DEV_FRAME_MAGIC_REPLY);
  a.arrived = true;
  a.source = got[0].source;
  a.command = get_le16(b.data() + DEV_FRAME_OFFSET_COMMAND);
  // The final four bytes of the frame are left out of the payload.
  a.payload.assign(b.begin() + DEV_FRAME_OFFSET_PAYLOAD, b.end() - 4);
  return a;
}

TEST(SerialUdp, GetAnswersTheRecordAndTheUnitsOwnBytes) {
  sim_unit plain = serial_unit(40, "plain");
  sim_unit long_answer = serial_unit(41, "long");
  long_answer.faults = FAULT_SERIAL_ANSWER_16;
  sim_unit short_answer = serial_unit(42, "short");
  short_answer.faults = FAULT_SERIAL_ANSWER_4;
  sim_unit deaf = serial_unit(43, "deaf");
  deaf.ignore_udp = true;
  running_sim sim({plain, long_answer, short_answer, deaf});
  ASSERT_TRUE(sim.opened()) << sim.error();
  const std::vector<std::uint8_t> record = {0, 7, 0, 0};
  struct get_case {
    const sim_unit& unit;
    bool answers;
    std::vector<std::uint8_t> payload;
    const char* log_part;
  };
  // Expected GET payloads: record plus tail (12 bytes); the 16-byte fault appends four zero bytes;
  // the 4-byte fault sends the record alone and logs tail=-. The deaf unit answers nothing but
  // still logs a serial line with reason=ignore_udp.
  const get_case cases[] = {
      {plain, true, concat(record, TAIL),
       "answer-len=12 record=00070000 tail=5AA510203040C33C fault=none"},
      {long_answer, true, concat(concat(record, TAIL), {0, 0, 0, 0}),
       "answer-len=16 record=00070000 tail=5AA510203040C33C fault=serial_answer_16"},
      {short_answer, true, record, "answer-len=4 record=00070000 tail=- fault=serial_answer_4"},
      {deaf, false, {}, "answer-cmd=- answer-len=0 record=- tail=- fault=none reason=ignore_udp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.unit.name);
    const udp_answer a = ask(sim, c.unit.address, DEV_CMD_GET_SERIAL);
    ASSERT_EQ(a.arrived, c.answers);
    if (c.answers) {
      EXPECT_EQ(a.source, c.unit.address);
      EXPECT_EQ(a.command, DEV_CMD_GET_SERIAL);
      EXPECT_EQ(a.payload, c.payload);
    }
    // The space after the name keeps "unit=plain" from also matching a longer name that starts the
    // same way.
    EXPECT_TRUE(has_line(sim.log_path(), "serial ",
                         {"unit=" + c.unit.name + " ", "cmd=0x0912", c.log_part}));
  }
  // The unit that ignores UDP is still read over HTTP.
  EXPECT_EQ(get_block(deaf.address, 0xE812), "00070000");
}

// A SET with a 12-byte payload is answered under the same command with an empty payload.
// Afterwards the new record shows both in a GET and in the HTTP block.
TEST(SerialUdp, SetStoresTheRecordAndReportsTheTailItGot) {
  sim_unit unit = serial_unit(44, "setter");
  sim_unit deaf = serial_unit(45, "deaf");
  deaf.ignore_udp = true;
  running_sim sim({unit, deaf});
  ASSERT_TRUE(sim.opened()) << sim.error();
  const std::uint32_t at = unit.address;

  udp_answer a = ask(sim, at, DEV_CMD_SET_SERIAL, concat({0, 9, 0x11, 0}, TAIL));
  ASSERT_TRUE(a.arrived);
  EXPECT_EQ(a.command, DEV_CMD_SET_SERIAL);
  EXPECT_TRUE(a.payload.empty());
  EXPECT_EQ(ask(sim, at, DEV_CMD_GET_SERIAL).payload, concat({0, 9, 0x11, 0}, TAIL));
  EXPECT_EQ(get_block(at, 0xE812), "00091100");
  EXPECT_TRUE(has_line(sim.log_path(), "serial ",
                       {"unit=setter", "cmd=0x0913", "len=12", "answer-cmd=0x0913",
                        "record=00091100", "tail=5AA510203040C33C", "tail-match=yes"}));
  EXPECT_TRUE(
      has_line(sim.log_path(), "serial-record ", {"unit=setter", "via=udp", "record=00091100"}));

  // A changed tail is stored all the same, but the log shows the mismatch.
  a = ask(sim, at, DEV_CMD_SET_SERIAL, concat({0, 8, 0, 0}, std::vector<std::uint8_t>(8, 0)));
  EXPECT_EQ(a.command, DEV_CMD_SET_SERIAL);
  EXPECT_EQ(get_block(at, 0xE812), "00080000");
  EXPECT_TRUE(
      has_line(sim.log_path(), "serial ",
               {"unit=setter", "record=00080000", "tail=0000000000000000", "tail-match=no"}));

  // Another size is refused and nothing is stored.
  a = ask(sim, at, DEV_CMD_SET_SERIAL, {0, 10, 0, 0, 1, 2, 3, 4});
  ASSERT_TRUE(a.arrived);
  EXPECT_EQ(a.command, DEV_STATUS_INVALID_PARAMETER);
  EXPECT_EQ(get_block(at, 0xE812), "00080000");
  EXPECT_TRUE(has_line(sim.log_path(), "serial ", {"unit=setter", "len=8", "reason=size"}));

  // ignore_udp: nothing answered, nothing stored.
  EXPECT_FALSE(ask(sim, deaf.address, DEV_CMD_SET_SERIAL, concat({0, 9, 0, 0}, TAIL)).arrived);
  EXPECT_EQ(get_block(deaf.address, 0xE812), "00070000");
}

// A SET sent to loopback reaches both units; each logs not-unicast, neither answers, and neither
// stores the record 0,3,0,0.
TEST(SerialUdp, OnlyAUnicastToTheUnitIsAnswered) {
  const sim_unit a = serial_unit(46, "a"), b = serial_unit(47, "b");
  running_sim sim({a, b});
  ASSERT_TRUE(sim.opened()) << sim.error();
  pc_socket pc;
  pc.send(request_frame(DEV_CMD_SET_SERIAL, concat({0, 3, 0, 0}, TAIL)), loopback(), sim.port());
  EXPECT_TRUE(pc.collect(80).empty());
  // The log is checked only once both serial lines have appeared.
  EXPECT_EQ(wait_for_lines(sim.log_path(), "serial ", 2).size(), 2u);
  EXPECT_TRUE(has_line(sim.log_path(), "serial ", {"unit=a", "reason=not-unicast"}));
  EXPECT_TRUE(has_line(sim.log_path(), "serial ", {"unit=b", "reason=not-unicast"}));
  EXPECT_EQ(get_block(a.address, 0xE812), "00070000");
  EXPECT_EQ(get_block(b.address, 0xE812), "00070000");
  // The unicast to b is b's alone.
  EXPECT_EQ(ask(sim, b.address, DEV_CMD_GET_SERIAL).source, b.address);
}

// The busy fault answers both GET and SET with DEV_STATUS_BUSY in the command field (logged as
// answer-cmd=0x8001) and an empty payload, and the SET is not stored. Host 46 repeats an earlier
// test's host, but each test runs its own simulator.
TEST(SerialUdp, BusyUnitAnswersWithAStatusAndStoresNothing) {
  sim_unit busy = serial_unit(46, "busy");
  busy.faults = FAULT_SERIAL_STATUS_BUSY;
  running_sim sim({busy});
  ASSERT_TRUE(sim.opened()) << sim.error();
  udp_answer a = ask(sim, busy.address, DEV_CMD_GET_SERIAL);
  ASSERT_TRUE(a.arrived);
  EXPECT_EQ(a.command, DEV_STATUS_BUSY);
  EXPECT_TRUE(a.payload.empty());
  a = ask(sim, busy.address, DEV_CMD_SET_SERIAL, concat({0, 9, 0, 0}, TAIL));
  ASSERT_TRUE(a.arrived);
  EXPECT_EQ(a.command, DEV_STATUS_BUSY);
  EXPECT_EQ(get_block(busy.address, 0xE812), "00070000");
  EXPECT_TRUE(
      has_line(sim.log_path(), "serial ",
               {"unit=busy", "cmd=0x0913", "answer-cmd=0x8001", "fault=serial_status_busy"}));
}

}  // namespace
}  // namespace volm::sim
