/*
 * Tests the texts built from a device record for the list. It covers the row number, ID and note
 * columns, status names, the message pane and the status bar count. It also checks the small
 * wide-string formatter and the UTF-8 conversions. Records are decoded from a filled reply payload
 * with device_record_from_reply, and then their status is set directly. Lists live in a unique_ptr
 * whose deleter calls list_destroy, so each test frees its list.
 */
#include "app/device_rows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "app/wide_format.h"

namespace volm {
namespace {

namespace uo = unit_info_offset;
namespace io = dev_info_offset;

// Fills only the OEM name, model, serial and DHCP byte; every other field stays zero.
device_record make_record(const char* ip, int status, bool dhcp) {
  std::uint8_t payload[UNIT_INFO_SIZE] = {};
  std::memcpy(payload + uo::ident + io::oem_name, "Acme", 4);
  std::memcpy(payload + uo::ident + io::model, "M1", 2);
  std::memcpy(payload + uo::ident + io::serial_number, "SN42", 4);
  payload[uo::dhcp] = dhcp ? 1 : 0;
  device_record rec;
  device_record_from_reply(&rec, payload, ip, "10.0.0.1");
  rec.status = status;
  return rec;
}

struct list_deleter {
  void operator()(shared_list* l) const { list_destroy(l); }
};
using list_ptr = std::unique_ptr<shared_list, list_deleter>;

// Records are appended in order, so list row i is the i-th record given.
list_ptr make_list(std::initializer_list<device_record> records) {
  list_ptr list(list_create(device_record_traits));
  for (const device_record& r : records) list_append(list.get(), &r);
  return list;
}

TEST(DeviceRows, RowTexts) {
  device_record rec = make_record("10.0.0.5", STATUS_IN_USE, true);
  // Row numbers are one-based.
  EXPECT_EQ(row_number_text(0), u"1");
  EXPECT_EQ(row_id_text(rec), u"Acme-M1 (SN:SN42)");
  // The note joins the status text with DHCP or Static IP, taken from the DHCP byte.
  EXPECT_EQ(row_note_text(rec), u"Used, DHCP");
  rec = make_record("10.0.0.5", STATUS_UNREACHABLE, false);
  EXPECT_EQ(row_note_text(rec), u"Unreachable!, Static IP");
}

TEST(DeviceRows, StatusTexts) {
  const std::pair<int, const char16_t*> cases[] = {{STATUS_ONLINE, u"Online"},
                                                   {STATUS_IN_USE, u"Used"},
                                                   {STATUS_UNREACHABLE, u"Unreachable!"},
                                                   {STATUS_NOT_EVALUATED, u"???"},
                                                   {7, u"???"}};
  for (const auto& [status, text] : cases) EXPECT_EQ(status_text(status), text) << status;
}

TEST(DeviceRows, IdTextWithMissingSerialEntry) {
  device_record rec = make_record("10.0.0.5", STATUS_ONLINE, false);
  // Only the first entry, then the closing empty text.
  std::memset(rec.label_texts, 0, sizeof rec.label_texts);
  // Six bytes are the three UTF-16 units of X-Y; the terminator comes from the zeroing above.
  std::memcpy(rec.label_texts, u"X-Y", 6);
  EXPECT_EQ(row_id_text(rec), u"X-Y (SN:)");
}

TEST(DeviceRows, MessagePane) {
  list_ptr list = make_list(
      {make_record("10.0.0.5", STATUS_ONLINE, false), make_record("10.0.0.6", STATUS_IN_USE, false),
       make_record("10.0.0.7", STATUS_UNREACHABLE, false),
       make_record("169.254.10.20", STATUS_UNREACHABLE, true),
       make_record("10.0.0.9", STATUS_NOT_EVALUATED, false), make_record("10.0.0.10", 9, false)});
  const std::u16string unreachable =
      u"Device is unreachable! IP configuration is invalid. Device network should be the same as "
      u"PC network.\r\n";
  EXPECT_EQ(message_pane_text(list.get(), 0), u"Device is online.");
  EXPECT_EQ(message_pane_text(list.get(), 1),
            u"Device is in use and any configuration is not allowed.");
  EXPECT_EQ(message_pane_text(list.get(), 2),
            unreachable + u"Assign correct IP address and subnet mask to match PC network.");
  // The 169.254 address adds the Auto IP hint to the unreachable text.
  EXPECT_EQ(message_pane_text(list.get(), 3),
            unreachable +
                u"Device has Auto IP address (169.254.xxx.xxx). It means that device was "
                u"configured to get IP dynamically, but it failed. Check DHCP server or set Auto "
                u"IP address on your PC too.");
  EXPECT_EQ(message_pane_text(list.get(), 4), u"Device not found.");
  // An unknown status such as 9 gives an empty pane.
  EXPECT_EQ(message_pane_text(list.get(), 5), u"");
  EXPECT_EQ(message_pane_text(list.get(), -1), u"Found 6 device(s).");
  // No selection, or an index past the end, gives the summary of the whole list.
  EXPECT_EQ(message_pane_text(list.get(), 6), u"Found 6 device(s).");
  EXPECT_EQ(status_bar_text(list.get()), u"Found: 6");
}

TEST(DeviceRows, EmptyList) {
  list_ptr list = make_list({});
  EXPECT_EQ(message_pane_text(list.get(), -1),
            u"No device found. Check network. Check firewall. Avoid to place device after a "
            u"router. Maybe device is not ready yet.");
  EXPECT_EQ(status_bar_text(list.get()), u"Found: 0");
  // Asking for a row of an empty list gives nullptr.
  EXPECT_EQ(device_at(list.get(), 0), nullptr);
}

TEST(WideFormat, Specifiers) {
  EXPECT_EQ(format_wide(u"%s (SN:%s)", {u"a", u"b"}), u"a (SN:b)");
  // %x is not handled and is copied as written, while %% becomes one percent sign.
  EXPECT_EQ(format_wide(u"%d|%u|%ld|%lu|%%|%x", {-1, 2u, 3L, 4L}), u"-1|2|3|4|%|%x");
  // A missing argument becomes empty text, and a lone trailing percent sign is kept.
  EXPECT_EQ(format_wide(u"%s and %s", {u"only"}), u"only and ");
  EXPECT_EQ(format_wide(u"trailing %", {}), u"trailing %");
  // The umlaut becomes two UTF-8 bytes and converts back to one UTF-16 unit.
  EXPECT_EQ(to_utf8(u"Gerät"), "Ger\xC3\xA4t");
  EXPECT_EQ(from_utf8("Ger\xC3\xA4t"), u"Gerät");
}

}  // namespace
}  // namespace volm
