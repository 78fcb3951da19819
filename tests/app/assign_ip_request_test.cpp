/*
 * Tests how an assign_ip_request is built from a device record or from the by-MAC template record,
 * and how ip_settings_from_request turns its dotted text into the settings byte record. Records
 * are zeroed and then filled at unit_info offsets with put, so each test controls exactly the
 * bytes read.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "app/assign_ip_request.h"
#include "platform/result_codes.h"

namespace volm {
namespace {

namespace uo = unit_info_offset;

// Writes the bytes consecutively from offset inside the unit-info block; no bounds are checked.
void put(device_record& rec, std::size_t offset, std::initializer_list<std::uint8_t> bytes) {
  std::uint8_t* info = unit_info_bytes(&rec.info);
  for (std::uint8_t b : bytes) info[offset++] = b;
}

// The current settings differ from cfg_ip, so the test shows which ones the request reads; the
// eight MAC bytes come from mac followed by mac_tail.
device_record unit_with_current_settings(bool dhcp) {
  device_record rec;
  std::memset(&rec, 0, sizeof rec);
  put(rec, uo::cur_dhcp, {static_cast<std::uint8_t>(dhcp ? 1 : 0)});
  put(rec, uo::cur_ip, {172, 16, 4, 200});
  put(rec, uo::cur_mask, {255, 255, 252, 0});
  put(rec, uo::cur_gateway, {172, 16, 4, 1});
  put(rec, uo::cfg_ip, {9, 9, 9, 9});  // the configured address is not what starts the dialog
  put(rec, uo::mac, {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e});
  put(rec, uo::mac_tail, {0xC1, 0xC2});
  return rec;
}

TEST(AssignIpRequest, FromRecordTakesTheCurrentSettings) {
  for (bool dhcp : {false, true}) {
    for (bool by_mac : {false, true}) {
      assign_ip_request req =
          assign_ip_request_from_record(unit_with_current_settings(dhcp), by_mac);
      EXPECT_EQ(req.automatic, dhcp);
      EXPECT_EQ(req.by_mac, by_mac);
      EXPECT_EQ(req.address, "172.16.4.200");
      EXPECT_EQ(req.mask, "255.255.252.0");
      EXPECT_EQ(req.gateway, "172.16.4.1");
      EXPECT_EQ(req.mac,
                (std::array<std::uint8_t, 8>{0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e, 0xC1, 0xC2}));
    }
  }
}

// The template's DHCP byte is 255, and the request built from it reads that as automatic with an
// all-zero MAC.
TEST(AssignIpRequest, ByMacTemplateRecord) {
  device_record rec = assign_by_mac_template_record();
  const std::uint8_t* info = unit_info_bytes(&rec.info);
  EXPECT_EQ(rec.kind, DEVICE_KIND);
  EXPECT_EQ(rec.status, STATUS_NOT_EVALUATED);
  EXPECT_EQ(info[uo::dhcp], 255);
  EXPECT_EQ(std::memcmp(info + uo::cfg_ip, "\xC0\xA8\x5B\x3C", 4), 0);
  assign_ip_request req = assign_ip_request_from_record(rec, true);
  EXPECT_TRUE(req.automatic);
  EXPECT_TRUE(req.by_mac);
  EXPECT_EQ(req.address, "192.168.91.60");
  EXPECT_EQ(req.mask, "255.255.255.0");
  EXPECT_EQ(req.gateway, "0.0.0.0");
  EXPECT_EQ(req.mac, (std::array<std::uint8_t, 8>{}));
}

// Layout: DHCP flag, three zero bytes, address, mask, gateway, eight MAC bytes; clearing automatic
// gives dhcp 0.
TEST(AssignIpRequest, SettingsRecordBytes) {
  assign_ip_request req;
  req.automatic = true;
  req.address = "10.0.0.7";
  req.mask = "255.0.0.0";
  req.gateway = "10.0.0.1";
  req.mac = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
  ip_settings s;
  ASSERT_EQ(ip_settings_from_request(req, &s), RC_SUCCESS);
  std::uint8_t bytes[IP_SETTINGS_SIZE];
  ip_settings_to_bytes(&s, bytes);
  const std::uint8_t expected[IP_SETTINGS_SIZE] = {1,    0,    0,    0,    10,   0,    0,    7,
                                                   255,  0,    0,    0,    10,   0,    0,    1,
                                                   0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
  EXPECT_EQ(std::memcmp(bytes, expected, IP_SETTINGS_SIZE), 0);
  req.automatic = false;
  ASSERT_EQ(ip_settings_from_request(req, &s), RC_SUCCESS);
  EXPECT_EQ(s.dhcp, 0);
}

// An unparsable mask gives RC_INVALID_PARAMETER and an all-ones mask, while the valid address is
// still filled in.
TEST(AssignIpRequest, UnparsableTextGivesAllOnesAndAnError) {
  const char* bad[] = {"", "10.0.0", "x", "10.0.0.256"};
  for (const char* text : bad) {
    assign_ip_request req;
    req.address = "10.0.0.7";
    req.mask = text;
    req.gateway = "0.0.0.0";
    ip_settings s;
    EXPECT_EQ(ip_settings_from_request(req, &s), RC_INVALID_PARAMETER) << text;
    EXPECT_EQ(std::memcmp(s.mask, "\xFF\xFF\xFF\xFF", 4), 0) << text;
    EXPECT_EQ(std::memcmp(s.ip, "\x0A\x00\x00\x07", 4), 0) << text;
  }
}

}  // namespace
}  // namespace volm
