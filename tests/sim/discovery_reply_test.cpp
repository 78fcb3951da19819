/*
 * Checks the search reply that build_search_reply frames around the unit-info block. Each field is
 * checked at its offset and in its byte order. The program's own device_record reader must recover
 * the MAC, name and firmware from the block. Unlisted byte ranges must stay zero. Each payload
 * fault and reply shape must change only the size, length field, magic, command or check that it
 * names. Each test calls frame_crc_setup before it builds or checks any frame.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "protocol/byte_order.h"
#include "protocol/dev_frame.h"
#include "protocol/device_record.h"
#include "sim/discovery_module.h"

namespace volm::sim {
namespace {

namespace uo = unit_info_offset;
namespace io = dev_info_offset;
using detail::get_le16;

std::uint32_t ip(const char* text) {
  std::uint32_t a = 0;
  net::parse_ipv4(text, &a);
  return a;
}

// Fields are given distinct values so that a swapped or misplaced field would show at the wrong
// offset.
sim_unit full_unit() {
  sim_unit u;
  u.address = ip("10.200.1.10");
  u.family = "KVELO5";
  u.module_firmware = 637;
  u.module_fw_date = {2023, 11, 30};
  // The 16-character device name fills its 16-byte field exactly, leaving no room for a NUL.
  u.ident = {"MOTA7-GATEWAY-16", "A1", "Acme Pumps Ltd.", "87654321", 0x0102, {2022, 2, 3}, "OZU"};
  u.mac = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
  u.dhcp = true;
  u.configured = {ip("10.200.1.11"), ip("255.255.0.0"), ip("10.200.0.1")};
  u.cur_dhcp = true;
  u.current = {ip("10.200.1.12"), ip("255.0.0.0"), ip("10.0.0.1")};
  u.busy = {1, 2};
  u.serial = {0, 8, 0x15, 0};
  return u;
}

// Reads at most width bytes and stops at the first NUL. A field filled to its width is therefore
// read as exactly width bytes.
std::string text_at(const std::uint8_t* p, std::size_t width) {
  return std::string(reinterpret_cast<const char*>(p),
                     strnlen(reinterpret_cast<const char*>(p), width));
}

std::vector<std::uint8_t> bytes_at(const std::uint8_t* p, std::size_t n) {
  return std::vector<std::uint8_t>(p, p + n);
}

TEST(UnitInfo, FieldsSitAtTheirOffsets) {
  frame_crc_setup();
  const std::vector<std::uint8_t> frame = build_search_reply(full_unit());
  // With no fault the payload is the whole unit-info block after the fixed frame overhead.
  ASSERT_EQ(frame.size(), UNIT_INFO_SIZE + DEV_FRAME_OVERHEAD);
  ASSERT_TRUE(frame_check(frame.data(), frame.size()));
  // Header words are read low byte first.
  EXPECT_EQ(get_le16(frame.data() + DEV_FRAME_OFFSET_MAGIC), DEV_FRAME_MAGIC_REPLY);
  EXPECT_EQ(get_le16(frame.data() + DEV_FRAME_OFFSET_RESERVED), 0);
  EXPECT_EQ(get_le16(frame.data() + DEV_FRAME_OFFSET_LENGTH), UNIT_INFO_SIZE);
  EXPECT_EQ(get_le16(frame.data() + DEV_FRAME_OFFSET_COMMAND), DEV_CMD_SEARCH);

  const std::uint8_t* b = frame.data() + DEV_FRAME_OFFSET_PAYLOAD;
  EXPECT_EQ(bytes_at(b + uo::family, 8),
            (std::vector<std::uint8_t>{'K', 'V', 'E', 'L', 'O', '5', 0, 0}));
  // Firmware 637 is 0x027D, so it is stored low byte first as 7D 02.
  EXPECT_EQ(bytes_at(b + uo::module_firmware, 2), (std::vector<std::uint8_t>{0x7d, 0x02}));
  // The year 2023 is 0x07E7 and is stored as E7 07.
  EXPECT_EQ(bytes_at(b + uo::module_fw_year, 2), (std::vector<std::uint8_t>{0xe7, 0x07}));
  EXPECT_EQ(b[uo::module_fw_month], 11);
  EXPECT_EQ(b[uo::module_fw_day], 30);
  EXPECT_EQ(b[uo::busy_a], 1);
  EXPECT_EQ(b[uo::busy_b], 2);
  EXPECT_EQ(b[uo::dhcp], 1);
  // Address, mask and gateway sit back to back in 12 bytes, each with its octets in written order.
  EXPECT_EQ(bytes_at(b + uo::cfg_ip, 12),
            (std::vector<std::uint8_t>{10, 200, 1, 11, 255, 255, 0, 0, 10, 200, 0, 1}));
  EXPECT_EQ(bytes_at(b + uo::mac, 6),
            (std::vector<std::uint8_t>{0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}));
  EXPECT_EQ(bytes_at(b + uo::serial, 4), (std::vector<std::uint8_t>{0, 8, 0x15, 0}));
  EXPECT_EQ(b[uo::cur_dhcp], 1);
  EXPECT_EQ(bytes_at(b + uo::cur_ip, 12),
            (std::vector<std::uint8_t>{10, 200, 1, 12, 255, 0, 0, 0, 10, 0, 0, 1}));

  const std::uint8_t* d = b + uo::ident;
  EXPECT_EQ(text_at(d + io::device_name, 16), "MOTA7-GATEWAY-16");  // full width, no NUL
  EXPECT_EQ(text_at(d + io::model, 4), "A1");
  EXPECT_EQ(text_at(d + io::oem_name, 16), "Acme Pumps Ltd.");
  EXPECT_EQ(text_at(d + io::serial_number, 8), "87654321");
  // The identity firmware 0x0102 is stored low byte first as 02 01.
  EXPECT_EQ(bytes_at(d + io::firmware, 2), (std::vector<std::uint8_t>{0x02, 0x01}));
  // The year 2022 is 0x07E6 and is stored as E6 07.
  EXPECT_EQ(bytes_at(d + io::fw_year, 2), (std::vector<std::uint8_t>{0xe6, 0x07}));
  EXPECT_EQ(d[io::fw_month], 2);
  EXPECT_EQ(d[io::fw_day], 3);
  // sdata "OZU" is short enough to keep its NUL in the fourth byte.
  EXPECT_EQ(bytes_at(d + io::sdata, 4), (std::vector<std::uint8_t>{'O', 'Z', 'U', 0}));
}

// The block must be what the program's own reader makes of it.
TEST(UnitInfo, ProgramReadsTheBlockBack) {
  frame_crc_setup();
  const std::vector<std::uint8_t> frame = build_search_reply(full_unit());
  device_record rec;
  device_record_from_reply(&rec, frame.data() + DEV_FRAME_OFFSET_PAYLOAD, "10.200.1.10",
                           "10.200.1.1");
  EXPECT_EQ(std::u16string(rec.mac_text), u"001A2B3C4D5E");
  // The program's display name joins the device name and the model with '-'.
  EXPECT_EQ(std::u16string(rec.name_text), u"MOTA7-GATEWAY-16-A1");
  EXPECT_TRUE(is_mota7(unit_ident(&rec.info)));
  EXPECT_TRUE(is_oem_ozu(unit_ident(&rec.info)));
  // The firmware read back through the program's accessor is the unit's own 0x0102.
  EXPECT_EQ(dev_info_firmware(unit_ident(&rec.info)), 0x0102u);
}

TEST(UnitInfo, UnknownBytesAreZero) {
  frame_crc_setup();
  sim_unit u = full_unit();
  const std::vector<std::uint8_t> frame = build_search_reply(u);
  const std::uint8_t* b = frame.data() + DEV_FRAME_OFFSET_PAYLOAD;
  // These two ranges are checked as zero: from offset 14 up to busy_a, and from 176 to the end of
  // the block.
  for (std::size_t i = 14; i < uo::busy_a; ++i) EXPECT_EQ(b[i], 0) << "offset " << i;
  for (std::size_t i = 176; i < UNIT_INFO_SIZE; ++i) EXPECT_EQ(b[i], 0) << "offset " << i;
}

// What each payload fault does to the frame, seen as the program checks it.
TEST(SearchReplyFaults, EachFaultBreaksWhatItNames) {
  frame_crc_setup();
  struct fault_case {
    unsigned faults;
    std::size_t payload;
    bool check_passes;
    std::uint16_t magic;
    const char* family;
  };
  // A bad checksum keeps every byte except the check. Request magic swaps only the magic. The 188
  // and 196 faults shorten or lengthen the payload and its length field together. The foreign
  // family changes only the family text.
  const fault_case cases[] = {
      {0, 192, true, DEV_FRAME_MAGIC_REPLY, "KVELO5"},
      {FAULT_BAD_CHECKSUM, 192, false, DEV_FRAME_MAGIC_REPLY, "KVELO5"},
      {FAULT_REQUEST_MAGIC, 192, true, DEV_FRAME_MAGIC_REQUEST, "KVELO5"},
      {FAULT_PAYLOAD_188, 188, true, DEV_FRAME_MAGIC_REPLY, "KVELO5"},
      {FAULT_PAYLOAD_196, 196, true, DEV_FRAME_MAGIC_REPLY, "KVELO5"},
      {FAULT_FOREIGN_FAMILY, 192, true, DEV_FRAME_MAGIC_REPLY, "OTHER"},
      // Timing faults leave the frame alone.
      {FAULT_TWICE | FAULT_LATE | FAULT_AFTER_WINDOW, 192, true, DEV_FRAME_MAGIC_REPLY, "KVELO5"},
  };
  const sim_unit plain = full_unit();
  std::uint8_t real_block[UNIT_INFO_SIZE];
  build_unit_info(plain, real_block);
  for (const auto& c : cases) {
    SCOPED_TRACE(faults_text(c.faults));
    sim_unit u = plain;
    u.faults = c.faults;
    const std::vector<std::uint8_t> f = build_search_reply(u);
    ASSERT_EQ(f.size(), c.payload + DEV_FRAME_OVERHEAD);
    EXPECT_EQ(get_le16(f.data() + DEV_FRAME_OFFSET_LENGTH), c.payload);
    EXPECT_EQ(frame_check(f.data(), f.size()), c.check_passes);
    EXPECT_EQ(get_le16(f.data() + DEV_FRAME_OFFSET_MAGIC), c.magic);
    EXPECT_EQ(get_le16(f.data() + DEV_FRAME_OFFSET_COMMAND), DEV_CMD_SEARCH);
    const std::uint8_t* b = f.data() + DEV_FRAME_OFFSET_PAYLOAD;
    EXPECT_EQ(text_at(b + uo::family, 8), c.family);
    // Past the family, the payload is the real block as far as it goes.
    const std::size_t common = std::min<std::size_t>(c.payload, UNIT_INFO_SIZE);
    // For 188 bytes this compares up to the cut. For 196 it compares the whole real block.
    EXPECT_EQ(bytes_at(b + 8, common - 8), bytes_at(real_block + 8, common - 8));
    // Bytes added past the real block must be zero. For the shortened payload this loop runs no
    // times.
    for (std::size_t i = UNIT_INFO_SIZE; i < c.payload; ++i) EXPECT_EQ(b[i], 0);
  }
}

// The broken shapes a search reply can take, seen as the program checks
// them: the status word in the command field still passes the frame check,
// an overstated length and an oversized frame cut to 512 bytes do not.
TEST(SearchReplyShapes, EachShapeBreaksWhatItNames) {
  frame_crc_setup();
  struct shape_case {
    sim_unit::reply_shape shape;
    std::size_t size;
    std::uint16_t length_field;
    std::uint16_t command;
    bool check_passes;
    bool check_passes_in_512;
  };
  // A normal reply is 204 bytes: a 192-byte payload plus 12 bytes of overhead. A status command
  // carries 0x8001 and still passes. An overstated length claims 2048 over the same 204 bytes and
  // fails. An oversized reply is 1036 bytes with a true length of 1024, so it passes whole but
  // fails once cut to its first 512 bytes.
  const shape_case cases[] = {
      {sim_unit::reply_shape::normal, 204, 192, DEV_CMD_SEARCH, true, true},
      {sim_unit::reply_shape::status_command, 204, 192, 0x8001, true, true},
      {sim_unit::reply_shape::length_overstated, 204, 2048, DEV_CMD_SEARCH, false, false},
      {sim_unit::reply_shape::oversized, 1036, 1024, DEV_CMD_SEARCH, true, false},
  };
  for (const auto& c : cases) {
    // The shape is traced as its underlying number.
    SCOPED_TRACE(static_cast<int>(c.shape));
    sim_unit u = full_unit();
    u.search_reply = c.shape;
    const std::vector<std::uint8_t> f = build_search_reply(u);
    ASSERT_EQ(f.size(), c.size);
    EXPECT_EQ(get_le16(f.data() + DEV_FRAME_OFFSET_LENGTH), c.length_field);
    EXPECT_EQ(get_le16(f.data() + DEV_FRAME_OFFSET_COMMAND), c.command);
    EXPECT_EQ(frame_check(f.data(), f.size()), c.check_passes);
    EXPECT_EQ(frame_check(f.data(), std::min<std::size_t>(f.size(), 512)), c.check_passes_in_512);
  }
}

}  // namespace
}  // namespace volm::sim
