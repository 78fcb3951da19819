// The identity write against a fake web server and a fake "unit is back"
// port on 127.0.0.1, with the waits scaled down; the identities the shell
// composes; the write with its serial follow-up.
#include "devconfig/dev_info_write.h"

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "devconfig_test_support.h"
#include "platform/result_codes.h"
#include "support/useful.h"
#include "unit_fakes.h"

namespace volm {
namespace {

using test::bytes;
using test::concat;
using test::hex_upper;
using test::fakes::http_bytes;
using test::fakes::http_ok;
using test::fakes::http_request;
using test::fakes::http_unit;
using test::fakes::http_word;
using test::fakes::late_listener;
using test::fakes::request_lines;
using test::fakes::udp_unit;
using test::fakes::unit_reply;

// The real waits divided by about 20. A refused probe costs its whole
// connect time-out, so one probe cycle is connect_ms + period_ms.
constexpr unsigned pause_ms = 75;
// With a 12 ms period and a 5 ms connect time-out, one probe cycle takes 17 ms, so about 14 cycles
// fit in the 250 ms window that follows the 75 ms pause.
constexpr unsigned window_ms = 250;
constexpr unsigned period_ms = 12;
constexpr unsigned connect_ms = 5;
constexpr unsigned relogin_ms = 50;
// What the scheduler may add to any wait on a busy machine.
constexpr long double slack_ms = 150;

// The login block is 32 bytes: the text user at offset 0 and 5829 at offset 16, with the rest
// zero. It is sent as 64 uppercase hex digits, and the restart test compares the login posts
// against this string.
const std::string login_body = [] {
  bytes body(32, 0);
  std::memcpy(body.data(), "user", 4);
  std::memcpy(body.data() + 16, "5829", 4);
  return hex_upper(body);
}();
// Sixty-four zero digits: an E8A1 post with this body is the logout. play() answers it like any
// other block and does not count it as a login.
const std::string logout_body(64, '0');

// The name is cut to DEVICE_NAME_WIDTH. The model, serial number and firmware bytes are the same
// for every call, so two identities built here differ only in their names.
dev_info identity_named(const char* name) {
  dev_info d{};
  std::memcpy(d.bytes, name, std::min<std::size_t>(std::strlen(name), DEVICE_NAME_WIDTH));
  std::memcpy(d.bytes + dev_info_offset::model, "M1", 2);
  std::memcpy(d.bytes + dev_info_offset::serial_number, "SN000042", 8);
  d.bytes[dev_info_offset::firmware] = 0x37;
  d.bytes[dev_info_offset::firmware + 1] = 0x02;
  return d;
}

// The whole DEV_INFO_SIZE bytes of the identity, which is what the write posts to block E811 as
// hex.
bytes as_bytes(const dev_info& d) { return bytes(d.bytes, d.bytes + DEV_INFO_SIZE); }

// Block 0xE900 of a unit carrying the identity.
bytes unit_info_block(const dev_info& d) {
  // Every byte outside the identity slice is 0x11, so only the identity part of the block is
  // chosen by the caller.
  bytes block(UNIT_INFO_SIZE, 0x11);
  std::copy(d.bytes, d.bytes + DEV_INFO_SIZE, block.begin() + unit_info_offset::ident);
  return block;
}

// How the fake web server answers one write. Logins after the restart take
// the answers of `relogins` in turn (success once they run out).
struct unit_script {
  std::string get_answer;
  std::string first_login;
  std::string restart;
  // Answers to the second, third and later logins, in order; when they run out, a login gets the
  // success word E8A1.
  std::vector<std::string> relogins;
  // The answer to the identity post on block E811.
  std::string dev_info;
};

// By default each step answers with the word of its own block, which the write takes as success;
// the failure codes used in the cases are 0x8xxx words.
unit_script script_of(const std::string& get_answer,
                      const std::string& first_login = http_word(0xE8A1),
                      const std::string& restart = http_word(0xE8EF)) {
  return {get_answer, first_login, restart, {}, http_word(0xE811)};
}

http_unit::responder play(const unit_script& s) {
  // The lambda holds its own copy of the script and a login counter, and it is mutable so the
  // counter survives between requests. The checks run in this order: GET, restart, identity, then
  // every non-login block and the logout, which echo their block; only what remains is counted as
  // a login.
  return [s, logins = std::size_t{0}](const http_request& r, std::size_t) mutable {
    if (r.method == "GET") return s.get_answer;
    if (r.block == 0xE8EF) return s.restart;
    if (r.block == 0xE811) return s.dev_info;
    if (r.block != 0xE8A1 || r.body == logout_body) return http_word(r.block);
    const std::size_t n = logins++;
    if (n == 0) return s.first_login;
    // n is the zero-based login count, so login 1 reads relogins[0]. With relogins = {busy}, login
    // 1 is busy and login 2 runs past the end, so it gets E8A1.
    return n - 1 < s.relogins.size() ? s.relogins[n - 1] : http_word(0xE8A1);
  };
}

dev_info_write_options scaled(std::uint16_t http_port, std::uint16_t reconnect_port) {
  dev_info_write_options o;
  o.restart_pause_ms = pause_ms;
  o.reconnect_window_ms = window_ms;
  o.reconnect_period_ms = period_ms;
  o.reconnect_connect_ms = connect_ms;
  o.relogin_pause_ms = relogin_ms;
  o.http_port = http_port;
  o.reconnect_port = reconnect_port;
  return o;
}

// Read the info block, log in, restart, log in again, write the identity, then log out; the last
// E8A1 post carries logout_body.
const std::vector<std::string> full_write = {"GET E900",  "POST E8A1", "POST E8EF",
                                             "POST E8A1", "POST E811", "POST E8A1"};

// Every step that ran is reported with its result, so a caller can tell a
// unit that was restarted (or even took the identity) from one that was
// left alone.
TEST(DevInfoWrite, ReportsEveryStepThatRan) {
  const dev_info wanted = identity_named("NEW");
  const std::string current = http_bytes(unit_info_block(identity_named("OLD")));
  const std::string same = http_bytes(unit_info_block(wanted));
  // Both logins after the restart are refused. The retry still shows up as a single login_again
  // step, carrying the second refusal's code.
  const auto refused_again = [](const std::string& get) {
    unit_script s = script_of(get);
    s.relogins = {http_word(0x8003), http_word(0x8003)};
    return s;
  };
  unit_script identity_refused = script_of(current);
  // A refused identity post; the expected result and step code for this answer are listed in the
  // table below.
  identity_refused.dev_info = http_word(0x8002);
  struct steps_case {
    const char* name;
    unit_script script;
    // Measured from when the listener is created.
    long back_after_ms;  // when the unit accepts probes again; -1: never
    int result;
    std::string steps;  // name=result, in order
  } const cases[] = {
      {"WholeWrite", script_of(current), 0, RC_SUCCESS,
       "read_info=0 login=0 restart=0 unit_back=0 login_again=0 write_identity=0 logout=0"},
      {"SameIdentity", script_of(same), 0, RC_SUCCESS, "read_info=0"},
      {"ShortBlock", script_of(http_ok("4F4C4400")), 0, RC_INVALID_DATA, "read_info=13"},
      {"LoginRefused", script_of(current, http_word(0x8003)), 0, RC_ACCESS_DENIED,
       "read_info=0 login=5"},
      {"SecondLoginRefusedTwice", refused_again(current), 0, RC_ACCESS_DENIED,
       "read_info=0 login=0 restart=0 unit_back=0 login_again=5"},
      {"NeverBackAndRefused", refused_again(current), -1, RC_ACCESS_DENIED,
       "read_info=0 login=0 restart=0 login_again=5"},
      {"IdentityRefused", identity_refused, 0, RC_INVALID_DATA,
       "read_info=0 login=0 restart=0 unit_back=0 login_again=0 write_identity=13"},
  };
  // Each case gets its own web server and probe listener, so no counts or accepts carry over from
  // one case to the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    http_unit web(play(c.script));
    // For -1, the listener waits 600000 ms, which is far beyond the window, so no probe is
    // accepted during the write.
    late_listener back(c.back_after_ms < 0 ? 600000 : c.back_after_ms);
    dev_info_steps steps;
    EXPECT_EQ(c.result,
              dev_info_write(u"127.0.0.1", &wanted, scaled(web.port(), back.port()), &steps));
    std::string got;
    // Joins the steps into name=result pairs separated by spaces, in the order they ran, so a step
    // left out or out of place shows up in the comparison.
    for (const dev_info_step& s : steps) {
      got += (got.empty() ? "" : " ") + std::string(s.name) + "=" + std::to_string(s.result);
    }
    EXPECT_EQ(got, c.steps);
  }
  // The step names that are not plain words map to the texts shown to the user.
  EXPECT_STREQ(dev_info_step_text("login_again"), "second login");
  EXPECT_STREQ(dev_info_step_text("serial_follow_up"), "serial settings write");
}

TEST(DevInfoWrite, DefaultsAreTheUnitsRealTimesAndPorts) {
  const dev_info_write_options o;
  EXPECT_EQ(1500u, o.restart_pause_ms);
  EXPECT_EQ(5000u, o.reconnect_window_ms);
  EXPECT_EQ(250u, o.reconnect_period_ms);
  EXPECT_EQ(100u, o.reconnect_connect_ms);
  EXPECT_EQ(1000u, o.relogin_pause_ms);
  EXPECT_EQ(80, o.http_port);
  EXPECT_EQ(10001, o.reconnect_port);
  const dev_info_apply_options a;
  EXPECT_EQ(1200u, a.serial_pause_ms);
  EXPECT_EQ(51455, a.serial_port);
}

// The restart command value is 8 bytes, checked here as uppercase hex.
TEST(DevInfoWrite, RestartCommandIsTwoLittleEndianWords) {
  std::uint8_t value[RESTART_COMMAND_SIZE];
  restart_command_value(value);
  EXPECT_EQ("5245424F4F540000", hex_upper(bytes(value, value + sizeof value)));
}

// A null host or a null identity is refused with RC_INVALID_HANDLE, and the four-argument form is
// used with its default options.
TEST(DevInfoWrite, NullArgumentsAreInvalidHandles) {
  const dev_info d{};
  EXPECT_EQ(RC_INVALID_HANDLE, dev_info_write(nullptr, &d));
  EXPECT_EQ(RC_INVALID_HANDLE, dev_info_write(u"127.0.0.1", nullptr));
}

// Real waits: nothing is waited for when the unit already has the identity.
TEST(DevInfoWrite, IdenticalIdentityIsOneGetOnly) {
  // This test uses the default waits, where the pause alone is 1500 ms. Finishing in under 1000 ms
  // therefore shows that no restart or probe took place.
  const dev_info wanted = identity_named("SAME");
  http_unit web(play(script_of(http_bytes(unit_info_block(wanted)))));
  late_listener back(0);
  dev_info_write_options o;
  o.http_port = web.port();
  o.reconnect_port = back.port();
  const long double start = clock_ms();
  EXPECT_EQ(RC_SUCCESS, dev_info_write(u"127.0.0.1", &wanted, o));
  EXPECT_LT(clock_ms() - start, 1000.0L);
  EXPECT_EQ(std::vector<std::string>{"GET E900"}, request_lines(web.requests()));
  // The listener is open from the start, so an empty list of accepts shows that no probe was made.
  EXPECT_TRUE(back.accepted_at().empty());
}

// Failures before the restart command: no probe, nothing after the failure.
TEST(DevInfoWrite, FailuresBeforeTheRestartEndTheWrite) {
  const dev_info wanted = identity_named("NEW");
  const std::string current = http_bytes(unit_info_block(identity_named("OLD")));
  struct early_case {
    const char* name;
    unit_script script;
    int result;
    std::vector<std::string> requests;
  } const cases[] = {
      {"GetRefused", script_of(http_ok("0780")), RC_ACCESS_DENIED, {"GET E900"}},
      {"NoBlockAtAll",
       script_of("HTTP/1.0 404 Not Found\r\n\r\n"),
       RC_INVALID_OPERATION,
       {"GET E900"}},
      // A cut-off block proves nothing about the unit's identity: no login,
      // no restart, whatever the identity would have been.
      {"EightDigitBlock", script_of(http_ok("4F4C4400")), RC_INVALID_DATA, {"GET E900"}},
      {"FortyDigitBlock", script_of(http_ok(std::string(40, '0'))), RC_INVALID_DATA, {"GET E900"}},
      {"BlockOneByteShort",
       script_of(http_bytes(bytes(UNIT_INFO_SIZE - 1, 0))),
       RC_INVALID_DATA,
       {"GET E900"}},
      {"LoginRefused",
       script_of(current, http_word(0x8003)),
       RC_ACCESS_DENIED,
       {"GET E900", "POST E8A1"}},
      {"RestartRefused",
       script_of(current, http_word(0xE8A1), http_word(0x8004)),
       RC_INVALID_LEVEL,
       {"GET E900", "POST E8A1", "POST E8EF"}},
  };
  // The listener accepts at once, so any probe made after one of these failures would be recorded
  // and would fail the check below.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    http_unit web(play(c.script));
    late_listener back(0);
    EXPECT_EQ(c.result, dev_info_write(u"127.0.0.1", &wanted, scaled(web.port(), back.port())));
    EXPECT_EQ(c.requests, request_lines(web.requests()));
    EXPECT_TRUE(back.accepted_at().empty());
  }
}

// The restart path; the times are those the fake web server saw.
struct restart_case {
  const char* name;
  // Milliseconds after the listener is created.
  long back_after_ms;  // the unit accepts connections again; < 0 never
  std::vector<std::string> relogins;
  std::string dev_info_answer;
  int result;
  std::vector<std::string> requests;
};

std::vector<restart_case> restart_cases() {
  // This answer makes the write try the second login once more, after relogin_ms.
  const std::string busy = http_word(0x8001);
  return {
      {"BackSoon", 40, {}, http_word(0xE811), RC_SUCCESS, full_write},
      {"BackLate",
       static_cast<long>(pause_ms) + 120,
       {},
       http_word(0xE811),
       RC_SUCCESS,
       full_write},
      {"SecondLoginRetried",
       40,
       {busy},
       http_word(0xE811),
       RC_SUCCESS,
       {"GET E900", "POST E8A1", "POST E8EF", "POST E8A1", "POST E8A1", "POST E811", "POST E8A1"}},
      // The write goes on after the window, back or not.
      {"NeverBackStillWritten", -1, {}, http_word(0xE811), RC_SUCCESS, full_write},
      // Two logins, the wait between them, and the second one's code.
      {"NeverBackLoginsFail",
       -1,
       {busy, http_word(0x8006)},
       http_word(0xE811),
       RC_INVALID_OPERATION,
       {"GET E900", "POST E8A1", "POST E8EF", "POST E8A1", "POST E8A1"}},
      // A refused identity leaves the session open: no logout.
      {"IdentityRefused",
       40,
       {},
       http_word(0x8003),
       RC_INVALID_PARAMETER,
       {"GET E900", "POST E8A1", "POST E8EF", "POST E8A1", "POST E811"}},
  };
}

// Makes gtest print only the case name instead of the structure's bytes.
void PrintTo(const restart_case& c, std::ostream* os) { *os << c.name; }

class DevInfoRestart : public ::testing::TestWithParam<restart_case> {};

TEST_P(DevInfoRestart, RequestsInOrderAndSpacedByTheWaits) {
  const restart_case& c = GetParam();
  const dev_info wanted = identity_named("NEWNAME");
  unit_script script = script_of(http_bytes(unit_info_block(identity_named("OLDNAME"))));
  script.relogins = c.relogins;
  script.dev_info = c.dev_info_answer;
  http_unit web(play(script));
  late_listener back(c.back_after_ms);

  EXPECT_EQ(c.result, dev_info_write(u"127.0.0.1", &wanted, scaled(web.port(), back.port())));

  const std::vector<http_request> got = web.requests();
  // ASSERT because the checks below index got[1] to got[4]; every case expects at least five
  // requests.
  ASSERT_EQ(c.requests, request_lines(got));
  // The login, restart and second login sit at fixed positions 1, 2 and 3, because the GET and the
  // first login come first in every case.
  EXPECT_EQ(login_body, got[1].body);
  EXPECT_EQ("5245424F4F540000", got[2].body);
  EXPECT_EQ(login_body, got[3].body);
  const auto dev_info_post =
      std::find_if(got.begin(), got.end(), [](const http_request& r) { return r.block == 0xE811; });
  if (dev_info_post != got.end()) {
    EXPECT_EQ(hex_upper(as_bytes(wanted)), dev_info_post->body);
  }
  // Only the success path ends with a logout. In the failing cases the last post is a refused
  // login or the refused identity.
  if (c.result == RC_SUCCESS) {
    EXPECT_EQ(logout_body, got.back().body);
  }

  // Nothing is probed before the pause after the restart command is over.
  const long double restart_at = got[2].at_ms;
  const long double relogin_at = got[3].at_ms;
  if (c.back_after_ms >= 0) {
    // Probed until it answered once, never before the pause was over, then
    // logged in at once.
    const std::vector<long double> accepted = back.wait_for_accepts(1, 2000);
    ASSERT_EQ(1u, accepted.size());
    // The 1 ms allowance covers rounding between the two clocks' readings.
    EXPECT_GE(accepted[0] - restart_at, pause_ms - 1.0L);
    const long double back_at = back.listening_from();
    EXPECT_GE(relogin_at, back_at);
    // The second login follows within one probe cycle plus slack of whichever comes later: the
    // unit's return or the end of the pause. In BackSoon, the unit is back at about 40 ms, before
    // the pause ends at restart + 75, so the limit is counted from restart + 75.
    EXPECT_LT(relogin_at - std::max<long double>(back_at, restart_at + pause_ms),
              connect_ms + period_ms + slack_ms);
  } else {
    // The whole window is waited out.
    EXPECT_TRUE(back.accepted_at().empty());
    // When the unit never returns, the second login comes at least 75 + 250 = 325 ms after the
    // restart, and before 325 + 17 + 150 = 492 ms.
    EXPECT_GE(relogin_at - restart_at, pause_ms + window_ms - 1.0L);
    EXPECT_LT(relogin_at - restart_at, pause_ms + window_ms + connect_ms + period_ms + slack_ms);
  }
  if (!c.relogins.empty()) {
    // The second try waits its pause.
    EXPECT_GE(got[4].at_ms - got[3].at_ms, relogin_ms - 1.0L);
    EXPECT_LT(got[4].at_ms - got[3].at_ms, relogin_ms + slack_ms);
  }
}

// Each instance is named after its case, for example
// Scaled/DevInfoRestart.RequestsInOrderAndSpacedByTheWaits/BackSoon.
INSTANTIATE_TEST_SUITE_P(Scaled, DevInfoRestart, ::testing::ValuesIn(restart_cases()),
                         [](const ::testing::TestParamInfo<restart_case>& p) {
                           return std::string(p.param.name);
                         });

// --- Which units, and with which identity ------------------------------------

device_record record_of(const char* name, const char* sdata, unsigned firmware) {
  // Builds a zeroed unit info block with the name, SDATA text and firmware in the identity, then
  // parses it the way a discovery reply is parsed.
  std::uint8_t payload[UNIT_INFO_SIZE] = {};
  std::uint8_t* ident = payload + unit_info_offset::ident;
  std::memcpy(ident, name, std::min<std::size_t>(std::strlen(name), DEVICE_NAME_WIDTH));
  std::memcpy(ident + dev_info_offset::sdata, sdata, std::strlen(sdata));
  // The firmware is stored little-endian, so 600 (0x258) becomes the bytes 0x58 and 0x02.
  ident[dev_info_offset::firmware] = static_cast<std::uint8_t>(firmware);
  ident[dev_info_offset::firmware + 1] = static_cast<std::uint8_t>(firmware >> 8);
  device_record rec{};
  device_record_from_reply(&rec, payload, "127.0.0.1", "127.0.0.1");
  return rec;
}

// PLX4100 firmware 600 asks for confirmation while 599 is allowed, so the boundary is checked from
// both sides. An OZU tag in SDATA asks even on a BRASK-KVELO, while OZU appearing only in the name
// does not.
TEST(DevInfoAccess, ByFamily) {
  struct access_case {
    const char* name;
    const char* device_name;
    const char* sdata;
    unsigned firmware;
    dev_info_access access;
  } const cases[] = {
      {"Ozu", "ANY", "OZU", 0, dev_info_access::confirm_first},
      {"Mota7", "MOTA7-1", "", 0, dev_info_access::confirm_first},
      {"Plx4WithIp", "PLX4100", "", 600, dev_info_access::confirm_first},
      {"Plx4Older", "PLX4100", "", 599, dev_info_access::allowed},
      {"Motu7", "MOTU7", "", 0, dev_info_access::allowed},
      {"BraskKvelo", "BRASK-KVELO-2", "", 0, dev_info_access::refused},
      {"BraskKveloWithOzuTagAsks", "BRASK-KVELO", "OZU", 0, dev_info_access::confirm_first},
      {"Other", "VQK6310", "", 0, dev_info_access::allowed},
      {"BraskAlone", "BRASK", "", 100, dev_info_access::allowed},
      {"OzuInTheNameOnly", "OZU", "", 100, dev_info_access::allowed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const device_record rec = record_of(c.device_name, c.sdata, c.firmware);
    EXPECT_STREQ(dev_info_access_name(c.access),
                 dev_info_access_name(choose_dev_info_access(&rec.info.ident)));
  }
  // With no identity, the write is allowed.
  EXPECT_EQ(choose_dev_info_access(nullptr), dev_info_access::allowed);
}

TEST(DecimalDigitsAsHex, ReadsTheDecimalTextAsHexadecimal) {
  const struct {
    unsigned value;
    std::uint32_t hex;
  } cases[] = {{0, 0}, {9, 0x9}, {10, 0x10}, {100, 0x100}, {637, 0x637}, {65535, 0x65535}};
  // The decimal digits are read as hex digits: 637 gives 0x637 and 65535 gives 0x65535.
  for (const auto& c : cases) EXPECT_EQ(c.hex, decimal_digits_as_hex(c.value)) << c.value;
}

// A unit with a full-width device name and OEM name, module firmware and
// date, its own serial settings and something in every identity byte.
device_record vqk_candidate(std::uint16_t module_firmware) {
  // The 16-character name fills the whole name field, so the composed name can only be taken from
  // its halves.
  device_record rec = record_of("ABCDEFGHIJKLMNOP", "", 0);
  std::uint8_t* info = unit_info_bytes(&rec.info);
  info[unit_info_offset::module_firmware] = static_cast<std::uint8_t>(module_firmware);
  info[unit_info_offset::module_firmware + 1] = static_cast<std::uint8_t>(module_firmware >> 8);
  info[unit_info_offset::module_fw_year] = 0xE3;  // 2019
  info[unit_info_offset::module_fw_year + 1] = 0x07;
  info[unit_info_offset::module_fw_month] = 3;
  info[unit_info_offset::module_fw_day] = 5;
  // These two serial bytes are what compose_dev_info returns as baud_index 8 and line_format 0x11.
  info[unit_info_offset::serial + 1] = 8;
  info[unit_info_offset::serial + 2] = 0x11;
  std::uint8_t* ident = info + unit_info_offset::ident;
  std::memcpy(ident + dev_info_offset::model, "XY12", 4);
  std::memcpy(ident + dev_info_offset::oem_name, "oemname-ABCDEFGH", 16);
  std::memcpy(ident + dev_info_offset::serial_number, "SN123456", 8);
  ident[50] = 0x50;  // between the date and SDATA: not the composition's business
  ident[51] = 0x51;
  std::memset(ident + dev_info_offset::sdata, 'S', SDATA_WIDTH);
  return rec;
}

TEST(ComposeVqk6310, IdentityAndNineSixHundredFollowUp) {
  const struct {
    std::uint16_t module_firmware;
    const char* firmware_bytes;  // little-endian, as written
  } cases[] = {{637, "3706"}, {100, "0001"}, {65535, "3555"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.module_firmware);
    const device_record rec = vqk_candidate(c.module_firmware);
    dev_info_request out{};
    compose_vqk6310(rec, &out);
    const bytes id = as_bytes(out.ident);
    // Returns the uppercase hex of the composed identity from offset at, width bytes long.
    const auto field = [&](std::size_t at, std::size_t width) {
      return hex_upper(bytes(id.begin() + static_cast<std::ptrdiff_t>(at),
                             id.begin() + static_cast<std::ptrdiff_t>(at + width)));
    };
    const std::string vqk = hex_upper(test::concat({test::text_bytes("VQK6310"), {0}}));
    // The name field is VQK6310 with a zero, followed by the last 8 characters of the unit's
    // 16-character name.
    EXPECT_EQ(vqk + hex_upper(test::text_bytes("IJKLMNOP")), field(0, 16));
    // The model is replaced by TW9 followed by a zero.
    EXPECT_EQ(hex_upper({'T', 'W', '9', 0}), field(16, 4));
    EXPECT_EQ(vqk + hex_upper(test::text_bytes("ABCDEFGH")), field(20, 16));
    EXPECT_EQ(hex_upper(test::text_bytes("SN123456")), field(36, 8));
    // The module firmware is passed through decimal_digits_as_hex, truncated to 16 bits and
    // written little-endian. For example, 637 gives 0x637 (bytes 37 06), 100 gives 0x100 (00 01),
    // and 65535 gives 0x65535, which is cut to 0x5535 (35 55).
    EXPECT_EQ(c.firmware_bytes, field(44, 2));
    // The module firmware date bytes are copied unchanged.
    EXPECT_EQ("E3070305", field(46, 4));
    EXPECT_EQ("5051", field(50, 2));
    // The 12 bytes from offset 52, all 'S' in the candidate, are written as zeros.
    EXPECT_EQ(std::string(24, '0'), field(52, 12));
    // The follow-up asks for a serial write with marker 1, baud index 3 and line format 0.
    EXPECT_EQ(hex_upper({1, 3, 0, 0}), hex_upper({out.follow_up.marker, out.follow_up.baud_index,
                                                  out.follow_up.line_format, out.follow_up.zero}));
  }
}

// compose_dev_info keeps the identity byte for byte and only reports the unit's serial bytes, with
// the marker set so that no serial write follows.
TEST(ComposeDevInfo, CurrentIdentityAndUnitsOwnSerialWithoutWrite) {
  const device_record rec = vqk_candidate(637);
  dev_info_request out{};
  compose_dev_info(rec, &out);
  EXPECT_EQ(0, std::memcmp(out.ident.bytes, rec.info.ident.bytes, DEV_INFO_SIZE));
  EXPECT_EQ(FOLLOW_UP_NONE, out.follow_up.marker);
  EXPECT_EQ(8, out.follow_up.baud_index);
  EXPECT_EQ(0x11, out.follow_up.line_format);
  EXPECT_EQ(0, out.follow_up.zero);
}

// --- The write with its serial follow-up ---------------------------------------

struct apply_case {
  const char* name;
  bool vqk6310;         // else the plain identity, edited
  std::string restart;  // the unit's answer to the restart command
  bytes serial_answer;  // to DEV_CMD_GET_SERIAL
  int result;
  // The result of the HTTP identity write alone; result is the overall result.
  int write_result;
  bool serial_attempted;
  int serial_result;
  // The number of UDP datagrams the fake unit receives: a read, then a write.
  std::size_t datagrams;
};

TEST(DevInfoApply, SerialFollowUpOnlyAfterASuccessfulWrite) {
  const bytes unit_tail = {1, 2, 3, 4, 5, 6, 7, 8};
  // The reply to the serial read is 4 bytes (0, 7, 0, 0) followed by 8 bytes of the unit's own;
  // the write must echo those 8 bytes back.
  const bytes serial_now = unit_reply(0x0912, concat({{0, 7, 0, 0}, unit_tail}));
  // When the write fails, nothing is sent over UDP. When the unit refuses the serial read, the
  // settings are never written, so only one datagram arrives.
  const apply_case cases[] = {
      {"Vqk6310", true, http_word(0xE8EF), serial_now, RC_SUCCESS, RC_SUCCESS, true, RC_SUCCESS, 2},
      {"Vqk6310WriteFailedNoSerial", true, http_word(0x8006), serial_now, RC_INVALID_OPERATION,
       RC_INVALID_OPERATION, false, 0, 0},
      // The follow-up has no HTTP fallback; the unit's refusal is the result.
      {"Vqk6310SerialRefused", true, http_word(0xE8EF), unit_reply(0x8001, {}), RC_BUSY, RC_SUCCESS,
       true, RC_BUSY, 1},
      {"PlainNoSerial", false, http_word(0xE8EF), serial_now, RC_SUCCESS, RC_SUCCESS, false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const device_record rec = vqk_candidate(637);
    dev_info_request request{};
    if (c.vqk6310) {
      compose_vqk6310(rec, &request);
    } else {
      compose_dev_info(rec, &request);
      request.ident.bytes[0] = 'Z';  // as edited in the dialog
    }
    unit_script script = script_of(http_bytes(unit_info_block(rec.info.ident)));
    script.restart = c.restart;
    http_unit web(play(script));
    late_listener back(0);
    // The serial read (0x0912) gets the case's answer, and any other command gets an empty 0x0913
    // reply.
    udp_unit unit([&](const test::fakes::datagram& d, std::size_t) {
      return d.command == 0x0912 ? c.serial_answer : unit_reply(0x0913, {});
    });
    dev_info_apply_options o;
    o.write = scaled(web.port(), back.port());
    // The serial step waits 60 ms after before_serial runs; the check below allows 1 ms less.
    o.serial_pause_ms = 60;
    o.serial_port = unit.port();
    o.serial_timeout_ms = 400;
    int notes = 0;
    long double noted_at = 0;
    // Counts how often before_serial runs and records when, so the test can check it runs once and
    // only when the serial step is tried.
    o.before_serial = [&] {
      ++notes;
      noted_at = clock_ms();
    };
    dev_info_apply_result out;
    EXPECT_EQ(c.result, dev_info_apply(rec, request, o, &out));
    const long double done_at = clock_ms();
    EXPECT_EQ(c.result, out.result);
    EXPECT_EQ(c.write_result, out.write_result);
    EXPECT_EQ(c.serial_attempted, out.serial_attempted);
    EXPECT_EQ(c.serial_result, out.serial_result);
    EXPECT_EQ(c.serial_attempted ? 1 : 0, notes);
    if (c.serial_attempted) {
      EXPECT_GE(done_at - noted_at, 59.0L);
    }

    const auto datagrams = unit.received();
    ASSERT_EQ(c.datagrams, datagrams.size());
    // Two datagrams means the read was followed by a write.
    if (datagrams.size() == 2) {
      // 9600 baud, 8N1, marker cleared, the unit's own bytes kept.
      EXPECT_EQ(hex_upper(concat({{0, 3, 0, 0}, unit_tail})), hex_upper(datagrams[1].payload));
    }
    const auto requests = web.requests();
    const auto posted = std::find_if(requests.begin(), requests.end(),
                                     [](const http_request& r) { return r.block == 0xE811; });
    if (c.write_result == RC_SUCCESS) {
      ASSERT_NE(requests.end(), posted);
      EXPECT_EQ(hex_upper(as_bytes(request.ident)), posted->body);
    }
    // No request in any case goes to block E813, so the serial follow-up never goes over HTTP.
    for (const http_request& r : requests) EXPECT_NE(0xE813u, r.block);
  }
}

}  // namespace
}  // namespace volm
