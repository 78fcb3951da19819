/*
 * Exercises run_info_command, which reads, edits or rewrites a unit's identity block, against a
 * fake network so every search, read and write can be counted and inspected. fake_info_net hands
 * the command an info_command_env of three callbacks. Its search switches to units_after_write
 * once a write is recorded, so tests can see where a unit turns up afterwards. run captures out
 * and err and gives an input stream with nobody to answer, so any confirmation question goes
 * unanswered. check_info_options is tested on its own, then whole runs check posted bytes, serial
 * follow-up, text and JSON output and exit status.
 */
#include "cli/info_command.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "command_fixture.h"
#include "platform/result_codes.h"

namespace volm {
namespace {

using test::captured_stream;
using test::make_unit;
using test::unit_setup;
namespace uo = unit_info_offset;
namespace io = dev_info_offset;

// Matched exactly as the command prints it; tests look for it at the very start of the error
// output to tell whether the question was asked.
const char* const question_line =
    "Warning: Current device will reconfigure device info after startup!\n"
    "Do you wan't to continue anyway?\n";

// Fake units: what each search finds, the info block a GET returns, what a
// write answers; every call recorded.
struct fake_info_net {
  // Returned by every search until a write has been recorded.
  std::vector<device_record> units;
  std::vector<device_record> units_after_write;  // empty: the same as units
  int read_code = RC_SUCCESS;
  // The unit info block a read copies out; zero-filled unless a test fills it, and copied only
  // when read_code is RC_SUCCESS.
  std::uint8_t block[UNIT_INFO_SIZE] = {};
  int write_code = RC_SUCCESS;
  // Answer of the serial follow-up, used only when the write succeeded and the request carries
  // FOLLOW_UP_SERIAL_WRITE.
  int serial_code = RC_SUCCESS;
  int searches = 0;
  int reads = 0;
  // Each request apply received, in order; failed writes are recorded too, so its size counts
  // attempts.
  std::vector<dev_info_request> writes;

  info_command_env env() {
    info_command_env e;
    // The list chosen depends on writes, so the search after a write sees units_after_write when a
    // test set one, and units otherwise.
    e.search = [this] {
      ++searches;
      return test::list_of(!writes.empty() && !units_after_write.empty() ? units_after_write
                                                                         : units);
    };
    e.read_unit_info = [this](const device_record&, std::uint8_t* out, std::size_t size) {
      ++reads;
      // At most sizeof block bytes are copied, so a larger requested size leaves the rest of out
      // as it was.
      if (read_code == RC_SUCCESS) std::memcpy(out, block, std::min(size, sizeof block));
      return read_code;
    };
    // Mirrors a two-stage write: result starts as write_code, and only a successful write with a
    // serial follow-up calls before_serial and then overwrites result with serial_code, so a
    // serial failure becomes the overall result while write_result stays 0.
    e.apply = [this](const device_record&, const dev_info_request& request,
                     const std::function<void()>& before_serial, dev_info_apply_result* out) {
      writes.push_back(request);
      dev_info_apply_result r;
      r.write_result = r.result = write_code;
      if (write_code == RC_SUCCESS && request.follow_up.marker == FOLLOW_UP_SERIAL_WRITE) {
        before_serial();
        r.serial_attempted = true;
        r.serial_result = r.result = serial_code;
      }
      *out = r;
      return r.result;
    };
    return e;
  }
};

struct run_result {
  int status;
  std::string out;
  std::string err;
};

// A fresh env is built per run, but counters and recorded writes stay in net, so a second run on
// the same net adds to them.
run_result run(fake_info_net& net, const info_command_options& o) {
  captured_stream out, err, in;  // in: no terminal, nobody to answer
  const int status = run_info_command(o, net.env(), out.get(), err.get(), in.get());
  return {status, out.text(), err.text()};
}

info_command_options options_for(info_operation op, bool json = false, bool yes = false) {
  info_command_options o;
  o.unit_ip = "10.0.0.20";
  o.operation = op;
  o.json = json;
  o.yes = yes;
  return o;
}

dev_info ident_of(const device_record& rec) { return rec.info.ident; }

// Each case sets one option on a set request; fits means check_info_options returns no message.
// Text limits count bytes, not characters: two two-byte UTF-8 letters fill the 4-byte model, one
// more byte in front overflows it. Firmware is hex without prefix and must fit 16 bits: 000001A2
// passes with eight digits, 10000 fails. Dates are D.M.Y within the ranges the error message
// names, and a date longer than the edit is refused although its year value would fit.
TEST(InfoCommandOptions, EditsTheFieldsCanHold) {
  struct option_case {
    const char* what;
    std::optional<std::string> info_command_options::*option;
    std::string value;
    bool fits;
  };
  using O = info_command_options;
  const option_case cases[] = {
      {"device name of 16", &O::device_name, "ABCDEFGHIJKLMNOP", true},
      {"device name of 17", &O::device_name, "ABCDEFGHIJKLMNOPQ", false},
      {"model of 4", &O::model, "WXYZ", true},
      {"model of 5", &O::model, "WXYZ1", false},
      {"model of 4 bytes in 2 characters", &O::model, "\xC3\x84\xC3\x96", true},
      {"model of 5 bytes in 3 characters", &O::model, "A\xC3\x84\xC3\x96", false},
      {"oem name of 16", &O::oem_name, "0123456789ABCDEF", true},
      {"oem name of 17", &O::oem_name, "0123456789ABCDEFG", false},
      {"serial number of 8", &O::serial_number, "12345678", true},
      {"serial number of 9", &O::serial_number, "123456789", false},
      {"sdata of 12", &O::sdata, "SDATA-12CHAR", true},
      {"sdata of 13", &O::sdata, "SDATA-13CHARS", false},
      {"empty sdata", &O::sdata, "", true},
      {"firmware 637", &O::firmware, "637", true},
      {"firmware ffff", &O::firmware, "ffff", true},
      {"firmware with leading zeros", &O::firmware, "000001A2", true},
      {"firmware 10000", &O::firmware, "10000", false},
      {"firmware with 0x", &O::firmware, "0x637", false},
      {"firmware empty", &O::firmware, "", false},
      {"firmware not hex", &O::firmware, "63G", false},
      {"date", &O::date, "05.03.2019", true},
      {"short date", &O::date, "7.4.2021", true},
      {"all zero date", &O::date, "00.00.0000", true},
      {"date without year", &O::date, "7.4", false},
      {"date with dashes", &O::date, "2019-03-05", false},
      {"day 32", &O::date, "32.01.2020", false},
      {"month 13", &O::date, "01.13.2020", false},
      {"year 65536", &O::date, "01.01.65536", false},
      {"date with letters", &O::date, "1.2.20x0", false},
      {"date longer than the edit", &O::date, "01.01.00000000002", false},
  };
  for (const option_case& c : cases) {
    info_command_options o = options_for(info_operation::set);
    o.*c.option = c.value;
    EXPECT_EQ(!check_info_options(o).has_value(), c.fits) << c.what;
  }
  // The message names the option, its byte limit and the byte count given; default options show
  // the check does not depend on the operation.
  EXPECT_EQ(*check_info_options([] {
    info_command_options o;
    o.model = "WXYZ1";
    return o;
  }()),
            "--model takes at most 4 bytes; \"WXYZ1\" has 5");
}

// A bad option ends the run with INFO_EXIT_INVALID before any search, so nothing on the network is
// touched even with --yes.
TEST(InfoCommandOptions, RefusedEditsSendNothing) {
  fake_info_net net;
  net.units = {make_unit(unit_setup{})};
  info_command_options o = options_for(info_operation::set, false, true);
  o.date = "2019-03-05";
  const run_result r = run(net, o);
  EXPECT_EQ(r.status, INFO_EXIT_INVALID);
  EXPECT_EQ(r.err,
            "volmctl: --date takes DD.MM.YYYY (day 0-31, month 0-12, year 0-65535), not "
            "\"2019-03-05\"\n");
  EXPECT_EQ(net.searches, 0);
  EXPECT_TRUE(net.writes.empty());
}

// Every text filling its whole field, so no byte of the block is a NUL that
// ends a text: what is posted must be exactly these bytes.
TEST(InfoCommandSet, FullWidthTextsArePostedWhole) {
  fake_info_net net;
  unit_setup setup;
  // serial[1] and serial[2] of the unit's record come back as the write's follow-up baud_index and
  // line_format, as the checks below show.
  setup.serial[1] = 3;
  setup.serial[2] = 0x11;
  net.units = {make_unit(setup)};
  info_command_options o = options_for(info_operation::set);
  o.device_name = "ABCDEFGHIJKLMNOP";
  o.model = "WXYZ";
  o.oem_name = "0123456789abcdef";
  o.serial_number = "87654321";
  o.firmware = "1a2b";
  o.date = "07.04.2021";
  o.sdata = "SDATA-12CHAR";
  const run_result r = run(net, o);
  ASSERT_EQ(r.status, INFO_EXIT_OK) << r.err;
  ASSERT_EQ(net.writes.size(), 1u);
  dev_info expected{};
  std::memcpy(expected.bytes + io::device_name, "ABCDEFGHIJKLMNOP", 16);
  std::memcpy(expected.bytes + io::model, "WXYZ", 4);
  std::memcpy(expected.bytes + io::oem_name, "0123456789abcdef", 16);
  std::memcpy(expected.bytes + io::serial_number, "87654321", 8);
  // Firmware 1a2b is stored little-endian as 2B 1A, then year 2021 (0x07E5) little-endian as E5
  // 07, then month 4 and day 7.
  const std::uint8_t firmware_and_date[6] = {0x2B, 0x1A, 0xE5, 0x07, 4, 7};
  std::memcpy(expected.bytes + io::firmware, firmware_and_date, 6);
  std::memcpy(expected.bytes + io::sdata, "SDATA-12CHAR", 12);
  EXPECT_EQ(0, std::memcmp(net.writes[0].ident.bytes, expected.bytes, DEV_INFO_SIZE));
  // "Configure dev. info" has no serial follow-up; it carries the unit's
  // own rate and format.
  EXPECT_EQ(net.writes[0].follow_up.marker, FOLLOW_UP_NONE);
  EXPECT_EQ(net.writes[0].follow_up.baud_index, 3);
  EXPECT_EQ(net.writes[0].follow_up.line_format, 0x11);
  // Firmware is printed in upper-case hex whatever case was given; the unit line comes from the
  // search after the write.
  EXPECT_EQ(r.out,
            "Device info written.\n"
            "OEM name:      0123456789abcdef\n"
            "Device name:   ABCDEFGHIJKLMNOP\n"
            "Model:         WXYZ\n"
            "Serial number: 87654321\n"
            "Firmware:      1A2B\n"
            "Firmware date: 07.04.2021\n"
            "SDATA:         SDATA-12CHAR\n"
            "Web page: http://10.0.0.20\n"
            "Unit 02564F000001 is now at 10.0.0.20 (Online, Static IP).\n");
  // One search to find the unit and one after the write to report where it is.
  EXPECT_EQ(net.searches, 2);
}

// Fields not given keep what the dialog shows, which is the text up to its
// first zero: bytes a unit kept behind that zero, and bytes 50-51, are not
// posted back.
TEST(InfoCommandSet, FieldsNotGivenKeepWhatTheDialogShows) {
  fake_info_net net;
  device_record rec = make_unit(unit_setup{});
  std::uint8_t* id = unit_info_bytes(&rec.info) + uo::ident;
  std::memcpy(id + io::device_name + 10, "JUNK", 4);  // behind "KVELO5-GW\0"
  id[50] = 0x5A;
  id[51] = 0xA5;
  net.units = {rec};
  info_command_options o = options_for(info_operation::set);
  o.model = "G2";
  ASSERT_EQ(run(net, o).status, INFO_EXIT_OK);
  ASSERT_EQ(net.writes.size(), 1u);
  // The expected block is a clean unit's identity: the junk and bytes 50-51 come out as in an
  // untouched unit, and only the model differs.
  dev_info expected = ident_of(make_unit(unit_setup{}));
  // A shorter text is padded with zeros to the field's full 4 bytes.
  std::memcpy(expected.bytes + io::model, "G2\0\0", 4);
  EXPECT_EQ(0, std::memcmp(net.writes[0].ident.bytes, expected.bytes, DEV_INFO_SIZE));
}

// With no edit given, the posted identity equals the unit's own, byte for byte.
TEST(InfoCommandSet, NoEditsPostTheCurrentIdentity) {
  fake_info_net net;
  net.units = {make_unit(unit_setup{})};
  ASSERT_EQ(run(net, options_for(info_operation::set)).status, INFO_EXIT_OK);
  ASSERT_EQ(net.writes.size(), 1u);
  const dev_info current = ident_of(net.units[0]);
  EXPECT_EQ(0, std::memcmp(net.writes[0].ident.bytes, current.bytes, DEV_INFO_SIZE));
}

// vqk6310 replaces names, model and serial number with fixed values and clears SDATA, keeps the
// module's firmware and date, and asks for a serial follow-up at index 3 (9600 baud in the JSON)
// with line format 0.
TEST(InfoCommandVqk6310, ComposesTheIdentityAndTheSerialFollowUp) {
  fake_info_net net;
  unit_setup setup;
  setup.device_name = "KVELO5-GATEWAY01";  // full width: bytes 8-15 are dropped by the dialog
  setup.module_firmware = 637;
  setup.module_year = 2019;
  setup.module_month = 3;
  setup.module_day = 5;
  setup.sdata = "SOMETHING";
  net.units = {make_unit(setup)};
  const run_result r = run(net, options_for(info_operation::vqk6310, true));
  ASSERT_EQ(r.status, INFO_EXIT_OK) << r.err;
  ASSERT_EQ(net.writes.size(), 1u);
  dev_info expected{};
  std::memcpy(expected.bytes + io::device_name, "VQK6310", 7);
  std::memcpy(expected.bytes + io::model, "TW9", 3);
  std::memcpy(expected.bytes + io::oem_name, "VQK6310", 7);
  std::memcpy(expected.bytes + io::serial_number, "SN000001", 8);
  // 0x637 little-endian is 37 06, year 2019 (0x07E3) is E3 07, then month 3 and day 5.
  const std::uint8_t firmware_and_date[6] = {0x37, 0x06, 0xE3, 0x07, 3, 5};
  std::memcpy(expected.bytes + io::firmware, firmware_and_date, 6);
  EXPECT_EQ(0, std::memcmp(net.writes[0].ident.bytes, expected.bytes, DEV_INFO_SIZE));
  const serial_settings& f = net.writes[0].follow_up;
  EXPECT_EQ(f.marker, FOLLOW_UP_SERIAL_WRITE);
  EXPECT_EQ(f.baud_index, 3);
  EXPECT_EQ(f.line_format, 0);

  // JSON was requested, so the whole output parses as one object.
  const nlohmann::json j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["operation"], "vqk6310");
  EXPECT_EQ(j["success"], true);
  EXPECT_EQ(j["identity"]["device_name"], "VQK6310");
  EXPECT_EQ(j["identity"]["firmware"], "637");
  // firmware is the hex text, firmware_value the same number as an integer.
  EXPECT_EQ(j["identity"]["firmware_value"], 0x637);
  EXPECT_EQ(j["identity"]["firmware_date"], "05.03.2019");
  EXPECT_EQ(j["identity"]["sdata"], "");
  EXPECT_EQ(j["write"]["result"], 0);
  EXPECT_EQ(j["follow_up"]["attempted"], true);
  EXPECT_EQ(j["follow_up"]["baud"], 9600);
  EXPECT_EQ(j["follow_up"]["result"], 0);
  EXPECT_EQ(j["web_page"], "http://10.0.0.20");
  EXPECT_EQ(j["found"]["mac"], "02564F000001");
}

// Each family is tried with both writing operations. The generic unit is written without a
// question; ozu, mota7 and plx4 ask, and with nobody answering the run declines unless --yes skips
// the question; brask is refused with or without --yes.
TEST(InfoCommand, QuestionOrRefusalByFamily) {
  unit_setup ozu;
  ozu.sdata = "OZU";
  unit_setup mota7;
  mota7.device_name = "MOTA7-GW";
  unit_setup plx4;
  plx4.device_name = "PLX4100";
  plx4.firmware = 637;
  unit_setup brask;
  brask.device_name = "BRASK-KVELO";
  struct family_case {
    const char* what;
    unit_setup unit;
    bool yes;
    int status;
    bool asked;
    bool written;
  };
  const family_case cases[] = {
      {"generic", unit_setup{}, false, INFO_EXIT_OK, false, true},
      {"ozu unanswered", ozu, false, INFO_EXIT_DECLINED, true, false},
      {"ozu --yes", ozu, true, INFO_EXIT_OK, false, true},
      {"mota7 unanswered", mota7, false, INFO_EXIT_DECLINED, true, false},
      {"plx4 unanswered", plx4, false, INFO_EXIT_DECLINED, true, false},
      {"plx4 --yes", plx4, true, INFO_EXIT_OK, false, true},
      {"brask", brask, false, INFO_EXIT_FAILED, false, false},
      {"brask --yes", brask, true, INFO_EXIT_FAILED, false, false},
  };
  for (const family_case& c : cases) {
    for (const info_operation op : {info_operation::set, info_operation::vqk6310}) {
      fake_info_net net;
      net.units = {make_unit(c.unit)};
      const run_result r = run(net, options_for(op, false, c.yes));
      EXPECT_EQ(r.status, c.status) << c.what;
      // find == 0 means the question is the first thing on the error output.
      EXPECT_EQ(r.err.find(question_line) == 0, c.asked) << c.what << ": " << r.err;
      EXPECT_EQ(net.writes.size(), c.written ? 1u : 0u) << c.what;
      if (c.status == INFO_EXIT_FAILED) {
        // The refusal is an error: the error output carries it, the result none.
        EXPECT_EQ(r.err, "Configuration is not allowed for this unit!\n") << c.what;
        EXPECT_EQ(r.out, "") << c.what;
      }
      if (c.status == INFO_EXIT_DECLINED) {
        EXPECT_EQ(r.err, std::string(question_line) +
                             "volmctl: not confirmed; run again with --yes to go on\n");
        EXPECT_EQ(r.out, "") << c.what;
      }
    }
  }
}

// No search follows a failed write, so each run counts only the one that found the unit. The last
// case passes the identity write but fails the serial follow-up and still reports Operation
// failed!, with write.result 0.
TEST(InfoCommand, FailedWritesShowOperationFailed) {
  struct failure_case {
    info_operation op;
    int write_code;
    int serial_code;
    const char* message;  // on the error output
    int searches;
  };
  const failure_case cases[] = {
      {info_operation::set, RC_OPEN_FAILED, 0, "Operation failed! Connection failed.\n", 1},
      {info_operation::set, RC_ACCESS_DENIED, 0, "Operation failed! Access denied.\n", 1},
      {info_operation::vqk6310, RC_TIMEOUT, 0, "Operation failed! Timeout.\n", 1},
      {info_operation::vqk6310, 0, RC_TIMEOUT, "Operation failed! Timeout.\n", 1},
  };
  for (const failure_case& c : cases) {
    fake_info_net net;
    net.units = {make_unit(unit_setup{})};
    net.write_code = c.write_code;
    net.serial_code = c.serial_code;
    const run_result r = run(net, options_for(c.op));
    EXPECT_EQ(r.status, INFO_EXIT_FAILED) << c.message;
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(r.out, "") << c.message;
    EXPECT_EQ(net.searches, c.searches) << c.message;
    // A second run on the same net; its JSON carries the short message, and web_page and found are
    // null after a failure.
    const run_result j = run(net, options_for(c.op, true));
    const nlohmann::json outcome = nlohmann::json::parse(j.out);
    EXPECT_EQ(outcome["message"], "Operation failed!");
    EXPECT_EQ(outcome["web_page"], nullptr);
    EXPECT_EQ(outcome["found"], nullptr);
    EXPECT_EQ(outcome["write"]["result"], c.write_code);
  }
}

// The search saw the default unit while the read block holds a renamed identity, so the printed
// names prove the output is taken from the read.
TEST(InfoCommandGet, PrintsTheIdentityOfTheUnitsCurrentBlock) {
  fake_info_net net;
  net.units = {make_unit(unit_setup{})};  // what the search saw
  unit_setup now;
  now.device_name = "RENAMED-UNIT-16B";
  now.model = "MDL4";
  now.serial_number = "ABCDEFGH";
  now.firmware = 0x637;
  const device_record current = make_unit(now);
  std::memcpy(net.block, unit_info_bytes(&current.info), UNIT_INFO_SIZE);
  std::uint8_t* id = net.block + uo::ident;
  // Firmware date 05.03.2019 set by hand: year little-endian, then month and day.
  detail::put_le16(id + io::fw_year, 2019);
  id[io::fw_month] = 3;
  id[io::fw_day] = 5;

  const run_result r = run(net, options_for(info_operation::get));
  EXPECT_EQ(r.status, INFO_EXIT_OK);
  EXPECT_EQ(r.out,
            "OEM name:      VOLM\n"
            "Device name:   RENAMED-UNIT-16B\n"
            "Model:         MDL4\n"
            "Serial number: ABCDEFGH\n"
            "Firmware:      637\n"
            "Firmware date: 05.03.2019\n"
            "SDATA:         \n"
            "Unit 02564F000001 is at 10.0.0.20 (Online, Static IP).\n");
  // A get reads once and writes nothing; the unit line still comes from the search.
  EXPECT_EQ(net.reads, 1);
  EXPECT_TRUE(net.writes.empty());

  const nlohmann::json j =
      nlohmann::json::parse(run(net, options_for(info_operation::get, true)).out);
  EXPECT_EQ(j["operation"], "get");
  EXPECT_EQ(j["access"], "allowed");
  EXPECT_EQ(j["identity"]["device_name"], "RENAMED-UNIT-16B");
  EXPECT_EQ(j["identity"]["firmware_value"], 0x637);
  // The first 32 hex digits are the first 16 bytes of the identity dump.
  EXPECT_EQ(j["identity"]["bytes"].get<std::string>().substr(0, 32),
            "52454E414D45442D554E49542D313642");
  // A get report has no write section at all.
  EXPECT_FALSE(j.contains("write"));
}

// A failed read is reported like a failed write: status FAILED, the reason on the error output and
// nothing on the output.
TEST(InfoCommandGet, AFailedReadShowsOperationFailed) {
  fake_info_net net;
  net.units = {make_unit(unit_setup{})};
  net.read_code = RC_TIMEOUT;
  const run_result r = run(net, options_for(info_operation::get));
  EXPECT_EQ(r.status, INFO_EXIT_FAILED);
  EXPECT_EQ(r.err, "Operation failed! Timeout.\n");
  EXPECT_EQ(r.out, "");
}

// Bytes that are not valid UTF-8 in the model must not break the JSON: the parse succeeds and the
// raw bytes stay visible in the hex dump at characters 32-39.
TEST(InfoCommand, UnitTextsThatAreNoUtf8StillGiveValidJson) {
  fake_info_net net;
  net.units = {make_unit(unit_setup{})};
  const device_record current = make_unit(unit_setup{});
  std::memcpy(net.block, unit_info_bytes(&current.info), UNIT_INFO_SIZE);
  const std::uint8_t junk[4] = {0xFF, 0xC3, 0x28, 0x80};
  std::memcpy(net.block + uo::ident + io::model, junk, 4);
  const run_result r = run(net, options_for(info_operation::get, true));
  ASSERT_EQ(r.status, INFO_EXIT_OK);
  const nlohmann::json j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["identity"]["bytes"].get<std::string>().substr(32, 8), "FFC32880");
}

}  // namespace
}  // namespace volm
