/*
 * Tests how a raw unit-info reply payload becomes a device_record, the family predicates on its
 * identity block, the record's list traits and the ip_settings wire layout. reply_builder fills a
 * zeroed UNIT_INFO_SIZE buffer at the offsets in unit_info_offset and dev_info_offset through
 * chained setters. build passes those bytes, with a source and a local address text, to
 * device_record_from_reply. typical_reply gives a common payload that single tests overwrite
 * before building, and the record is read back through its text fields, unit_info_bytes and
 * unit_ident.
 */
#include "protocol/device_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/shared_list.h"

namespace volm {
namespace {

namespace uo = unit_info_offset;
namespace io = dev_info_offset;

// Lets EXPECT_EQ compare a record's char16_t array with a u"..." literal as strings, not as
// pointers.
std::u16string wide(const char16_t* s) { return s; }

// A reply payload built field by field at the documented offsets.
struct reply_builder {
  // Starts all zero, so any field left unset reads as zero, and a text shorter than its field
  // stays terminated.
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(UNIT_INFO_SIZE, 0);

  reply_builder& text(std::size_t offset, const char* t, std::size_t width) {
    // Copies at most width bytes and never a terminator, so a text of exactly width bytes leaves
    // the field with no trailing zero. FullWidthNameWithoutTerminator depends on this, and longer
    // texts are cut at width.
    std::memcpy(bytes.data() + offset, t, std::min(std::strlen(t), width));
    return *this;
  }
  // Identity offsets are relative to the block at uo::ident, so the block's start is added before
  // writing.
  reply_builder& ident_text(std::size_t offset, const char* t, std::size_t width) {
    return text(uo::ident + offset, t, width);
  }
  // Stores the firmware number little-endian in two bytes: 637 (0x27D) becomes 0x7D, then 0x02.
  reply_builder& firmware(unsigned v) {
    bytes[uo::ident + io::firmware] = static_cast<std::uint8_t>(v);
    bytes[uo::ident + io::firmware + 1] = static_cast<std::uint8_t>(v >> 8);
    return *this;
  }
  // Writes the four bytes in the order given: addr(off, 10, 0, 0, 7) puts 10 at off and 7 at off +
  // 3.
  reply_builder& addr(std::size_t offset, std::uint8_t a, std::uint8_t b, std::uint8_t c,
                      std::uint8_t d) {
    bytes[offset] = a, bytes[offset + 1] = b, bytes[offset + 2] = c, bytes[offset + 3] = d;
    return *this;
  }
  // Each call decodes the bytes as they are now; the default address texts serve tests that do not
  // check them.
  device_record build(const char* source = "10.0.0.5", const char* local = "10.0.0.1") {
    device_record rec;
    device_record_from_reply(&rec, bytes.data(), source, local);
    return rec;
  }
};

// Family KVELO5, name MOTA7-GW, model A1, OEM Acme, serial 12345678, firmware 637 and a fixed MAC;
// TextsFromReply checks where each one lands.
reply_builder typical_reply() {
  reply_builder r;
  r.text(uo::family, "KVELO5", 8)
      .ident_text(io::device_name, "MOTA7-GW", 16)
      .ident_text(io::model, "A1", 4)
      .ident_text(io::oem_name, "Acme", 16)
      .ident_text(io::serial_number, "12345678", 8)
      .firmware(637);
  const std::uint8_t mac[6] = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
  // Written raw at uo::mac, outside the identity block; mac_text shows it as twelve upper-case hex
  // digits.
  std::memcpy(r.bytes.data() + uo::mac, mac, 6);
  return r;
}

// A fresh record gets fixed kind, found and status values. Its name joins device name and model
// with a hyphen, as the first label text does with OEM name and model.
TEST(DeviceRecord, TextsFromReply) {
  device_record rec = typical_reply().build("10.1.2.3", "10.1.2.1");
  EXPECT_EQ(rec.kind, DEVICE_KIND);
  EXPECT_EQ(rec.found, 1);
  EXPECT_EQ(rec.status, STATUS_NOT_EVALUATED);
  EXPECT_EQ(wide(rec.ip_text), u"10.1.2.3");
  EXPECT_EQ(wide(rec.mac_text), u"001A2B3C4D5E");
  EXPECT_EQ(wide(rec.name_text), u"MOTA7-GW-A1");
  EXPECT_STREQ(rec.local_addr, "10.1.2.1");
  // Four texts closed by an empty one.
  const char16_t* p = rec.label_texts;
  std::vector<std::u16string> texts;
  // Each packed text ends at its own zero and the next starts just after it; an empty text, a lone
  // zero, ends the walk.
  while (*p) {
    texts.emplace_back(p);
    p += texts.back().size() + 1;
  }
  // The second text is the fixed n/a, the third the firmware number in decimal, the last the
  // serial number.
  EXPECT_EQ(texts, (std::vector<std::u16string>{u"Acme-A1", u"n/a", u"637", u"12345678"}));
}

// A 16-byte name and a 4-byte model fill their fields with no terminator, so the record must stop
// each at its width, giving 16 + 1 + 4 = 21 characters.
TEST(DeviceRecord, FullWidthNameWithoutTerminator) {
  device_record rec = typical_reply()
                          .ident_text(io::device_name, "ABCDEFGHIJKLMNOP", 16)
                          .ident_text(io::model, "WXYZ", 4)
                          .build();
  EXPECT_EQ(wide(rec.name_text), u"ABCDEFGHIJKLMNOP-WXYZ");
}

// The OEM bytes are UTF-8, and the label text must hold them as UTF-16 characters, not one unit
// per byte.
TEST(DeviceRecord, Utf8IdentityTexts) {
  device_record rec = typical_reply().ident_text(io::oem_name, "Čerp\xC3\xA1", 16).build();
  EXPECT_EQ(std::u16string(rec.label_texts), u"Čerpá-A1");
}

TEST(DeviceRecord, CurrentAddressFromDhcpDefault) {
  reply_builder r = typical_reply();
  r.bytes[uo::dhcp] = 1;
  r.addr(uo::cfg_ip, 10, 0, 0, 7);
  device_record rec = r.build();
  const std::uint8_t* b = unit_info_bytes(&rec.info);
  EXPECT_EQ(b[uo::cur_dhcp], 1);
  // Twelve bytes from uo::cur_ip: address, mask and gateway, four bytes each, as the expected
  // values show.
  EXPECT_EQ(std::vector<std::uint8_t>(b + uo::cur_ip, b + uo::cur_ip + 12),
            (std::vector<std::uint8_t>{192, 168, 91, 60, 255, 255, 255, 0, 0, 0, 0, 0}));
}

// With the DHCP flag zero and no current address, the configured address, mask and gateway are
// copied into the current block, and the current DHCP flag is cleared.
TEST(DeviceRecord, CurrentAddressFromConfiguredStatic) {
  reply_builder r = typical_reply();
  r.addr(uo::cfg_ip, 10, 0, 0, 7)
      .addr(uo::cfg_mask, 255, 255, 0, 0)
      .addr(uo::cfg_gateway, 10, 0, 0, 1);
  r.bytes[uo::cur_dhcp] = 1;  // stale flag: a static unit reports no current DHCP
  device_record rec = r.build();
  const std::uint8_t* b = unit_info_bytes(&rec.info);
  EXPECT_EQ(b[uo::cur_dhcp], 0);
  EXPECT_EQ(0, std::memcmp(b + uo::cur_ip, b + uo::cfg_ip, 12));
}

// With DHCP on and a current address reported, the info block equals the payload byte for byte:
// nothing is filled in or cleared.
TEST(DeviceRecord, ReportedCurrentAddressKept) {
  reply_builder r = typical_reply();
  r.bytes[uo::dhcp] = 1;
  r.bytes[uo::cur_dhcp] = 1;
  r.addr(uo::cur_ip, 10, 9, 8, 7).addr(uo::cur_mask, 255, 0, 0, 0);
  device_record rec = r.build();
  EXPECT_EQ(0, std::memcmp(unit_info_bytes(&rec.info), r.bytes.data(), UNIT_INFO_SIZE));
}

// One table row: the name and the four raw sdata bytes to write, the firmware number, then the
// expected answer of each predicate in the order the test calls them.
struct family_case {
  const char* device_name;
  const char* sdata;  // 4 raw bytes
  unsigned firmware;
  bool ozu, mota7, motu7, plx4_ip, plx4_current, brask;
};

class FamilyTests : public ::testing::TestWithParam<family_case> {};

// Starts from an all-zero payload, not typical_reply, so only name, sdata and firmware decide the
// family.
TEST_P(FamilyTests, OnRawBytes) {
  const family_case& c = GetParam();
  reply_builder r;
  r.ident_text(io::device_name, c.device_name, 16).firmware(c.firmware);
  // memcpy writes all four bytes, so zero bytes inside the case string are written as they stand.
  std::memcpy(r.bytes.data() + uo::ident + io::sdata, c.sdata, 4);
  device_record rec = r.build();
  const dev_info* d = unit_ident(&rec.info);
  EXPECT_EQ(is_oem_ozu(d), c.ozu);
  EXPECT_EQ(is_mota7(d), c.mota7);
  EXPECT_EQ(is_motu7(d), c.motu7);
  EXPECT_EQ(is_plx4_ip(d), c.plx4_ip);
  EXPECT_EQ(is_plx4_current(d), c.plx4_current);
  EXPECT_EQ(is_brask_kvelo(d), c.brask);
}

// The rows probe edges: MOTA7 against MOTA, OZU with a zero fourth sdata byte against a non-zero
// one, PLX4100 at firmware 599, 600, 636 and 637, a short PLX name, and BRASK-KVELO against a name
// one character shorter.
INSTANTIATE_TEST_SUITE_P(
    Families, FamilyTests,
    ::testing::Values(
        family_case{"MOTA7", "\0\0\0\0", 0, false, true, false, false, false, false},
        family_case{"MOTA", "\0\0\0\0", 0, false, false, false, false, false, false},
        family_case{"MOTU7-X", "OZU\0", 0, true, false, true, false, false, false},
        family_case{"X", "OZUX", 0, false, false, false, false, false, false},
        family_case{"PLX4100", "\0\0\0\0", 599, false, false, false, false, false, false},
        family_case{"PLX4100", "\0\0\0\0", 600, false, false, false, true, false, false},
        family_case{"PLX4100", "\0\0\0\0", 636, false, false, false, true, false, false},
        family_case{"PLX4100", "\0\0\0\0", 637, false, false, false, true, true, false},
        family_case{"PLX", "\0\0\0\0", 900, false, false, false, false, false, false},
        family_case{"BRASK-KVELO", "\0\0\0\0", 0, false, false, false, false, false, true},
        family_case{"BRASK-KVEL", "\0\0\0\0", 0, false, false, false, false, false, false}));

// Each predicate answers false for a null identity pointer.
TEST(FamilyTests, NullIdentityIsNoFamily) {
  EXPECT_FALSE(is_oem_ozu(nullptr));
  EXPECT_FALSE(is_mota7(nullptr));
  EXPECT_FALSE(is_motu7(nullptr));
  EXPECT_FALSE(is_plx4_ip(nullptr));
  EXPECT_FALSE(is_plx4_current(nullptr));
  EXPECT_FALSE(is_brask_kvelo(nullptr));
}

TEST(DeviceRecordTraits, ListCopiesSortsByIpTextAndFrees) {
  shared_list* list = list_create(device_record_traits);
  ASSERT_NE(list, nullptr);
  device_record rec = typical_reply().build();
  // One record is reused for every append, so after the memset only the list's copies hold the
  // four addresses.
  for (const char* ip : {"10.0.0.9", "10.0.0.10", "10.0.0.100", "9.0.0.1"}) {
    rec = typical_reply().build(ip);
    ASSERT_EQ(list_append(list, &rec), 1);
  }
  std::memset(&rec, 0, sizeof rec);  // the list holds copies
  ASSERT_EQ(list_sort(list, 0), 1);
  std::vector<std::u16string> order;
  // LIST_FIRST on the list, then LIST_NEXT on each node, walks in sorted order until null.
  for (list_node* n = list_step(list, LIST_FIRST, 0); n; n = list_step(n, LIST_NEXT, 0)) {
    void* item = nullptr;
    list_item(n, &item);
    order.emplace_back(static_cast<device_record*>(item)->ip_text);
  }
  EXPECT_EQ(order,
            (std::vector<std::u16string>{u"10.0.0.10", u"10.0.0.100", u"10.0.0.9", u"9.0.0.1"}));
  list_destroy(list);
}

TEST(DeviceRecordTraits, KindOrdersFirstAndNullsCompareEqual) {
  device_record a = typical_reply().build("9.9.9.9");
  device_record b = typical_reply().build("1.1.1.1");
  a.kind = 0;
  void* slot = &a;
  EXPECT_LT(device_record_traits(&slot, ELEM_COMPARE, &b), 0);
  EXPECT_EQ(device_record_traits(&slot, ELEM_COMPARE, nullptr), 0);
  EXPECT_EQ(device_record_traits(nullptr, ELEM_COPY, &b), 1);
  void* copy_slot = nullptr;
  EXPECT_EQ(device_record_traits(&copy_slot, ELEM_COPY, nullptr), 1);
  EXPECT_EQ(copy_slot, nullptr);
}

TEST(IpSettings, WireLayout) {
  ip_settings s{1,
                {10, 0, 0, 5},
                {255, 255, 255, 0},
                {10, 0, 0, 1},
                {0, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e},
                {0xA1, 0xB2}};
  std::uint8_t out[IP_SETTINGS_SIZE];
  // Filling with 0xEE first shows that the three bytes after the flag are written as zeros, not
  // left as they were.
  std::memset(out, 0xEE, sizeof out);
  ip_settings_to_bytes(&s, out);
  // Expected layout: flag byte, three zero bytes, address, mask, gateway, six MAC bytes, then the
  // final two-byte field.
  const std::vector<std::uint8_t> expected = {1,   0,    0,    0,    10,   0,    0,    5,
                                              255, 255,  255,  0,    10,   0,    0,    1,
                                              0,   0x1a, 0x2b, 0x3c, 0x4d, 0x5e, 0xA1, 0xB2};
  EXPECT_EQ(std::vector<std::uint8_t>(out, out + IP_SETTINGS_SIZE), expected);
  ip_settings back{};
  ip_settings_from_bytes(out, &back);
  // Decoding the bytes gives back a struct equal to the original byte for byte.
  EXPECT_EQ(0, std::memcmp(&back, &s, sizeof s));
}

}  // namespace
}  // namespace volm
