/*
 * Tests the serial-settings dialog logic, which turns a stored serial_settings record into a
 * serial_form of list positions and back. The record's marker picks which run of the eleven-rate
 * table is offered: four rates from index 6 for marker 1, four from index 7 for marker 2, and all
 * eleven from index 0 for markers 0, 3 and 255. Of the tested markers, only marker 0 enables the
 * data-bit, parity and stop-bit lists. serial_form_store always writes marker 0 and a zero last
 * field. confirm_serial refuses 7 data bits without parity and leaves its output untouched in that
 * case. The message tests check the texts the dialog shows for DIP-switch rates and for failures.
 */
#include "app/serial_dialog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/serial_messages.h"

namespace volm {
namespace {

// Marker 0 is used because only that marker's format lists are read back by serial_form_store.
serial_form ordinary_form(int baud, int data_bits, int parity, int stop_bits) {
  serial_form form;
  form.marker = 0;
  form.baud = baud;
  form.data_bits = data_bits;
  form.parity = parity;
  form.stop_bits = stop_bits;
  return form;
}

TEST(SerialDialog, OfferedRatesByMarker) {
  struct range_case {
    std::uint8_t marker;
    unsigned first;
    std::vector<std::u16string> rates;
  };
  // The whole rate table in index order; a list position is the index minus the first offered
  // index.
  const std::vector<std::u16string> all = {u"1200",   u"2400",   u"4800",  u"9600",
                                           u"19200",  u"38400",  u"57600", u"115200",
                                           u"230400", u"460800", u"921600"};
  const range_case cases[] = {
      {0, 0, all},
      {1, 6, {u"57600", u"115200", u"230400", u"460800"}},
      {2, 7, {u"115200", u"230400", u"460800", u"921600"}},
      {3, 0, all},
      {255, 0, all},
  };
  for (const auto& c : cases) {
    const baud_range range = offered_baud_range(c.marker);
    EXPECT_EQ(range.first, c.first) << int{c.marker};
    // range.last is inclusive: first plus the count minus one.
    EXPECT_EQ(range.last, c.first + c.rates.size() - 1) << int{c.marker};
    const std::vector<baud_choice> choices = baud_choices(c.marker);
    ASSERT_EQ(choices.size(), c.rates.size()) << int{c.marker};
    for (std::size_t i = 0; i < choices.size(); ++i) {
      EXPECT_EQ(choices[i].index, c.first + i) << int{c.marker};
      EXPECT_EQ(choices[i].text, c.rates[i]) << int{c.marker} << " entry " << i;
    }
  }
}

TEST(SerialDialog, FormatListsInTheirOrder) {
  EXPECT_EQ(data_bits_choices(), (std::vector<std::u16string>{u"8", u"7"}));
  EXPECT_EQ(parity_choices(), (std::vector<std::u16string>{u"None", u"Even", u"Odd"}));
  EXPECT_EQ(stop_bits_choices(), (std::vector<std::u16string>{u"1", u"2"}));
}

TEST(SerialDialog, FormatListsEnabledOnlyForOrdinaryUnits) {
  const std::pair<std::uint8_t, bool> cases[] = {{0, true}, {1, false}, {2, false}, {3, false}};
  for (const auto& [marker, enabled] : cases) {
    // The record fields are marker, baud index, line format and a zero field, in that order.
    EXPECT_EQ(format_lists_enabled(serial_form_load({marker, 7, 0, 0})), enabled) << int{marker};
  }
}

TEST(SerialDialog, LoadSelectsPositionsOfTheRecord) {
  struct load_case {
    serial_settings record;
    int baud, data_bits, parity, stop_bits;
  };
  // In line_format, bits 0-1 give the parity position, bits 2-3 give the stop-bit position and
  // 0x10 means 7 data bits. 0x16 decodes as 7 bits, odd, 2 stop. Parity 3 and stop values 2 or 3
  // select nothing. For markers 1 and 2 the format shows position 0 in every list, and rate
  // indexes outside the offered run select nothing.
  const load_case cases[] = {
      {{0, 7, 0x00, 0}, 7, 0, 0, 0},
      {{0, 0, 0x11, 0}, 0, 1, 1, 0},    // 1200, 7 bits, even
      {{0, 10, 0x16, 0}, 10, 1, 2, 1},  // 921600, 7 bits, odd, 2 stop
      {{0, 3, 0x04, 0}, 3, 0, 0, 1},
      // Rates past the list select nothing.
      {{0, 11, 0x00, 0}, NO_SELECTION, 0, 0, 0},
      {{0, 18, 0x00, 0}, NO_SELECTION, 0, 0, 0},
      // Format values past the end of their lists select nothing there.
      {{0, 7, 0x03, 0}, 7, 0, NO_SELECTION, 0},
      {{0, 7, 0x08, 0}, 7, 0, 0, NO_SELECTION},
      {{0, 7, 0x0C, 0}, 7, 0, 0, NO_SELECTION},
      // MOTA7: positions count from index 7; the format always shows 8/None/1.
      {{2, 7, 0x16, 0}, 0, 0, 0, 0},
      {{2, 10, 0x11, 0}, 3, 0, 0, 0},
      {{2, 3, 0x00, 0}, NO_SELECTION, 0, 0, 0},
      {{2, 11, 0x00, 0}, NO_SELECTION, 0, 0, 0},
      // DIP-switch units: from index 6.
      {{1, 6, 0x16, 0}, 0, 0, 0, 0},
      {{1, 9, 0x00, 0}, 3, 0, 0, 0},
      {{1, 10, 0x00, 0}, NO_SELECTION, 0, 0, 0},
      {{1, 5, 0x00, 0}, NO_SELECTION, 0, 0, 0},
  };
  for (const auto& c : cases) {
    const serial_form form = serial_form_load(c.record);
    const std::string what = "marker " + std::to_string(c.record.marker) + " index " +
                             std::to_string(c.record.baud_index) + " format " +
                             std::to_string(c.record.line_format);
    EXPECT_EQ(form.marker, c.record.marker) << what;
    EXPECT_EQ(form.baud, c.baud) << what;
    EXPECT_EQ(form.data_bits, c.data_bits) << what;
    EXPECT_EQ(form.parity, c.parity) << what;
    EXPECT_EQ(form.stop_bits, c.stop_bits) << what;
  }
}

TEST(SerialDialog, LineFormatBitsBothWays) {
  struct format_case {
    int data_bits, parity, stop_bits;  // list positions
    std::uint8_t format;
  };
  // All twelve valid list combinations, checked from form to bits and from bits back to positions.
  const format_case cases[] = {
      {0, 0, 0, 0x00}, {0, 1, 0, 0x01}, {0, 2, 0, 0x02}, {0, 0, 1, 0x04},
      {0, 1, 1, 0x05}, {0, 2, 1, 0x06}, {1, 0, 0, 0x10}, {1, 1, 0, 0x11},
      {1, 2, 0, 0x12}, {1, 0, 1, 0x14}, {1, 1, 1, 0x15}, {1, 2, 1, 0x16},
  };
  for (const auto& c : cases) {
    const serial_settings stored =
        serial_form_store(ordinary_form(7, c.data_bits, c.parity, c.stop_bits));
    EXPECT_EQ(stored.line_format, c.format) << int{c.format};
    const serial_form loaded = serial_form_load({0, 7, c.format, 0});
    EXPECT_EQ(loaded.data_bits, c.data_bits) << int{c.format};
    EXPECT_EQ(loaded.parity, c.parity) << int{c.format};
    EXPECT_EQ(loaded.stop_bits, c.stop_bits) << int{c.format};
  }
}

TEST(SerialDialog, StoreBuildsTheRecordFromZero) {
  struct store_case {
    serial_form form;
    serial_settings expected;
  };
  // Leaves the format fields at their defaults, since only marker 0 reads them back.
  auto form_of = [](std::uint8_t marker, int baud) {
    serial_form form;
    form.marker = marker;
    form.baud = baud;
    return form;
  };
  // A missing or out-of-list rate position stores index 0. Format positions past their lists count
  // as 0. Markers 1 and 2 add their first offered index, so position 3 under marker 2 gives 10,
  // and they always store format 0.
  const store_case cases[] = {
      {ordinary_form(7, 0, 0, 0), {0, 7, 0, 0}},
      {ordinary_form(0, 1, 2, 1), {0, 0, 0x16, 0}},
      // No rate chosen: index 0, whatever the unit had.
      {ordinary_form(NO_SELECTION, 0, 1, 0), {0, 0, 0x01, 0}},
      {ordinary_form(11, 0, 0, 0), {0, 0, 0, 0}},
      // Nothing selected in a format list counts as 8 / None / 1.
      {ordinary_form(3, NO_SELECTION, NO_SELECTION, NO_SELECTION), {0, 3, 0, 0}},
      {ordinary_form(3, 2, 3, 2), {0, 3, 0, 0}},
      // The marker is never written back; positions count from the first
      // offered index.
      {form_of(2, 0), {0, 7, 0, 0}},
      {form_of(2, 3), {0, 10, 0, 0}},
      {form_of(2, NO_SELECTION), {0, 0, 0, 0}},
      {form_of(1, 2), {0, 8, 0, 0}},
  };
  for (const auto& c : cases) {
    const serial_settings s = serial_form_store(c.form);
    EXPECT_EQ(s.marker, c.expected.marker) << int{c.form.marker} << "/" << c.form.baud;
    EXPECT_EQ(s.baud_index, c.expected.baud_index) << int{c.form.marker} << "/" << c.form.baud;
    EXPECT_EQ(s.line_format, c.expected.line_format) << int{c.form.marker} << "/" << c.form.baud;
    EXPECT_EQ(s.zero, 0);
  }
}

TEST(SerialDialog, Mota7WritesFormatZeroEvenWhenTheDisabledListsWereChanged) {
  // The stored index 8 loads as position 1 under marker 2, and confirm turns it back into 8.
  serial_form form = serial_form_load({2, 8, 0x16, 0});
  EXPECT_FALSE(format_lists_enabled(form));
  form.data_bits = 1;  // a caller that ignores the disabled lists
  form.parity = 2;
  form.stop_bits = 1;
  // out is filled with 9s so each field can be seen to be overwritten.
  serial_settings out{9, 9, 9, 9};
  ASSERT_EQ(confirm_serial(form, &out), serial_check::ok);
  EXPECT_EQ(out.marker, 0);
  EXPECT_EQ(out.baud_index, 8);
  EXPECT_EQ(out.line_format, 0);
}

TEST(SerialDialog, RateOutsideTheOfferedRangeConfirmsAs1200) {
  // Index 12 is past the table, so it loads as no selection and is stored as 1200 (index 0), while
  // the parity bits 0x01 are kept.
  const serial_form form = serial_form_load({0, 12, 0x01, 0});
  EXPECT_EQ(form.baud, NO_SELECTION);
  serial_settings out{};
  ASSERT_EQ(confirm_serial(form, &out), serial_check::ok);
  EXPECT_EQ(out.baud_index, 0);
  EXPECT_EQ(out.line_format, 0x01);
}

TEST(SerialDialog, SevenDataBitsNeedParity) {
  // 0x10 and 0x14 are 7 bits with parity position 0, None, so they are refused. The other formats
  // have parity or 8 bits.
  const std::pair<std::uint8_t, bool> formats[] = {
      {0x10, true},  {0x14, true},  {0x11, false}, {0x12, false},
      {0x16, false}, {0x00, false}, {0x04, false}, {0x01, false},
  };
  for (const auto& [format, refused] : formats) {
    EXPECT_EQ(seven_bits_without_parity(format), refused) << int{format};
    const serial_form form = serial_form_load({0, 5, format, 0});
    // On refusal out must keep these 7s; on success every field is overwritten.
    const serial_settings untouched{7, 7, 7, 7};
    serial_settings out = untouched;
    const serial_check check = confirm_serial(form, &out);
    if (refused) {
      EXPECT_EQ(check, serial_check::seven_bits_no_parity) << int{format};
      EXPECT_EQ(out.marker, untouched.marker);
      EXPECT_EQ(out.baud_index, untouched.baud_index);
      EXPECT_EQ(out.line_format, untouched.line_format);
    } else {
      EXPECT_EQ(check, serial_check::ok) << int{format};
      EXPECT_EQ(out.marker, 0);
      EXPECT_EQ(out.baud_index, 5);
      EXPECT_EQ(out.line_format, format);
    }
  }
}

TEST(SerialDialog, RefusalMessage) {
  EXPECT_FALSE(serial_check_message(serial_check::ok).has_value());
  const auto m = serial_check_message(serial_check::seven_bits_no_parity);
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->text, u"Combination of 7 databits and no parity is not allowed!");
  EXPECT_EQ(m->caption, u"Error");
  EXPECT_EQ(m->icon, box_icon::error);
  EXPECT_EQ(m->buttons, box_buttons::ok);
}

TEST(SerialDialog, SelectRateOnlyAmongTheOffered) {
  struct select_case {
    std::uint8_t marker;
    unsigned long rate;
    bool found;
    int position;
  };
  // Only offered rates are found. A hit sets the list position counted from the first offered
  // index, and a miss leaves the starting position 4.
  const select_case cases[] = {
      {0, 1200, true, 0},   {0, 921600, true, 10}, {0, 1000000, false, 4},
      {2, 115200, true, 0}, {2, 921600, true, 3},  {2, 57600, false, 4},
      {1, 57600, true, 0},  {1, 921600, false, 4}, {0, 12345, false, 4},
  };
  for (const auto& c : cases) {
    serial_form form;
    form.marker = c.marker;
    form.baud = 4;
    EXPECT_EQ(select_baud_rate(form, c.rate), c.found) << int{c.marker} << " " << c.rate;
    EXPECT_EQ(form.baud, c.position) << int{c.marker} << " " << c.rate;
  }
}

TEST(SerialMessages, DipSwitchRateAndNameAsGiven) {
  const std::u16string head = u"Device ";
  struct rate_case {
    unsigned index;
    const char16_t* rate;
  };
  // Beyond the table an index reads as 115200; 16 and 17 are the real
  // top rates.
  const rate_case cases[] = {{6, u"57600"},     {8, u"230400"},  {16, u"35000000"},
                             {17, u"52500000"}, {18, u"115200"}, {255, u"115200"}};
  for (const auto& c : cases) {
    // Both message variants must begin with this sentence, so only that prefix is compared.
    const std::u16string expected = head + u"N-M is configured to baudrate " + c.rate + u".";
    EXPECT_EQ(dip_switch_two_rate_message(u"N-M", c.index).text.substr(0, expected.size()),
              expected)
        << c.index;
    EXPECT_EQ(dip_switch_four_rate_message(u"N-M", c.index).text.substr(0, expected.size()),
              expected)
        << c.index;
  }
  // A unit's name is shown as it is, even when it looks like a format.
  const std::u16string odd_name = u"50%u%s-\u00C4";
  const std::u16string expected = u"Device 50%u%s-\u00C4 is configured to baudrate 115200.\r\n";
  EXPECT_EQ(dip_switch_two_rate_message(odd_name, 7).text.substr(0, expected.size()), expected);
}

TEST(SerialMessages, FailureWithTheCodesText) {
  const std::u16string sentence = u"Configuration of serial settings failed!";
  // Codes 1460, 2, 110, 1006 and 4317 add their own sentence, and any other code shows the base
  // sentence alone. Every result is an error box with an OK button.
  const std::pair<int, std::u16string> cases[] = {
      {1460, sentence + u" Timeout."},
      {2, sentence + u" Connection failed."},
      {110, sentence + u" Connection failed."},
      {1006, sentence + u" Connection failed."},
      {4317, sentence + u" Operation failed."},
      {0, sentence},
      {1, sentence},
      {1229, sentence},
  };
  for (const auto& [code, text] : cases) {
    const shell_message m = serial_failed_message(code);
    EXPECT_EQ(m.text, text) << code;
    EXPECT_EQ(m.caption, u"Error");
    EXPECT_EQ(m.icon, box_icon::error);
    EXPECT_EQ(m.buttons, box_buttons::ok);
  }
}

}  // namespace
}  // namespace volm
