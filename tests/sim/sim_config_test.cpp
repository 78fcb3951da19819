/*
 * Checks the simulator's configuration reader. parse_config turns JSON text into a vector of
 * sim_unit and returns RC_SUCCESS, or RC_INVALID_DATA with a message that names where the bad
 * value sits, such as units[0].serial[2]. load_config reads a file and reports RC_FILE_NOT_FOUND
 * with its path. The tests cover defaults filled in from an address alone, each key landing in its
 * field, presets, TCP port choices, fault names and their bit masks, baud codes derived from the
 * serial record, and a long list of refused inputs.
 */
#include "sim/sim_config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/result_codes.h"
#include "platform/sockets.h"
#include "sim/sim_units.h"

namespace volm::sim {
namespace {

// A parse failure is reported with the offending text, and the function returns 0 so the test
// continues.
std::uint32_t ip(const char* text) {
  std::uint32_t a = 0;
  EXPECT_TRUE(net::parse_ipv4(text, &a)) << text;
  return a;
}

// Units read so far are returned even if parsing failed, so the size assertions that follow also
// fail.
std::vector<sim_unit> parse_ok(const std::string& text) {
  std::vector<sim_unit> units;
  std::string error;
  EXPECT_EQ(parse_config(text.data(), text.size(), &units, &error), RC_SUCCESS) << error;
  return units;
}

// Two units are given so that the generated MAC and serial number can be compared between them.
TEST(SimConfig, AddressAloneGivesUsableDefaults) {
  const auto units = parse_ok(R"({"units":[{"address":"10.1.2.3"},{"address":"10.1.2.4"}]})");
  ASSERT_EQ(units.size(), 2u);
  const sim_unit& u = units[0];
  EXPECT_EQ(u.address, ip("10.1.2.3"));
  // A unit without a name is named from its position; the first is u1.
  EXPECT_EQ(u.name, "u1");
  EXPECT_EQ(u.family, "KVELO5");
  EXPECT_EQ(u.configured.ip, ip("10.1.2.3"));
  EXPECT_EQ(u.configured.mask, ip("255.255.255.0"));
  // The configured address copies the unit's address, while the current address starts at 0.
  EXPECT_EQ(u.current.ip, 0u);
  EXPECT_EQ(u.tcp_ports, (std::vector<std::uint16_t>{10001, 10011, 80}));
  EXPECT_EQ(u.faults, 0u);
  EXPECT_EQ(u.late_ms, 2500);
  EXPECT_FALSE(u.ignore_udp);
  EXPECT_FALSE(u.keep_identity);
  EXPECT_EQ(u.restart_ms, 3000);
  EXPECT_EQ(u.http_drip_ms, 300);
  EXPECT_EQ(u.serial_tail,
            (std::array<std::uint8_t, 8>{0x5A, 0xA5, 0x10, 0x20, 0x30, 0x40, 0xC3, 0x3C}));
  EXPECT_EQ(u.after_window_ms, 3600);
  EXPECT_EQ(u.ident.device_name, "KVELO5-GW");
  EXPECT_EQ(u.serial, (std::array<std::uint8_t, 4>{0, 7, 0, 0}));
  // Units without a configured MAC or serial number must still differ.
  EXPECT_NE(units[0].mac, units[1].mac);
  EXPECT_NE(units[0].ident.serial_number, units[1].ident.serial_number);
}

// Every key at once. Explicit values win over the plx4 preset: the preset's device name is
// PLX4100, but ident gives PLX4100-B, and family is set to KVELO5X.
TEST(SimConfig, EveryFieldIsRead) {
  const auto units = parse_ok(R"({"units":[{
    "name": "pump", "address": "10.200.1.10", "preset": "plx4", "family": "KVELO5X",
    "module_firmware": 123, "module_fw_date": "2023-11-30",
    "ident": {"device_name": "PLX4100-B", "model": "P9", "oem_name": "Acme",
              "serial_number": "12345678", "firmware": 637, "fw_date": "2022-02-03",
              "sdata": "OZU"},
    "mac": "00:1a:2B:3c:4d:5E", "dhcp": true,
    "configured": {"ip": "10.200.1.11", "mask": "255.255.0.0", "gateway": "10.200.0.1"},
    "current": {"dhcp": true, "ip": "10.200.1.12", "mask": "255.0.0.0", "gateway": "10.0.0.1"},
    "busy": [1, 2], "serial": [0, 8, 5, 0], "tcp": "10011",
    "faults": ["late", "twice"], "late_ms": 40, "after_window_ms": 80}]})");
  ASSERT_EQ(units.size(), 1u);
  const sim_unit& u = units[0];
  EXPECT_EQ(u.name, "pump");
  EXPECT_EQ(u.family, "KVELO5X");
  EXPECT_EQ(u.module_firmware, 123);
  EXPECT_EQ(u.module_fw_date.year, 2023);
  EXPECT_EQ(u.module_fw_date.month, 11);
  EXPECT_EQ(u.module_fw_date.day, 30);
  EXPECT_EQ(u.ident.device_name, "PLX4100-B");
  EXPECT_EQ(u.ident.model, "P9");
  EXPECT_EQ(u.ident.oem_name, "Acme");
  EXPECT_EQ(u.ident.serial_number, "12345678");
  EXPECT_EQ(u.ident.firmware, 637);
  EXPECT_EQ(u.ident.fw_date.day, 3);
  EXPECT_EQ(u.ident.sdata, "OZU");
  // MAC text with colons and mixed-case hex is read byte by byte.
  EXPECT_EQ(u.mac, (std::array<std::uint8_t, 6>{0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}));
  EXPECT_TRUE(u.dhcp);
  EXPECT_EQ(u.configured.ip, ip("10.200.1.11"));
  EXPECT_EQ(u.configured.mask, ip("255.255.0.0"));
  EXPECT_EQ(u.configured.gateway, ip("10.200.0.1"));
  EXPECT_TRUE(u.cur_dhcp);
  EXPECT_EQ(u.current.ip, ip("10.200.1.12"));
  EXPECT_EQ(u.current.gateway, ip("10.0.0.1"));
  EXPECT_EQ(u.busy, (std::array<std::uint8_t, 2>{1, 2}));
  EXPECT_EQ(u.serial, (std::array<std::uint8_t, 4>{0, 8, 5, 0}));
  // The string "10011" keeps only 10011 and 80 out of the default three ports.
  EXPECT_EQ(u.tcp_ports, (std::vector<std::uint16_t>{10011, 80}));
  // Names in the faults array are combined into one mask by OR.
  EXPECT_EQ(u.faults, FAULT_LATE | FAULT_TWICE);
  EXPECT_EQ(u.late_ms, 40);
  EXPECT_EQ(u.after_window_ms, 80);
}

// Each preset fixes the device name; ozu is the only one here that also sets sdata.
TEST(SimConfig, PresetsGiveEachFamilyItsIdentity) {
  struct preset_case {
    const char* preset;
    const char* device_name;
    const char* sdata;
  };
  const preset_case cases[] = {{"generic", "KVELO5-GW", ""}, {"mota7", "MOTA7-GW", ""},
                               {"motu7", "MOTU7-GW", ""},    {"plx4", "PLX4100", ""},
                               {"ozu", "OZU-LINK", "OZU"},   {"brask_kvelo", "BRASK-KVELO", ""}};
  for (const auto& c : cases) {
    const auto units =
        parse_ok(std::string(R"({"units":[{"address":"10.0.0.1","preset":")") + c.preset + "\"}]}");
    ASSERT_EQ(units.size(), 1u) << c.preset;
    EXPECT_EQ(units[0].ident.device_name, c.device_name) << c.preset;
    EXPECT_EQ(units[0].ident.sdata, c.sdata) << c.preset;
  }
}

// Each named string gives a fixed port list, "none" gives an empty one, and an array is taken as
// written. The string "80" is refused in the cases further below.
TEST(SimConfig, TcpSettingChoosesPorts) {
  struct tcp_case {
    const char* json;
    std::vector<std::uint16_t> ports;
  };
  const tcp_case cases[] = {{R"("10001")", {10001, 10011, 80}},
                            {R"("10011")", {10011, 80}},
                            {R"("none")", {}},
                            {R"([10001, 80])", {10001, 80}},
                            {R"([10001])", {10001}}};
  for (const auto& c : cases) {
    const auto units =
        parse_ok(std::string(R"({"units":[{"address":"10.0.0.1","tcp":)") + c.json + "}]}");
    ASSERT_EQ(units.size(), 1u) << c.json;
    EXPECT_EQ(units[0].tcp_ports, c.ports) << c.json;
  }
}

// Each name must come back unchanged from fault_name, and no two names may share a bit.
TEST(SimConfig, EveryFaultNameIsKnownAndRoundTrips) {
  const char* names[] = {"bad_checksum",     "request_magic",
                         "payload_188",      "payload_196",
                         "foreign_family",   "twice",
                         "silent",           "late",
                         "after_window",     "tcp_silent",
                         "tcp_short",        "probe_status",
                         "set_ip_wrong_cmd", "identify_dtx",
                         "nswo_refused",     "mac_no_ack",
                         "http_404",         "http_short_body",
                         "http_odd_body",    "http_status_8007",
                         "http_status_8001", "http_status_8002",
                         "http_silent",      "http_drip",
                         "http_endless",     "serial_answer_16",
                         "serial_answer_4"};
  unsigned all = 0;
  for (const char* name : names) {
    unsigned fault = 0;
    ASSERT_TRUE(fault_from_name(name, &fault)) << name;
    EXPECT_STREQ(fault_name(fault), name);
    // all collects the bits of the names seen so far, so any overlap with an earlier name shows up
    // here.
    EXPECT_EQ(all & fault, 0u) << name << " shares a bit";
    all |= fault;
  }
  EXPECT_EQ(faults_text(0), "none");
  // The text lists bad_checksum first even though the mask names FAULT_TWICE first, so the order
  // of the names does not follow the order of the OR.
  EXPECT_EQ(faults_text(FAULT_TWICE | FAULT_BAD_CHECKSUM), "bad_checksum+twice");
}

TEST(SimConfig, BaudCodesAndDhcpAddressAreRead) {
  // Unit 1 sets both codes and the DHCP address; units 2 and 3 change only the serial record and
  // get a different baud_code from it.
  const auto units = parse_ok(R"({"units":[
    {"address":"10.0.0.1"},
    {"address":"10.0.0.2","dip_baud_code":3,"baud_code":2,"dhcp_address":"10.0.0.99"},
    {"address":"10.0.0.3","serial":[0,10,0,0]},
    {"address":"10.0.0.4","serial":[0,5,0,0]}]})");
  ASSERT_EQ(units.size(), 4u);
  EXPECT_EQ(units[0].dip_baud_code, 1);  // 115200 on the DIP switches
  EXPECT_EQ(units[0].baud_code, 0);      // 115200 as the framed code
  EXPECT_EQ(units[0].dhcp_address, 0u);
  EXPECT_EQ(units[1].dip_baud_code, 3);
  EXPECT_EQ(units[1].baud_code, 2);
  EXPECT_EQ(units[1].dhcp_address, ip("10.0.0.99"));
  // Without a baud_code the unit reports the code of its serial settings.
  EXPECT_EQ(units[2].baud_code, 3);  // 921600
  EXPECT_EQ(units[3].baud_code, 1);  // a rate without a code reads as 230400
}

// restart_ms 0 is accepted, while -1 and 600001 are refused below. http_drip_ms must be above 0,
// since 0 is refused below.
TEST(SimConfig, BlockAndSerialSettingsAreRead) {
  const auto units = parse_ok(R"({"units":[{"address":"10.0.0.1","ignore_udp":true,
    "keep_identity":true,"restart_ms":0,"http_drip_ms":25,"serial_tail":[1,2,3,4,5,6,7,255],
    "faults":["http_drip","serial_answer_4"]}]})");
  ASSERT_EQ(units.size(), 1u);
  const sim_unit& u = units[0];
  EXPECT_TRUE(u.ignore_udp);
  EXPECT_TRUE(u.keep_identity);
  EXPECT_EQ(u.restart_ms, 0);
  EXPECT_EQ(u.http_drip_ms, 25);
  EXPECT_EQ(u.serial_tail, (std::array<std::uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 255}));
  EXPECT_EQ(u.faults, FAULT_HTTP_DRIP | FAULT_SERIAL_ANSWER_4);
}

// The first unit shows the defaults: answer_by requester, no reply port, no flood, normal search
// reply and MAC settings honoured. Unit 4 gives requester explicitly and gets the same mode.
TEST(SimConfig, AnswerSettingsAreRead) {
  const auto units = parse_ok(R"({"units":[{"address":"10.0.0.1"},
    {"address":"10.0.0.2","answer_by":"broadcast","reply_port":40000,"flood":20000},
    {"address":"10.0.0.3","answer_by":"subnet_broadcast","search_reply":"oversized"},
    {"address":"10.0.0.4","answer_by":"requester","search_reply":"status_command"},
    {"address":"10.0.0.5","search_reply":"length_overstated","ignore_mac_settings":true}]})");
  ASSERT_EQ(units.size(), 5u);
  EXPECT_FALSE(units[0].ignore_mac_settings);
  EXPECT_TRUE(units[4].ignore_mac_settings);
  using mode = sim_unit::answer_mode;
  using shape = sim_unit::reply_shape;
  EXPECT_EQ(units[0].answer_by, mode::requester);
  EXPECT_EQ(units[0].reply_port, 0);
  EXPECT_EQ(units[0].flood, 0);
  EXPECT_EQ(units[0].search_reply, shape::normal);
  EXPECT_EQ(units[1].answer_by, mode::broadcast);
  EXPECT_EQ(units[1].reply_port, 40000);
  EXPECT_EQ(units[1].flood, 20000);
  EXPECT_EQ(units[2].answer_by, mode::subnet_broadcast);
  EXPECT_EQ(units[2].search_reply, shape::oversized);
  EXPECT_EQ(units[3].answer_by, mode::requester);
  EXPECT_EQ(units[3].search_reply, shape::status_command);
  EXPECT_EQ(units[4].search_reply, shape::length_overstated);
}

// Every mistake is refused with a message that says where it is.
TEST(SimConfig, BadConfigurationsAreRefusedWithTheirPlace) {
  // message_part only needs to appear somewhere in the error, so each case checks the location
  // prefix and the start of the reason, not the full text.
  struct bad_case {
    const char* text;
    const char* message_part;
  };
  // The first text lacks its closing brace. Unknown keys, including misspellings such as fualts,
  // are refused rather than ignored, and the top level must be an object holding a non-empty units
  // array.
  const bad_case cases[] = {
      {R"({"units":[{"address":"10.0.0.1"})", "not valid JSON"},
      {R"({"units":[]})", "non-empty array"},
      {R"({"unit":[{"address":"10.0.0.1"}]})", "unknown key \"unit\""},
      {R"({"units":[{"name":"x"}]})", "units[0]: the unit's \"address\" is missing"},
      {R"({"units":[{"address":"10.0.0.256"}]})", "units[0].address: \"10.0.0.256\""},
      {R"({"units":[{"address":"0.0.0.0"}]})", "cannot be a unit's own address"},
      {R"({"units":[{"address":"10.0.0.1"},{"address":"10.0.0.1"}]})",
       "units[1].address: 10.0.0.1 is already"},
      {R"({"units":[{"address":"10.0.0.1","faults":["slow"]}]})",
       "units[0].faults[0]: unknown fault \"slow\""},
      {R"({"units":[{"address":"10.0.0.1","preset":"mota8"}]})", "unknown preset \"mota8\""},
      {R"({"units":[{"address":"10.0.0.1","family":"KVELO5-LONG"}]})",
       "units[0].family: \"KVELO5-LONG\" is longer than 8 bytes"},
      {R"({"units":[{"address":"10.0.0.1","mac":"001A2B3C4D"}]})", "units[0].mac"},
      {R"({"units":[{"address":"10.0.0.1","mac":"001A2B3C4D5G"}]})", "units[0].mac"},
      {R"({"units":[{"address":"10.0.0.1","busy":[1]}]})", "units[0].busy: expected an array of 2"},
      {R"({"units":[{"address":"10.0.0.1","serial":[0,7,256,0]}]})", "units[0].serial[2]: 256"},
      {R"({"units":[{"address":"10.0.0.1","tcp":"80"}]})", "units[0].tcp"},
      {R"({"units":[{"address":"10.0.0.1","configured":{"ip":"1.2.3"}}]})",
       "units[0].configured.ip"},
      {R"({"units":[{"address":"10.0.0.1","current":{"mask":"x"}}]})", "units[0].current.mask"},
      {R"({"units":[{"address":"10.0.0.1","ident":{"model":"TOOLONG"}}]})", "units[0].ident.model"},
      {R"({"units":[{"address":"10.0.0.1","ident":{"firmware":70000}}]})",
       "units[0].ident.firmware: 70000 is outside"},
      {R"({"units":[{"address":"10.0.0.1","module_fw_date":"2024-13-01"}]})",
       "units[0].module_fw_date"},
      {R"({"units":[{"address":"10.0.0.1","dhcp":1}]})", "units[0].dhcp: expected true or false"},
      {R"({"units":[{"address":"10.0.0.1","late_ms":-5}]})", "units[0].late_ms"},
      {R"({"units":[{"address":"10.0.0.1","fualts":[]}]})", "unknown key \"fualts\""},
      {R"({"units":[{"address":"10.0.0.1","dip_baud_code":16}]})",
       "units[0].dip_baud_code: 16 is outside 0..15"},
      {R"({"units":[{"address":"10.0.0.1","baud_code":256}]})", "units[0].baud_code: 256"},
      {R"({"units":[{"address":"10.0.0.1","dhcp_address":"224.0.0.1"}]})",
       "units[0].dhcp_address: 224.0.0.1 cannot be"},
      {R"({"units":[{"address":"10.0.0.1","ignore_udp":"yes"}]})",
       "units[0].ignore_udp: expected true or false"},
      {R"({"units":[{"address":"10.0.0.1","keep_identity":0}]})", "units[0].keep_identity"},
      {R"({"units":[{"address":"10.0.0.1","restart_ms":-1}]})", "units[0].restart_ms: -1"},
      {R"({"units":[{"address":"10.0.0.1","restart_ms":600001}]})", "units[0].restart_ms"},
      {R"({"units":[{"address":"10.0.0.1","http_drip_ms":0}]})", "units[0].http_drip_ms: 0"},
      {R"({"units":[{"address":"10.0.0.1","serial_tail":[1,2,3]}]})",
       "units[0].serial_tail: expected an array of 8"},
      {R"({"units":[{"address":"10.0.0.1","serial_tail":[0,0,0,0,0,0,0,300]}]})",
       "units[0].serial_tail[7]: 300"},
      {R"({"units":[{"address":"10.0.0.1","faults":["http_500"]}]})", "unknown fault \"http_500\""},
      {R"({"units":[{"address":"10.0.0.1","answer_by":"multicast"}]})",
       "units[0].answer_by: \"multicast\" is not"},
      {R"({"units":[{"address":"10.0.0.1","reply_port":0}]})", "units[0].reply_port: 0"},
      {R"({"units":[{"address":"10.0.0.1","flood":-1}]})", "units[0].flood: -1"},
      {R"({"units":[{"address":"10.0.0.1","search_reply":"short"}]})",
       "units[0].search_reply: \"short\""},
      {R"([1,2,3])", "expected an object"},
  };
  // Each case parses into fresh vectors, and every one, from broken JSON to a single bad field,
  // must return RC_INVALID_DATA.
  for (const auto& c : cases) {
    std::vector<sim_unit> units;
    std::string error;
    const std::string text = c.text;
    EXPECT_EQ(parse_config(text.data(), text.size(), &units, &error), RC_INVALID_DATA) << c.text;
    EXPECT_NE(error.find(c.message_part), std::string::npos)
        << "config " << c.text << "\nerror " << error;
  }
}

TEST(SimConfig, MissingFileIsReported) {
  std::vector<sim_unit> units;
  std::string error;
  // The error message must contain the path that could not be opened.
  EXPECT_EQ(load_config("/nonexistent/volmsim.json", &units, &error), RC_FILE_NOT_FOUND);
  EXPECT_NE(error.find("/nonexistent/volmsim.json"), std::string::npos);
}

}  // namespace
}  // namespace volm::sim
