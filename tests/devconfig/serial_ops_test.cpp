// Serial settings over each channel against fake units on 127.0.0.1, and
// the family paths of reading and writing them.
#include "devconfig/serial_ops.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "devconfig_test_support.h"
#include "platform/result_codes.h"
#include "unit_fakes.h"

namespace volm {
namespace {

using test::bytes;
using test::concat;
using test::dev_frame_bytes;
using test::hex_upper;
using test::fakes::http_bytes;
using test::fakes::http_ok;
using test::fakes::http_request;
using test::fakes::http_unit;
using test::fakes::http_word;
using test::fakes::request_lines;
using test::fakes::udp_unit;
using test::fakes::unit_reply;

// Command words the fake UDP unit sees and tells apart; any other command gets the set answer.
constexpr std::uint16_t get_serial = 0x0912;
constexpr std::uint16_t set_serial = 0x0913;
// Short, so that a silent unit costs little, yet long enough for a fake
// unit on a loaded machine to answer (dev_transact polls every 100 ms).
constexpr int quick_timeout_ms = 400;

// Eight bytes after the four-byte record in a full answer; a write must send them back unchanged.
const bytes unit_tail = {0xA1, 0xA2, 0xA3, 0xA4, 0xB1, 0xB2, 0xB3, 0xB4};
// An empty answer makes the fake unit send nothing.
const bytes silence;

// The four fields in record order, so records compare as bytes.
bytes record_bytes(const serial_settings& s) {
  return {s.marker, s.baud_index, s.line_format, s.zero};
}

// Hex text makes a mismatch readable in the test output.
std::string text(const serial_settings& s) { return hex_upper(record_bytes(s)); }

// The login body: "user" and "5829", each NUL-padded to 16 bytes.
std::string login_body() {
  // 32 bytes print as 64 hex digits, the same length as logout_body.
  bytes body(32, 0);
  std::memcpy(body.data(), "user", 4);
  std::memcpy(body.data() + 16, "5829", 4);
  return hex_upper(body);
}
// 64 '0' characters: 32 zero bytes in hex.
const std::string logout_body(64, '0');

// A UDP unit answering GET_SERIAL with get_answer and SET_SERIAL with
// set_answer (raw datagrams; empty = silent).
udp_unit serial_unit(const bytes& get_answer, const bytes& set_answer) {
  // Any command other than get_serial, in practice the set command, gets set_answer.
  return udp_unit([get_answer, set_answer](const test::fakes::datagram& d, std::size_t) {
    return d.command == get_serial ? get_answer : set_answer;
  });
}

// --- serial_get_udp ------------------------------------------------------------

struct get_udp_case {
  const char* name;
  bytes answer;
  int result;
  serial_settings record;  // after the call; starts as {9, 9, 9, 9}
};

TEST(SerialGetUdp, ReadsTheFirstFourBytesOfTheAnswer) {
  // The record starts with these values so the test can see whether the call wrote into it.
  const serial_settings untouched{9, 9, 9, 9};
  // Twelve bytes (record plus tail) and a bare 4-byte record are both read, from their first four
  // bytes; 16 bytes are refused as an overflow. The status answers are expected to map to
  // RC_ACCESS_DENIED and RC_BUSY.
  const get_udp_case cases[] = {
      {"TwelveBytes",
       unit_reply(get_serial, concat({{0, 5, 0x11, 0}, unit_tail})),
       RC_SUCCESS,
       {0, 5, 0x11, 0}},
      {"OnlyTheRecord", unit_reply(get_serial, {1, 9, 0x06, 0}), RC_SUCCESS, {1, 9, 0x06, 0}},
      {"SixteenBytesOverflow", unit_reply(get_serial, bytes(16, 0x33)), RC_BUFFER_OVERFLOW,
       untouched},
      {"AccessDeniedStatus", unit_reply(0x8007, {}), RC_ACCESS_DENIED, untouched},
      {"BusyStatus", unit_reply(0x8001, {}), RC_BUSY, untouched},
      {"Silent", silence, RC_TIMEOUT, untouched},
  };
  for (const get_udp_case& c : cases) {
    SCOPED_TRACE(c.name);
    udp_unit unit = serial_unit(c.answer, silence);
    serial_settings rec = untouched;
    EXPECT_EQ(c.result, serial_get_udp("127.0.0.1", &rec, unit.port(), quick_timeout_ms));
    EXPECT_EQ(text(c.record), text(rec));
    // One request, never repeated, whatever the answer.
    const auto got = unit.received();
    // One datagram in every case, even the silent one: a timeout is never followed by a second
    // try.
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(get_serial, got[0].command);
    EXPECT_TRUE(got[0].payload.empty());
  }
}

// --- serial_set_udp ------------------------------------------------------------

struct set_udp_case {
  const char* name;
  bytes get_answer;
  bytes set_answer;
  int result;
  std::vector<std::uint16_t> commands;  // what the unit received, in order
  bytes set_payload;                    // of the SET_SERIAL request, when sent
};

TEST(SerialSetUdp, SendsBackTheUnitsBytesWithOnlyTheRecordReplaced) {
  // Unlike the record the unit holds, this record has a different rate byte and format byte, so
  // the payload shows what was replaced.
  const serial_settings rec{0, 3, 0x15, 0};
  const bytes done = unit_reply(set_serial, {});
  // A 4-byte read answer still gives a 12-byte write payload, with the tail filled by eight zeros.
  // A failed read (busy, overflow, silence) stops before any write, so only one command arrives.
  const set_udp_case cases[] = {
      {"UnitBytesPreserved",
       unit_reply(get_serial, concat({{0, 7, 0, 0}, unit_tail})),
       done,
       RC_SUCCESS,
       {get_serial, set_serial},
       concat({record_bytes(rec), unit_tail})},
      {"ShortAnswerPaddedWithZeros",
       unit_reply(get_serial, {0, 7, 0, 0}),
       done,
       RC_SUCCESS,
       {get_serial, set_serial},
       concat({record_bytes(rec), bytes(8, 0)})},
      {"WriteRefusedNotRetried",
       unit_reply(get_serial, concat({{0, 7, 0, 0}, unit_tail})),
       unit_reply(0x8006, {}),
       RC_INVALID_OPERATION,
       {get_serial, set_serial},
       concat({record_bytes(rec), unit_tail})},
      {"WriteUnanswered",
       unit_reply(get_serial, concat({{0, 7, 0, 0}, unit_tail})),
       silence,
       RC_TIMEOUT,
       {get_serial, set_serial},
       concat({record_bytes(rec), unit_tail})},
      {"ReadBusyWritesNothing", unit_reply(0x8001, {}), done, RC_BUSY, {get_serial}, {}},
      {"ReadOverflowWritesNothing",
       unit_reply(get_serial, bytes(16, 0)),
       done,
       RC_BUFFER_OVERFLOW,
       {get_serial},
       {}},
      {"ReadUnansweredWritesNothing", silence, done, RC_TIMEOUT, {get_serial}, {}},
  };
  for (const set_udp_case& c : cases) {
    SCOPED_TRACE(c.name);
    udp_unit unit = serial_unit(c.get_answer, c.set_answer);
    EXPECT_EQ(c.result, serial_set_udp("127.0.0.1", &rec, unit.port(), quick_timeout_ms));
    const auto got = unit.received();
    std::vector<std::uint16_t> commands;
    // Commands in the order they arrived, so a write before a read would fail.
    for (const auto& d : got) commands.push_back(d.command);
    EXPECT_EQ(c.commands, commands);
    // A payload is compared only when the write datagram went out.
    if (got.size() == 2) {
      EXPECT_EQ(hex_upper(c.set_payload), hex_upper(got[1].payload));
    }
  }
}

// For each of the four functions, a null host or record gives RC_INVALID_HANDLE.
TEST(SerialOps, NullArgumentsAreInvalidHandles) {
  serial_settings rec{};
  EXPECT_EQ(RC_INVALID_HANDLE, serial_get_udp(nullptr, &rec));
  EXPECT_EQ(RC_INVALID_HANDLE, serial_get_udp("127.0.0.1", nullptr));
  EXPECT_EQ(RC_INVALID_HANDLE, serial_set_udp(nullptr, &rec));
  EXPECT_EQ(RC_INVALID_HANDLE, serial_set_udp("127.0.0.1", nullptr));
  EXPECT_EQ(RC_INVALID_HANDLE, serial_get_http(nullptr, &rec));
  EXPECT_EQ(RC_INVALID_HANDLE, serial_get_http(u"127.0.0.1", nullptr));
  EXPECT_EQ(RC_INVALID_HANDLE, serial_set_http(nullptr, &rec));
  EXPECT_EQ(RC_INVALID_HANDLE, serial_set_http(u"127.0.0.1", nullptr));
}

// --- HTTP ------------------------------------------------------------------------

TEST(SerialGetHttp, ReadsBlockE812WithoutLogin) {
  // The read result and the record each case expects.
  struct get_http_case {
    const char* name;
    std::string response;
    int result;
    serial_settings record;
  } const cases[] = {
      {"Record", http_bytes({0, 4, 0x05, 0}), RC_SUCCESS, {0, 4, 0x05, 0}},
      // Fewer bytes than the record are a cut-off answer: nothing is taken.
      {"ThreeBytes", http_bytes({2, 8, 0x01}), RC_INVALID_DATA, {9, 9, 9, 9}},
      {"FiveBytes", http_bytes({2, 8, 0x01, 0, 7}), RC_SUCCESS, {2, 8, 0x01, 0}},
      {"AccessDeniedStatus", http_ok("0780"), RC_ACCESS_DENIED, {9, 9, 9, 9}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    http_unit web([&](const http_request&, std::size_t) { return c.response; });
    // A failed read must leave these values in place.
    serial_settings rec{9, 9, 9, 9};
    EXPECT_EQ(c.result, serial_get_http(u"127.0.0.1", &rec, web.port()));
    EXPECT_EQ(text(c.record), text(rec));
    // Exactly one GET, with no login before it.
    EXPECT_EQ(std::vector<std::string>{"GET E812"}, request_lines(web.requests()));
  }
}

TEST(SerialSetHttp, LogsInPostsAndLogsOut) {
  struct set_http_case {
    const char* name;
    std::string login_answer;
    std::string post_answer;
    int result;
    std::vector<std::string> requests;
  } const cases[] = {
      {"Written",
       http_word(0xE8A1),
       http_word(0xE813),
       RC_SUCCESS,
       {"POST E8A1", "POST E813", "POST E8A1"}},
      // Bad credentials come back as "invalid parameter" and read as denied.
      {"LoginRefused", http_word(0x8003), http_word(0xE813), RC_ACCESS_DENIED, {"POST E8A1"}},
      // A failed post leaves the session open: no logout.
      {"PostRefused",
       http_word(0xE8A1),
       http_word(0x8006),
       RC_INVALID_OPERATION,
       {"POST E8A1", "POST E813"}},
  };
  const serial_settings rec{0, 10, 0x12, 0};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    http_unit web([&](const http_request& r, std::size_t index) {
      // The first request gets the case's login answer, and any later E8A1 request echoes its own
      // block word.
      if (r.block == 0xE813) return c.post_answer;
      return index == 0 ? c.login_answer : http_word(0xE8A1);
    });
    EXPECT_EQ(c.result, serial_set_http(u"127.0.0.1", &rec, web.port()));
    const auto got = web.requests();
    EXPECT_EQ(c.requests, request_lines(got));
    ASSERT_GE(got.size(), 1u);
    // Every case starts with the login body, whatever happens next.
    EXPECT_EQ(login_body(), got[0].body);
    if (got.size() >= 2) {
      // Record {0, 10, 0x12, 0} in hex: 00, 0A, 12, 00.
      EXPECT_EQ("000A1200", got[1].body);
    }
    if (got.size() == 3) {
      // The third request, the logout, carries 32 zero bytes.
      EXPECT_EQ(logout_body, got[2].body);
    }
  }
}

// --- Family paths ----------------------------------------------------------------

struct identity {
  // Defaults name a unit that matches no family.
  const char* device_name = "GENERIC";
  const char* sdata = "";
  unsigned firmware = 0;
};

// Builds the raw unit-info payload a unit would answer, then parses it as the program does, so
// paths are chosen from real field offsets.
device_record unit_record(const identity& id, const bytes& serial = {0, 7, 0, 0}) {
  std::uint8_t payload[UNIT_INFO_SIZE] = {};
  std::uint8_t* ident = payload + unit_info_offset::ident;
  // The device name is cut at DEVICE_NAME_WIDTH.
  std::memcpy(ident + dev_info_offset::device_name, id.device_name,
              std::min<std::size_t>(std::strlen(id.device_name), DEVICE_NAME_WIDTH));
  std::memcpy(ident + dev_info_offset::sdata, id.sdata, std::strlen(id.sdata));
  // Firmware is stored low byte first: 600 is 0x0258 and becomes 0x58, 0x02.
  ident[dev_info_offset::firmware] = static_cast<std::uint8_t>(id.firmware);
  ident[dev_info_offset::firmware + 1] = static_cast<std::uint8_t>(id.firmware >> 8);
  std::memcpy(payload + unit_info_offset::serial, serial.data(), serial.size());
  device_record rec{};
  device_record_from_reply(&rec, payload, "127.0.0.1", "127.0.0.1");
  return rec;
}

TEST(SerialPath, FamiliesInTheShellsOrder) {
  struct path_case {
    const char* name;
    identity id;
    serial_path path;
    // The expected path and whether it allows the serial setting to be changed.
    bool changeable;
  } const cases[] = {
      {"Motu7", {"MOTU7-X", ""}, serial_path::dip_two_rate, false},
      {"Motu7WithOzuTagStaysTwoRate", {"MOTU7", "OZU"}, serial_path::dip_two_rate, false},
      {"OzuTag", {"ANY", "OZU"}, serial_path::dip_four_rate, false},
      {"OzuTagOnMota7IsFourRate", {"MOTA7", "OZU"}, serial_path::dip_four_rate, false},
      {"OzuTagFollowedByLetterIsNoTag", {"ANY", "OZUX"}, serial_path::generic, true},
      {"Mota7", {"MOTA7-200", ""}, serial_path::mota7, true},
      {"Plx4WithIp", {"PLX4100", "", 600}, serial_path::plx4_fixed, false},
      {"Plx4TooOldForIpIsGeneric", {"PLX4100", "", 599}, serial_path::generic, true},
      {"Other", {"VQK6310", ""}, serial_path::generic, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const device_record rec = unit_record(c.id);
    // Paths compare by name, so a mismatch prints readable names.
    EXPECT_STREQ(serial_path_name(c.path), serial_path_name(choose_serial_path(&rec.info.ident)));
    EXPECT_EQ(c.changeable, serial_path_changeable(c.path));
  }
  // A null identity gives the generic path.
  EXPECT_EQ(serial_path::generic, choose_serial_path(nullptr));
}

// A generic unit: UDP first, HTTP only when UDP is silent.
struct generic_read_case {
  const char* name;
  bytes udp_answer;
  std::string http_answer;
  int result;
  serial_settings record;
  bool via_http;
  std::vector<std::string> http_requests;
};

TEST(SerialReadForUnit, GenericUnitFallsBackToHttpOnSilenceOnly) {
  // Successful reads expect byte 0 as 0 whatever the unit sent: {2, 4, 1, 0} comes back as {0, 4,
  // 1, 0}. A status or overflow over UDP is final and never reaches HTTP; only silence falls back.
  // Every failure leaves SERIAL_PRESET in the record.
  const generic_read_case cases[] = {
      {"Udp",
       unit_reply(get_serial, concat({{2, 4, 0x01, 0}, unit_tail})),
       "",
       RC_SUCCESS,
       {0, 4, 0x01, 0},
       false,
       {}},
      {"SilentUdpReadOverHttp",
       silence,
       http_bytes({1, 5, 0x10, 0}),
       RC_SUCCESS,
       {0, 5, 0x10, 0},
       true,
       {"GET E812"}},
      {"SilentUdpAndFailedHttpKeepPreset",
       silence,
       http_ok("0180"),
       RC_BUSY,
       SERIAL_PRESET,
       true,
       {"GET E812"}},
      {"UdpStatusIsFinal",
       unit_reply(0x8002, {}),
       http_bytes({0, 1, 0, 0}),
       RC_INVALID_DATA,
       SERIAL_PRESET,
       false,
       {}},
      {"UdpOverflowIsFinal",
       unit_reply(get_serial, bytes(16, 0)),
       http_bytes({0, 1, 0, 0}),
       RC_BUFFER_OVERFLOW,
       SERIAL_PRESET,
       false,
       {}},
  };
  const device_record rec = unit_record({});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    udp_unit unit = serial_unit(c.udp_answer, silence);
    http_unit web([&](const http_request&, std::size_t) { return c.http_answer; });
    serial_channels channels;
    channels.udp_port = unit.port();
    channels.http_port = web.port();
    // Only the UDP wait is shortened; the HTTP read keeps its default.
    channels.udp_timeout_ms = quick_timeout_ms;
    serial_read_result out;
    EXPECT_EQ(c.result, serial_read_for_unit(rec, &out, channels));
    // The returned code and the one in out must agree.
    EXPECT_EQ(c.result, out.result);
    EXPECT_EQ(serial_path::generic, out.path);
    EXPECT_EQ(text(c.record), text(out.record));
    EXPECT_EQ(c.via_http, out.via_http);
    EXPECT_EQ(c.http_requests, request_lines(web.requests()));
  }
}

// The text-dialogue and framed families over a scripted TCP unit.
struct family_read_case {
  const char* name;
  identity id;
  std::vector<test::peer_step> script;
  bytes expected_request;
  serial_path path;
  int result;
  serial_settings record;
};

// Sent before each framed request; the fake answers it with 64 bytes.
const bytes dev_probe = dev_frame_bytes(0xF1CD, 0x0000, {});
const bytes dev_probe_answer = dev_frame_bytes(0x98E1, 0x0000, bytes(64, 0x5A));

std::vector<family_read_case> family_read_cases() {
  // Every byte the peer receives is checked, so a command sent too many or too few times fails the
  // case.
  const bytes dialogue = test::text_bytes("#DTr\n#BSr\n");
  // The expected records pair each reply with a rate: "BSr3" gives {1, 9, 0, 0}, "BSr0" gives {1,
  // 6, 0, 0} and the frame {3, 0, 0, 0} gives {2, 10, 0, 0}. A unit answering "HELLO" gets no
  // second command and yields RC_FILE_INVALID with {1, 7, 0, 0}.
  return {
      {"Motu7TwoRate",
       {"MOTU7"},
       {{5, test::text_bytes("DTr\n")}, {5, test::text_bytes("BSr3\n")}},
       dialogue,
       serial_path::dip_two_rate,
       RC_SUCCESS,
       {1, 9, 0, 0}},
      {"OzuFourRate",
       {"ANY", "OZU"},
       {{5, test::text_bytes("DTr\n")}, {5, test::text_bytes("BSr0\n")}},
       dialogue,
       serial_path::dip_four_rate,
       RC_SUCCESS,
       {1, 6, 0, 0}},
      // The unit does not speak the dialogue: the preset rate is shown.
      {"OzuNotSpeakingShowsPreset",
       {"ANY", "OZU"},
       {{5, test::text_bytes("HELLO\n")}},
       test::text_bytes("#DTr\n"),
       serial_path::dip_four_rate,
       RC_FILE_INVALID,
       {1, 7, 0, 0}},
      {"Mota7",
       {"MOTA7"},
       {{12, dev_probe_answer}, {12, dev_frame_bytes(0x98E1, 0x0024, {3, 0, 0, 0})}},
       concat({dev_probe, dev_frame_bytes(0xF1CD, 0x0024, {})}),
       serial_path::mota7,
       RC_SUCCESS,
       {2, 10, 0, 0}},
  };
}

TEST(SerialReadForUnit, FamiliesReadOverTheirOwnChannel) {
  for (const family_read_case& c : family_read_cases()) {
    SCOPED_TRACE(c.name);
    test::scripted_peer peer(c.script);
    serial_channels channels;
    // Only the command channel is set; the UDP and HTTP ports keep their defaults.
    channels.command_port = peer.port();
    serial_read_result out;
    EXPECT_EQ(c.result, serial_read_for_unit(unit_record(c.id), &out, channels));
    EXPECT_EQ(serial_path_name(c.path), std::string(serial_path_name(out.path)));
    EXPECT_EQ(text(c.record), text(out.record));
    // None of these families reads over HTTP.
    EXPECT_FALSE(out.via_http);
    // finish returns every byte the peer received.
    EXPECT_EQ(hex_upper(c.expected_request), hex_upper(peer.finish()));
  }
}

TEST(SerialReadForUnit, Plx4PumpIsNotAsked) {
  // Every channel points at a fake that would record a request.
  udp_unit unit = serial_unit(unit_reply(get_serial, {0, 1, 0, 0}), silence);
  http_unit web([](const http_request& r, std::size_t) { return http_word(r.block); });
  // A one-step script, so the peer accepts a connection and records any request.
  test::scripted_peer peer(std::vector<test::peer_step>{{1, {}}});
  serial_channels channels;
  channels.udp_port = unit.port();
  channels.http_port = web.port();
  channels.command_port = peer.port();
  serial_read_result out;
  // Firmware 637 is at least 600, so the PLX4 path applies and the preset is returned without
  // asking the unit.
  EXPECT_EQ(RC_SUCCESS, serial_read_for_unit(unit_record({"PLX4100", "", 637}), &out, channels));
  EXPECT_EQ(serial_path::plx4_fixed, out.path);
  EXPECT_EQ(text(SERIAL_PRESET), text(out.record));
  // Neither the UDP unit nor the web server saw a request.
  EXPECT_TRUE(unit.received().empty());
  EXPECT_TRUE(web.requests().empty());
  // A null result pointer gives RC_INVALID_HANDLE.
  EXPECT_EQ(RC_INVALID_HANDLE, serial_read_for_unit(unit_record({}), nullptr, channels));
}

// A generic unit's write: UDP, then HTTP only when UDP is silent.
struct generic_write_case {
  const char* name;
  bytes get_answer;
  bytes set_answer;
  int result;
  bool via_http;
  std::vector<std::string> http_requests;
};

TEST(SerialWriteForUnit, GenericUnitFallsBackToHttpOnSilenceOnly) {
  const bytes current = unit_reply(get_serial, concat({{0, 7, 0, 0}, unit_tail}));
  const bytes done = unit_reply(set_serial, {});
  // Silence on either the read or the write falls back to the whole HTTP sequence of login, post
  // and logout. A status answer to either is final, with no HTTP at all.
  const generic_write_case cases[] = {
      {"Udp", current, done, RC_SUCCESS, false, {}},
      {"SilentUdpWrittenOverHttp",
       silence,
       done,
       RC_SUCCESS,
       true,
       {"POST E8A1", "POST E813", "POST E8A1"}},
      {"SilentWriteAlsoFallsBack",
       current,
       silence,
       RC_SUCCESS,
       true,
       {"POST E8A1", "POST E813", "POST E8A1"}},
      {"ReadStatusIsFinal", unit_reply(0x8004, {}), done, RC_INVALID_LEVEL, false, {}},
      {"WriteStatusIsFinal", current, unit_reply(0x8005, {}), RC_IO_PENDING, false, {}},
  };
  const device_record rec = unit_record({});
  // The dialog's marker is never sent: the unit gets 0 in byte 0.
  const serial_settings chosen{2, 8, 0x05, 0};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    udp_unit unit = serial_unit(c.get_answer, c.set_answer);
    // Echoing each block word makes login, post and logout all succeed.
    http_unit web([](const http_request& r, std::size_t) { return http_word(r.block); });
    serial_channels channels;
    channels.udp_port = unit.port();
    channels.http_port = web.port();
    channels.udp_timeout_ms = quick_timeout_ms;
    // Starts as the opposite of the expected value, so the check proves the call wrote it.
    bool via_http = !c.via_http;
    EXPECT_EQ(c.result, serial_write_for_unit(rec, &chosen, channels, &via_http));
    EXPECT_EQ(c.via_http, via_http);
    const auto requests = web.requests();
    EXPECT_EQ(c.http_requests, request_lines(requests));
    if (requests.size() >= 2) {
      // The second request is the record POST: rate byte 08 and format byte 05.
      EXPECT_EQ("00080500", requests[1].body);
    }
    const auto datagrams = unit.received();
    if (datagrams.size() == 2) {
      // The written datagram is the chosen record with byte 0 cleared, followed by the unit's own
      // tail.
      EXPECT_EQ(hex_upper(concat({{0, 8, 0x05, 0}, unit_tail})), hex_upper(datagrams[1].payload));
    }
  }
}

TEST(SerialWriteForUnit, Mota7UnitGetsTheBaudCodeByFrame) {
  udp_unit unit = serial_unit(unit_reply(get_serial, {0, 7, 0, 0}), unit_reply(set_serial, {}));
  // The fake answers the probe, then the set frame.
  test::scripted_peer peer({{12, dev_probe_answer}, {16, dev_frame_bytes(0x98E1, 0x0025, {})}});
  serial_channels channels;
  channels.udp_port = unit.port();
  channels.command_port = peer.port();
  const serial_settings chosen{2, 9, 0, 0};  // 460800: code 2
  EXPECT_EQ(RC_SUCCESS, serial_write_for_unit(unit_record({"MOTA7"}), &chosen, channels));
  // The rate goes out as a 0x0025 frame carrying code 2 in its first byte, after the probe.
  EXPECT_EQ(hex_upper(concat({dev_probe, dev_frame_bytes(0xF1CD, 0x0025, {2, 0, 0, 0})})),
            hex_upper(peer.finish()));
  // The MOTA7 path never uses UDP, although a UDP unit is listening.
  EXPECT_TRUE(unit.received().empty());
  // A null record gives RC_INVALID_HANDLE.
  EXPECT_EQ(RC_INVALID_HANDLE, serial_write_for_unit(unit_record({}), nullptr, channels));
}

}  // namespace
}  // namespace volm
