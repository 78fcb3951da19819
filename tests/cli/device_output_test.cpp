/*
 * Tests the JSON and table output for device records built from raw reply bytes, as a search would
 * produce them. It checks the field mapping, that unit texts stay valid UTF-8 in JSON, that table
 * columns align on displayed characters rather than bytes, and that control bytes from a unit are
 * escaped in the table but kept in the JSON.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "cli/device_json.h"
#include "cli/device_table.h"
#include "protocol/byte_order.h"
#include "protocol/device_record.h"

namespace volm {
namespace {

namespace uo = unit_info_offset;
namespace io = dev_info_offset;

// Lets unique_ptr release the list through list_destroy.
struct list_deleter {
  void operator()(shared_list* l) const { list_destroy(l); }
};
using list_ptr = std::unique_ptr<shared_list, list_deleter>;

device_record sample_record() {
  std::uint8_t p[UNIT_INFO_SIZE] = {};
  std::memcpy(p + uo::family, "KVELO5", 6);
  std::memcpy(p + uo::ident + io::device_name, "MOTA7-GW", 8);
  std::memcpy(p + uo::ident + io::model, "A1", 2);
  std::memcpy(p + uo::ident + io::oem_name, "Čerpadla", 9);  // 8 characters, 9 bytes
  std::memcpy(p + uo::ident + io::serial_number, "00012345", 8);
  detail::put_le16(p + uo::ident + io::firmware, 637);
  const std::uint8_t mac[6] = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
  std::memcpy(p + uo::mac, mac, 6);
  p[uo::dhcp] = 1;
  const std::uint8_t cfg[12] = {10, 0, 0, 7, 255, 255, 255, 0, 10, 0, 0, 1};
  std::memcpy(p + uo::cfg_ip, cfg, 12);
  const std::uint8_t cur[12] = {10, 0, 0, 8, 255, 255, 0, 0, 10, 0, 0, 254};
  std::memcpy(p + uo::cur_ip, cur, 12);
  p[uo::cur_dhcp] = 1;
  p[uo::serial + 1] = 16;  // 35000000 baud
  p[uo::serial + 2] = 0x15;
  device_record rec;
  device_record_from_reply(&rec, p, "10.0.0.8", "10.0.0.1");
  // Set after parsing; the JSON expects this as status 3 with the text "Unreachable!".
  rec.status = STATUS_UNREACHABLE;
  return rec;
}

TEST(DeviceJson, FieldsOfAUnit) {
  // The second argument becomes the "index" field.
  nlohmann::json j = device_json(sample_record(), 3);
  // "id" joins oem_name and model with the serial number, "name" joins device_name and model, and
  // "current" and "configured" come from the cur_ip and cfg_ip bytes.
  nlohmann::json expected = {
      {"index", 3},
      {"ip", "10.0.0.8"},
      {"mac", "001A2B3C4D5E"},
      {"id", "Čerpadla-A1 (SN:00012345)"},
      {"name", "MOTA7-GW-A1"},
      {"status", 3},
      {"status_text", "Unreachable!"},
      {"dhcp", true},
      {"local_addr", "10.0.0.1"},
      {"family", "KVELO5"},
      {"device_name", "MOTA7-GW"},
      {"model", "A1"},
      {"oem_name", "Čerpadla"},
      {"serial_number", "00012345"},
      {"firmware", 637},
      {"current",
       {{"ip", "10.0.0.8"}, {"mask", "255.255.0.0"}, {"gateway", "10.0.0.254"}, {"dhcp", true}}},
      {"configured", {{"ip", "10.0.0.7"}, {"mask", "255.255.255.0"}, {"gateway", "10.0.0.1"}}},
      {"serial", {{"baud_index", 16}, {"baud", 35000000}, {"format", 0x15}}},
  };
  EXPECT_EQ(j, expected) << j.dump(2);
}

TEST(DeviceJson, HostileTextsStayValidUtf8) {
  device_record rec = sample_record();
  std::uint8_t* id = unit_info_bytes(&rec.info) + uo::ident;
  // The expected text keeps only the bytes '(', 'A' and '"' of these eight.
  const std::uint8_t junk[8] = {0xFF, 0xC3, 0x28, 'A', 0x80, 0xE2, 0x82, '"'};
  std::memcpy(id + io::serial_number, junk, 8);
  nlohmann::json j = device_json(rec, 1);
  EXPECT_EQ(j["serial_number"], "(A\"");
  // nlohmann::json dump throws on invalid UTF-8, so a dump that does not throw shows that every
  // string stayed valid.
  EXPECT_NO_THROW((void)j.dump());
}

TEST(DeviceTable, ColumnsAlignOnCharacters) {
  list_ptr list(list_create(device_record_traits));
  device_record rec = sample_record();
  list_append(list.get(), &rec);
  rec.status = STATUS_ONLINE;
  std::memcpy(rec.ip_text, u"10.0.0.100", 22);
  list_append(list.get(), &rec);
  const std::string table = device_table(list.get());
  // Each column is as wide as its widest cell plus two spaces, counted in characters: the IP
  // column is 10 + 2 = 12, and Č counts as one.
  const std::string expected =
      "Device  IP          MAC           ID                         Note\n"
      "1       10.0.0.8    001A2B3C4D5E  Čerpadla-A1 (SN:00012345)  Unreachable!, DHCP\n"
      "2       10.0.0.100  001A2B3C4D5E  Čerpadla-A1 (SN:00012345)  Online, DHCP\n";
  EXPECT_EQ(table, expected);
  EXPECT_EQ(display_width("Čerpadla"), 8u);
}

// A serial number that would clear the screen and go home, a model that
// would hide what follows: shown as escapes, and the columns still align.
TEST(DeviceTable, ControlCharactersFromAUnitAreEscaped) {
  device_record rec = sample_record();
  std::uint8_t info[UNIT_INFO_SIZE];
  std::memcpy(info, unit_info_bytes(&rec.info), UNIT_INFO_SIZE);
  std::memcpy(info + uo::ident + io::serial_number, "\x1b[2J\x1b[H", 8);
  std::memcpy(info + uo::ident + io::model, "\x1b[8m", 4);
  // Parsing the edited copy again rebuilds the record's texts from the new bytes.
  device_record_from_reply(&rec, info, "10.0.0.8", "10.0.0.1");
  rec.status = STATUS_ONLINE;
  list_ptr list(list_create(device_record_traits));
  list_append(list.get(), &rec);
  const std::string table = device_table(list.get());
  EXPECT_EQ(table.find('\x1b'), std::string::npos) << table;
  // Each ESC is shown as the four characters \x1b, so the ID cell is 35 characters and its header
  // is "ID" plus 35 spaces, two wider.
  const std::string expected =
      "Device  IP        MAC           ID" + std::string(35, ' ') + "Note\n" +
      "1       10.0.0.8  001A2B3C4D5E  \u010cerpadla-\\x1b[8m (SN:\\x1b[2J\\x1b[H)  Online, "
      "DHCP\n";
  EXPECT_EQ(table, expected);
  // JSON keeps the unit's bytes; its own escaping makes them safe.
  EXPECT_EQ(device_json(rec, 1)["serial_number"], "\x1b[2J\x1b[H");
}

}  // namespace
}  // namespace volm
