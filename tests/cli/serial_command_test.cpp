/*
 * Tests run_serial_command, which reads a unit's serial settings and, with set, writes changed
 * ones, against fake_serial_net. The fake returns a prepared serial_read_result but takes its path
 * from the unit's identity through choose_serial_path, so the unit family decides which rates and
 * formats are offered or whether the rate is fixed. A run searches, stops units that are not
 * online, reads, checks the request against what was read and what the path allows, writes, and
 * searches again to report where the unit is. Line formats here hold parity in the low two bits (0
 * none, 1 even, 2 odd), two stop bits as 0x04 and seven data bits as 0x10.
 */
#include "cli/serial_command.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "command_fixture.h"
#include "platform/result_codes.h"

namespace volm {
namespace {

using test::captured_stream;
using test::make_unit;
using test::unit_setup;

// Expected exactly as printed when seven data bits would meet parity None.
const char* const seven_bits_refusal =
    "Error: Combination of 7 databits and no parity is not allowed!\n";

// A network of fake units: what each search finds, what a read reports and
// what a write answers, with every call counted.
struct fake_serial_net {
  std::vector<device_record> units;
  std::vector<device_record> units_after_write;  // empty: the same as units
  serial_read_result read;                       // path is taken from the unit
  int write_code = RC_SUCCESS;
  // Handed back through via_http; outputs name the write channel from it.
  bool write_via_http = false;
  int searches = 0;
  int reads = 0;
  // Every settings block passed to write, in order, failed writes included.
  std::vector<serial_settings> writes;

  serial_command_env env() {
    serial_command_env e;
    e.search = [this] {
      ++searches;
      return test::list_of(!writes.empty() && !units_after_write.empty() ? units_after_write
                                                                         : units);
    };
    e.read = [this](const device_record& rec, serial_read_result* out) {
      ++reads;
      *out = read;
      // The path is always derived from the unit, overriding whatever the prepared result held.
      out->path = choose_serial_path(unit_ident(&rec.info));
      return out->result;
    };
    // The settings are copied before the code is returned, so a failed write still shows in
    // writes.
    e.write = [this](const device_record&, const serial_settings* s, bool* via_http) {
      writes.push_back(*s);
      *via_http = write_via_http;
      return write_code;
    };
    return e;
  }
};

struct run_result {
  int status;
  std::string out;
  std::string err;
};

run_result run(fake_serial_net& net, const serial_command_options& o) {
  captured_stream out, err;
  const int status = run_serial_command(o, net.env(), out.get(), err.get());
  return {status, out.text(), err.text()};
}

serial_command_options get_options(const std::string& ip = "10.0.0.20", bool json = false) {
  serial_command_options o;
  o.unit_ip = ip;
  o.json = json;
  return o;
}

// std::nullopt leaves that setting as read; set makes the command write.
serial_command_options set_options(std::optional<unsigned long> baud, std::optional<int> data,
                                   std::optional<int> parity, std::optional<int> stop,
                                   bool json = false) {
  serial_command_options o = get_options("10.0.0.20", json);
  o.set = true;
  o.baud = baud;
  o.data_bits = data;
  o.parity = parity;
  o.stop_bits = stop;
  return o;
}

// Braced settings in the cases below list marker, baud_index, line_format and zero, the fields the
// set checks compare.
serial_read_result read_of(serial_settings record, int result = RC_SUCCESS) {
  serial_read_result r;
  r.record = record;
  r.result = result;
  return r;
}

unit_setup mota7_unit() {
  unit_setup s;
  s.device_name = "MOTA7-GW";
  s.model = "A1";
  return s;
}

// Baud index 3 is 9600, 10 is 921600 and 11 is 1000000, outside the eleven generic rates, so it is
// marked not offered. A mota7 unit offers only the top four rates and shows its format as fixed.
TEST(SerialCommandGet, PrintsWhatTheDialogWouldShow) {
  struct get_case {
    const char* what;
    unit_setup unit;
    serial_settings record;
    const char* printed;
  };
  const get_case cases[] = {
      {"generic 9600 7E1",
       unit_setup{},
       {0, 3, 0x11, 0},
       "Baudrate: 9600\nDatabits: 7\nParity:   Even\nStopbits: 1\n"
       "Offered:  1200 2400 4800 9600 19200 38400 57600 115200 230400 460800 921600\n"},
      {"generic 8O2",
       unit_setup{},
       {0, 10, 0x06, 0},
       "Baudrate: 921600\nDatabits: 8\nParity:   Odd\nStopbits: 2\n"
       "Offered:  1200 2400 4800 9600 19200 38400 57600 115200 230400 460800 921600\n"},
      {"generic rate past the list",
       unit_setup{},
       {0, 11, 0, 0},
       "Baudrate: 1000000 (not offered)\nDatabits: 8\nParity:   None\nStopbits: 1\n"
       "Offered:  1200 2400 4800 9600 19200 38400 57600 115200 230400 460800 921600\n"},
      {"mota7",
       mota7_unit(),
       {2, 10, 0, 0},
       "Baudrate: 921600\nDatabits: 8 (fixed)\nParity:   None (fixed)\nStopbits: 1 (fixed)\n"
       "Offered:  115200 230400 460800 921600\n"},
  };
  for (const get_case& c : cases) {
    fake_serial_net net;
    net.units = {make_unit(c.unit)};
    net.read = read_of(c.record);
    const run_result r = run(net, get_options());
    EXPECT_EQ(r.status, SERIAL_EXIT_OK) << c.what;
    EXPECT_EQ(r.out,
              std::string(c.printed) + "Unit 02564F000001 is at 10.0.0.20 (Online, Static IP).\n")
        << c.what;
    EXPECT_EQ(net.reads, 1) << c.what;
    EXPECT_EQ(net.searches, 1) << c.what;
    EXPECT_TRUE(net.writes.empty()) << c.what;
  }
}

// Index 8 is 230400, which mota7 offers; its path may change the rate but not the format, and a
// read not made over http is reported as framed.
TEST(SerialCommandGet, JsonCarriesTheSettingsAndTheRange) {
  fake_serial_net net;
  net.units = {make_unit(mota7_unit())};
  net.read = read_of({2, 8, 0, 0});
  const run_result r = run(net, get_options("10.0.0.20", true));
  ASSERT_EQ(r.status, SERIAL_EXIT_OK);
  const nlohmann::json j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["operation"], "get");
  EXPECT_EQ(j["success"], true);
  EXPECT_EQ(j["path"], "mota7");
  EXPECT_EQ(j["changeable"], true);
  EXPECT_EQ(j["format_changeable"], false);
  EXPECT_EQ(j["offered_baud"], nlohmann::json({115200, 230400, 460800, 921600}));
  EXPECT_EQ(j["read"]["channel"], "framed");
  EXPECT_EQ(j["read"]["result"], 0);
  EXPECT_EQ(j["read"]["settings"], nlohmann::json({{"baud_index", 8},
                                                   {"baud", 230400},
                                                   {"baud_offered", true},
                                                   {"data_bits", 8},
                                                   {"parity", "none"},
                                                   {"stop_bits", 1},
                                                   {"line_format", 0}}));
  EXPECT_EQ(j["written"], nullptr);
  EXPECT_EQ(j["message"], nullptr);
  EXPECT_EQ(j["found"]["ip"], "10.0.0.20");
}

// The failed read still carries SERIAL_PRESET, which the JSON shows (115200 baud) beside the error
// code and the http channel, while the status is FAILED.
TEST(SerialCommandGet, AReadThatFailedShowsTheStartValuesAndFails) {
  fake_serial_net net;
  net.units = {make_unit(unit_setup{})};
  net.read = read_of(SERIAL_PRESET, RC_TIMEOUT);
  net.read.via_http = true;
  const run_result r = run(net, get_options("10.0.0.20", true));
  EXPECT_EQ(r.status, SERIAL_EXIT_FAILED);
  EXPECT_NE(r.err.find("did not report its serial settings (Timeout.)"), std::string::npos)
      << r.err;
  const nlohmann::json j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["success"], false);
  EXPECT_EQ(j["read"]["result"], RC_TIMEOUT);
  EXPECT_EQ(j["read"]["result_text"], "Timeout.");
  EXPECT_EQ(j["read"]["channel"], "http");
  EXPECT_EQ(j["read"]["settings"]["baud"], 115200);
}

// Given settings replace those read and the rest keep their bits: 0x05 at 9600 stays 0x05 at index
// 3; Odd on 7 bits gives 0x12; 8, None, 1 turns 0x15 into 0; 2 stop bits turn 0x11 into 0x15.
// Writes go out with marker 0 even when the read had 2 or 1.
TEST(SerialCommandSet, ChangesWhatIsGivenAndKeepsTheRest) {
  struct set_case {
    const char* what;
    unit_setup unit;
    serial_settings before;
    serial_command_options options;
    serial_settings written;
  };
  const set_case cases[] = {
      {"rate only keeps 8E2",
       unit_setup{},
       {0, 7, 0x05, 0},
       set_options(9600, std::nullopt, std::nullopt, std::nullopt),
       {0, 3, 0x05, 0}},
      {"7 bits with odd parity",
       unit_setup{},
       {0, 7, 0, 0},
       set_options(std::nullopt, 7, 2, std::nullopt),
       {0, 7, 0x12, 0}},
      {"back to 8N1 from 7E2",
       unit_setup{},
       {0, 3, 0x15, 0},
       set_options(std::nullopt, 8, 0, 1),
       {0, 3, 0x00, 0}},
      {"stop bits only",
       unit_setup{},
       {0, 0, 0x11, 0},
       set_options(std::nullopt, std::nullopt, std::nullopt, 2),
       {0, 0, 0x15, 0}},
      {"a rate past the list replaced",
       unit_setup{},
       {0, 12, 0x01, 0},
       set_options(1200, std::nullopt, std::nullopt, std::nullopt),
       {0, 0, 0x01, 0}},
      {"mota7 top rate",
       mota7_unit(),
       {2, 7, 0, 0},
       set_options(921600, std::nullopt, std::nullopt, std::nullopt),
       {0, 10, 0, 0}},
      {"mota7 with the fixed format given as shown",
       mota7_unit(),
       {2, 9, 0, 0},
       set_options(230400, 8, 0, 1),
       {0, 8, 0, 0}},
  };
  for (const set_case& c : cases) {
    fake_serial_net net;
    net.units = {make_unit(c.unit)};
    net.read = read_of(c.before);
    const run_result r = run(net, c.options);
    EXPECT_EQ(r.status, SERIAL_EXIT_OK) << c.what << ": " << r.err;
    ASSERT_EQ(net.writes.size(), 1u) << c.what;
    const serial_settings& w = net.writes[0];
    EXPECT_EQ(w.marker, c.written.marker) << c.what;
    EXPECT_EQ(w.baud_index, c.written.baud_index) << c.what;
    EXPECT_EQ(w.line_format, c.written.line_format) << c.what;
    EXPECT_EQ(w.zero, 0) << c.what;
    EXPECT_EQ(net.searches, 2) << c.what << ": a fresh search at the end";
  }
}

// A failed read leaves only the dialog's start values, which are not the
// unit's: a set writes nothing it does not know. It needs every setting,
// and then writes exactly those.
TEST(SerialCommandSet, AfterAFailedReadOnlyACompleteSetIsWritten) {
  fake_serial_net net;
  net.units = {make_unit(unit_setup{})};
  net.read = read_of(SERIAL_PRESET, RC_TIMEOUT);
  const run_result partial = run(net, set_options(9600, std::nullopt, std::nullopt, std::nullopt));
  EXPECT_EQ(partial.status, SERIAL_EXIT_FAILED);
  EXPECT_EQ(partial.err,
            "volmctl: the unit did not report its serial settings (Timeout.); nothing was "
            "written: give --baud, --data, --parity and --stop\n"
            "The serial settings could not be read from the unit. Timeout.\n");
  EXPECT_EQ(partial.out, "");
  EXPECT_TRUE(net.writes.empty());

  // Three of four settings are still not enough after a failed read; the JSON shows written as
  // null.
  const run_result three = run(net, set_options(9600, 8, 0, std::nullopt, true));
  EXPECT_EQ(three.status, SERIAL_EXIT_FAILED);
  const nlohmann::json j = nlohmann::json::parse(three.out);
  EXPECT_FALSE(j["success"]);
  EXPECT_EQ(j["written"], nullptr);
  EXPECT_EQ(j["read"]["result"], RC_TIMEOUT);
  EXPECT_TRUE(net.writes.empty());

  // With all four given the write goes out, with a note on the error output that the unit's own
  // values were unknown.
  const run_result all = run(net, set_options(9600, 7, 2, 2));
  EXPECT_EQ(all.status, SERIAL_EXIT_OK);
  EXPECT_EQ(all.err,
            "volmctl: the unit did not report its serial settings (Timeout.); the settings given "
            "are written\n");
  ASSERT_EQ(net.writes.size(), 1u);
  EXPECT_EQ(net.writes[0].baud_index, 3);
  EXPECT_EQ(net.writes[0].line_format, 0x16);  // 7 bits, Odd, 2 stop bits
}

TEST(SerialCommandSet, TellsWhereTheUnitIsAfterTheWrite) {
  fake_serial_net net;
  unit_setup moved;
  moved.ip = "10.0.0.99";
  unit_setup other;
  other.ip = "10.0.0.5";
  other.mac_last = 0x07;
  net.units = {make_unit(unit_setup{}), make_unit(other)};
  net.units_after_write = {make_unit(other), make_unit(moved)};
  net.read = read_of({0, 7, 0, 0});
  net.write_via_http = true;
  const run_result human = run(net, set_options(9600, 7, 1, std::nullopt));
  EXPECT_EQ(human.status, SERIAL_EXIT_OK);
  EXPECT_EQ(human.out,
            "Serial settings written (http): 9600 baud, 7 data bits, parity Even, 1 stop bit.\n"
            "Unit 02564F000001 is now at 10.0.0.99 (Online, Static IP).\n");

  // With writes cleared, the next run's first search sees the original units again.
  net.writes.clear();
  // Parity 1 is even; 7 bits with 2 stop bits and even parity give 0x15.
  const run_result json = run(net, set_options(9600, 7, 1, 2, true));
  ASSERT_EQ(json.status, SERIAL_EXIT_OK);
  const nlohmann::json j = nlohmann::json::parse(json.out);
  EXPECT_EQ(j["operation"], "set");
  EXPECT_EQ(j["written"]["channel"], "http");
  EXPECT_EQ(j["written"]["result"], 0);
  EXPECT_EQ(j["written"]["settings"]["line_format"], 0x15);
  EXPECT_EQ(j["written"]["settings"]["parity"], "even");
  EXPECT_EQ(j["written"]["settings"]["stop_bits"], 2);
  EXPECT_EQ(j["found"]["ip"], "10.0.0.99");
}

// Each refusal ends with SERIAL_EXIT_INVALID after the one search and read, before any write.
// Seven bits without parity is refused whether the bits or the parity is what changes. A setting
// not given must be usable as read: an unoffered rate (index 13) or parity code 3 needs its
// option.
TEST(SerialCommandSet, ChoicesTheDialogWouldNotTakeWriteNothing) {
  struct refused_case {
    const char* what;
    unit_setup unit;
    serial_settings before;
    serial_command_options options;
    std::string err;
  };
  const refused_case cases[] = {
      {"7 data bits, parity None",
       unit_setup{},
       {0, 7, 0, 0},
       set_options(std::nullopt, 7, std::nullopt, std::nullopt),
       seven_bits_refusal},
      {"parity None on a 7-bit unit",
       unit_setup{},
       {0, 7, 0x11, 0},
       set_options(std::nullopt, std::nullopt, 0, std::nullopt),
       seven_bits_refusal},
      {"rate outside the generic range",
       unit_setup{},
       {0, 7, 0, 0},
       set_options(1000000, std::nullopt, std::nullopt, std::nullopt),
       "volmctl: 1000000 baud is not offered for this unit (offered: 1200 2400 4800 9600 19200 "
       "38400 57600 115200 230400 460800 921600)\n"},
      {"mota7 9600",
       mota7_unit(),
       {2, 7, 0, 0},
       set_options(9600, std::nullopt, std::nullopt, std::nullopt),
       "volmctl: 9600 baud is not offered for this unit (offered: 115200 230400 460800 "
       "921600)\n"},
      {"mota7 7 data bits",
       mota7_unit(),
       {2, 7, 0, 0},
       set_options(std::nullopt, 7, 1, std::nullopt),
       "volmctl: data bits, parity and stop bits of this unit are fixed at 8, None, 1\n"},
      {"unit rate not offered and no --baud",
       unit_setup{},
       {0, 13, 0, 0},
       set_options(std::nullopt, 8, std::nullopt, std::nullopt),
       "volmctl: the unit's rate is not among those offered (1200 2400 4800 9600 19200 38400 "
       "57600 115200 230400 460800 921600); give --baud\n"},
      {"parity 3 and no --parity",
       unit_setup{},
       {0, 7, 0x03, 0},
       set_options(9600, std::nullopt, std::nullopt, std::nullopt),
       "volmctl: the unit's parity setting is unknown; give --parity\n"},
  };
  for (const refused_case& c : cases) {
    fake_serial_net net;
    net.units = {make_unit(c.unit)};
    net.read = read_of(c.before);
    const run_result r = run(net, c.options);
    EXPECT_EQ(r.status, SERIAL_EXIT_INVALID) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_TRUE(net.writes.empty()) << c.what;
    EXPECT_EQ(net.searches, 1) << c.what;
  }
}

// Two-rate and four-rate DIP units and the plx4 pump report a message instead of settings and are
// never written, by get or set; when the read fails the message says so and names no rate.
TEST(SerialCommand, UnitsWhoseRateIsFixedShowTheirTextAndAreNeverWritten) {
  unit_setup motu7;
  motu7.device_name = "MOTU7-GW";
  motu7.model = "U1";
  unit_setup ozu;
  ozu.device_name = "OZU-LINK";
  ozu.model = "Z1";
  ozu.sdata = "OZU";
  unit_setup plx4;
  plx4.device_name = "PLX4100";
  plx4.model = "P4";
  plx4.firmware = 637;
  struct fixed_case {
    const char* what;
    unit_setup unit;
    serial_settings read;
    const char* path;
    std::string text;  // as the box shows it
    int read_result = 0;
  };
  const fixed_case cases[] = {
      {"motu7",
       motu7,
       {1, 6, 0, 0},
       "dip_two_rate",
       "Device MOTU7-GW-U1 is configured to baudrate 57600.\r\nTo change baudrate set "
       "DIP-switch and restart unit:\r\n 57600  - DIP1=OFF\r\n 115200 - DIP1=ON"},
      {"ozu",
       ozu,
       {1, 9, 0, 0},
       "dip_four_rate",
       "Device OZU-LINK-Z1 is configured to baudrate 460800.\r\nTo change baudrate set "
       "DIP-switch and restart unit:\r\n 57600  - DIP1=OFF, DIP2=OFF\r\n 115200 - DIP1=ON, "
       "DIP2=OFF\r\n 230400 - DIP1=OFF, DIP2=ON\r\n 460800 - DIP1=ON, DIP2=ON"},
      {"plx4", plx4, SERIAL_PRESET, "plx4_fixed",
       "Pump PLX4100 has fixed baudrate 115200. No change is available!"},
      // A rate the unit did not report is not named.
      {"motu7 unread",
       motu7,
       {1, 7, 0, 0},
       "dip_two_rate",
       "The baudrate of device MOTU7-GW-U1 could not be read. Timeout.\r\nTo change baudrate set "
       "DIP-switch and restart unit:\r\n 57600  - DIP1=OFF\r\n 115200 - DIP1=ON",
       RC_TIMEOUT},
  };
  for (const fixed_case& c : cases) {
    std::string shown = c.text;
    // Erasing one character at each CRLF drops the CR, leaving the LF that human output uses; JSON
    // keeps the CRLF text.
    for (std::size_t at; (at = shown.find("\r\n")) != std::string::npos;) shown.erase(at, 1);
    for (const bool set : {false, true}) {
      const std::string what = std::string(c.what) + (set ? " set" : " get");
      fake_serial_net net;
      net.units = {make_unit(c.unit)};
      net.read = read_of(c.read, c.read_result);
      serial_command_options o =
          set ? set_options(115200, std::nullopt, std::nullopt, std::nullopt) : get_options();
      const run_result human = run(net, o);
      // A set on these units always fails, and so does a get whose read failed; only a successful
      // get shows the text as its answer.
      const bool fails = set || c.read_result != RC_SUCCESS;
      EXPECT_EQ(human.status, fails ? SERIAL_EXIT_FAILED : SERIAL_EXIT_OK) << what;
      // The text is the answer of a reading, the error of anything else.
      const std::string& shown_on = fails ? human.err : human.out;
      EXPECT_NE(shown_on.find(shown + "\n"), std::string::npos) << what << ": " << shown_on;
      if (fails) {
        EXPECT_EQ(human.out.find(shown), std::string::npos) << what;
      }
      o.json = true;
      const run_result json = run(net, o);
      const nlohmann::json j = nlohmann::json::parse(json.out);
      EXPECT_EQ(j["message"], c.text) << what;
      EXPECT_EQ(j["path"], c.path) << what;
      EXPECT_EQ(j["changeable"], false) << what;
      EXPECT_EQ(j["written"], nullptr) << what;
      EXPECT_TRUE(net.writes.empty()) << what;
    }
  }
}

// Units found in use or unreachable are stopped before any read; the message goes to the error
// output only, and JSON carries it with read and written null and the found status.
TEST(SerialCommand, AUnitThatIsNotOnlineIsNeitherReadNorWritten) {
  for (const std::int32_t status : {STATUS_IN_USE, STATUS_UNREACHABLE}) {
    for (const bool set : {false, true}) {
      unit_setup setup;
      setup.status = status;
      fake_serial_net net;
      net.units = {make_unit(setup)};
      const serial_command_options o =
          set ? set_options(9600, std::nullopt, std::nullopt, std::nullopt) : get_options();
      const run_result r = run(net, o);
      EXPECT_EQ(r.status, SERIAL_EXIT_FAILED);
      EXPECT_EQ(r.err, "Device is not online! Configuration is not possible.\n");
      EXPECT_EQ(r.out.find("Device is not online"), std::string::npos) << r.out;
      EXPECT_EQ(net.reads, 0);
      EXPECT_TRUE(net.writes.empty());
      serial_command_options json = o;
      json.json = true;
      const nlohmann::json j = nlohmann::json::parse(run(net, json).out);
      EXPECT_EQ(j["read"], nullptr);
      EXPECT_EQ(j["written"], nullptr);
      EXPECT_EQ(j["message"], "Device is not online! Configuration is not possible.");
      EXPECT_EQ(j["found"]["status"], status);
    }
  }
}

// A code without a known reason prints only the sentence; no search follows a failed write.
TEST(SerialCommandSet, AFailedWriteShowsTheProgramsSentenceAndCode) {
  struct failure_case {
    int code;
    const char* out;
  };
  const failure_case cases[] = {
      {RC_TIMEOUT, "Configuration of serial settings failed! Timeout.\n"},
      {RC_ACCESS_DENIED, "Configuration of serial settings failed! Access denied.\n"},
      {12345, "Configuration of serial settings failed!\n"},
  };
  for (const failure_case& c : cases) {
    fake_serial_net net;
    net.units = {make_unit(unit_setup{})};
    net.read = read_of({0, 7, 0, 0});
    net.write_code = c.code;
    const run_result r = run(net, set_options(9600, std::nullopt, std::nullopt, std::nullopt));
    EXPECT_EQ(r.status, SERIAL_EXIT_FAILED) << c.code;
    EXPECT_EQ(r.err, c.out) << c.code;
    EXPECT_EQ(r.out, "") << c.code;
    EXPECT_EQ(net.searches, 1) << c.code << ": no search after a failure";
  }
}

// The search finds a unit, but not at the requested address, so nothing is read.
TEST(SerialCommand, AnAddressNoUnitHoldsFails) {
  fake_serial_net net;
  net.units = {make_unit(unit_setup{})};
  const run_result r = run(net, get_options("10.0.0.21"));
  EXPECT_EQ(r.status, SERIAL_EXIT_FAILED);
  EXPECT_EQ(r.err, "volmctl: no unit found at 10.0.0.21\n");
  EXPECT_EQ(net.reads, 0);
}

// Names map to the parity codes used in the line format; an unknown name gives -1.
TEST(SerialCommand, ParityNames) {
  EXPECT_EQ(parity_from_name("none"), 0);
  EXPECT_EQ(parity_from_name("even"), 1);
  EXPECT_EQ(parity_from_name("odd"), 2);
  EXPECT_EQ(parity_from_name("mark"), -1);
}

}  // namespace
}  // namespace volm
