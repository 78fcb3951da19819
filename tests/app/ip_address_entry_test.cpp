// The address entry's key rules on the model alone: the keystroke table
// shared with the desktop control's test, and what the table cannot show
// (selection, caret, the clamp report).
#include "app/ip_address_entry.h"

#include <gtest/gtest.h>

#include <string>

#include "common/ip_entry_cases.h"

namespace volm {
namespace {

// Plays the table's key language on the model.
void play(ip_address_entry& entry, const std::string& keys) {
  static const std::pair<const char*, ip_entry_key> named[] = {
      {"{bs}", ip_entry_key::backspace}, {"{del}", ip_entry_key::del},
      {"{left}", ip_entry_key::left},    {"{right}", ip_entry_key::right},
      {"{home}", ip_entry_key::home},    {"{end}", ip_entry_key::end}};
  std::size_t i = 0;
  while (i < keys.size()) {
    if (keys.compare(i, 7, "{paste:") == 0) {
      const std::size_t close = keys.find('}', i);
      entry.paste(keys.substr(i + 7, close - i - 7));
      i = close + 1;
      continue;
    }
    bool was_named = false;
    for (const auto& [name, key] : named) {
      const std::string n = name;
      if (keys.compare(i, n.size(), n) == 0) {
        entry.press(key);
        i += n.size();
        was_named = true;
        break;
      }
    }
    if (!was_named) entry.type(static_cast<unsigned char>(keys[i++]));
  }
}

TEST(IpAddressEntry, KeystrokeTable) {
  for (const ip_entry_case& c : IP_ENTRY_CASES) {
    SCOPED_TRACE(c.name);
    ip_address_entry entry;
    entry.set_text(c.start);
    entry.enter(0);
    play(entry, c.keys);
    EXPECT_EQ(entry.text(), c.expected) << "keys " << c.keys;
  }
}

TEST(IpAddressEntry, EnteredFieldIsSelectedWhole) {
  ip_address_entry entry;
  entry.set_text("10.200.1.20");
  entry.enter(1);
  EXPECT_EQ(entry.field(), 1);
  EXPECT_EQ(entry.selected_text(), "200");
  entry.type('.');  // '.' enters the next field, selected
  EXPECT_EQ(entry.field(), 2);
  EXPECT_EQ(entry.selected_text(), "1");
  entry.type('7');
  entry.type('7');
  entry.type('7');  // the automatic move
  EXPECT_EQ(entry.field(), 3);
  EXPECT_EQ(entry.selected_text(), "20");
  entry.type('.');  // swallowed: still the last field, still selected
  EXPECT_EQ(entry.field(), 3);
  EXPECT_EQ(entry.selected_text(), "20");
}

TEST(IpAddressEntry, AMoveByTheUserEndsTheSwallow) {
  ip_address_entry entry;
  entry.type('1');
  entry.type('9');
  entry.type('2');  // moved on to field 1
  entry.place(0, 1, 1);  // a click back into field 0
  entry.type('.');
  EXPECT_EQ(entry.field(), 1);  // the dot was not swallowed
  // Reporting the same place again changes nothing.
  ip_address_entry other;
  other.set_text("10.200.1.20");
  other.enter(0);
  other.type('1');
  other.type('9');
  other.type('2');  // moved on to field 1, "200" selected
  other.place(other.field(), other.caret(), other.anchor());
  other.type('.');
  EXPECT_EQ(other.field(), 1);  // swallowed
  EXPECT_EQ(other.selected_text(), "200");
}

TEST(IpAddressEntry, ClampIsReportedOnce) {
  ip_address_entry entry;
  for (char c : std::string("256")) entry.type(static_cast<unsigned char>(c));
  unsigned typed = 0;
  EXPECT_TRUE(entry.take_clamped(&typed));
  EXPECT_EQ(typed, 256u);
  EXPECT_FALSE(entry.take_clamped());
  EXPECT_EQ(entry.field_text(0), "255");
  EXPECT_EQ(octet_clamped_text(256), u"256 is above 255; the number was set to 255.");
}

TEST(IpAddressEntry, BlankAndText) {
  ip_address_entry entry;
  EXPECT_TRUE(entry.is_blank());
  EXPECT_EQ(entry.text(), "");
  entry.place(2, 0, 0);
  entry.type('7');
  EXPECT_FALSE(entry.is_blank());
  EXPECT_EQ(entry.text(), "0.0.7.0");
  for (const char* no_address : {"1.2.3", "1.2.3.256", "a.b.c.d", " 1.2.3.4"}) {
    entry.set_text(no_address);
    EXPECT_TRUE(entry.is_blank()) << no_address;
  }
}

TEST(IpAddressEntry, ForeignEditKeepsThreeDigitsClamped) {
  ip_address_entry entry;
  entry.set_text("10.200.1.20");
  entry.replace_field(1, "4x56789");
  EXPECT_EQ(entry.text(), "10.255.1.20");
  EXPECT_TRUE(entry.take_clamped());
  entry.replace_field(3, "");
  EXPECT_EQ(entry.text(), "10.255.1.0");
}

}  // namespace
}  // namespace volm
