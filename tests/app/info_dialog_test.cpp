/*
 * Checks the conversion between a raw dev_info block and the editable info_form: info_form_load
 * turns the fixed-width byte fields into strings plus firmware and date texts, and info_form_store
 * builds a fresh block from a form alone. The fixture fills a zeroed block byte by byte, so any
 * write outside a field shows up. The text fields are tested through one shared table of offset,
 * width and form member. The helpers the store relies on (utf8_fit, the firmware hex conversion,
 * and the date format and parse) are tested on their own with case tables, and the last test pins
 * the dialog's message texts.
 */
#include "app/info_dialog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "app/info_messages.h"
#include "app/serial_messages.h"
#include "app/wide_format.h"

namespace volm {
namespace {

namespace io = dev_info_offset;

// One text field of the block: a name for failure output, its byte offset and width in dev_info,
// and a pointer to the info_form member that holds it, so one loop can test every field alike.
struct field_case {
  const char* name;
  std::size_t offset;
  std::size_t width;
  std::string info_form::*member;
};

const field_case text_fields[] = {
    {"device name", io::device_name, DEVICE_NAME_WIDTH, &info_form::device_name},
    {"model", io::model, MODEL_WIDTH, &info_form::model},
    {"OEM name", io::oem_name, OEM_NAME_WIDTH, &info_form::oem_name},
    {"serial number", io::serial_number, SERIAL_NUMBER_WIDTH, &info_form::serial_number},
    {"SDATA", io::sdata, SDATA_WIDTH, &info_form::sdata},
};

// A block whose every byte is set by the test, so stray writes show.
struct info_block_fixture : ::testing::Test {
  // Zero-initialised, so bytes the test does not set read as 0, the same value a store leaves
  // outside the fields it writes.
  dev_info block{};

  // Copies the bytes without a terminator; callers pass at most the field's width.
  void put_text(std::size_t offset, const std::string& bytes) {
    std::memcpy(block.bytes + offset, bytes.data(), bytes.size());
  }
  // Writes a 16-bit value low byte first, as the block keeps its numbers: 2019 is 0x07E3, so 0xE3
  // goes first and 0x07 second.
  void put_number(std::size_t offset, unsigned value) {
    block.bytes[offset] = static_cast<std::uint8_t>(value & 0xFF);
    block.bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
  }
  // Returns the field's whole width, zeros included, so the padding after the text is compared
  // too.
  std::string text_at(const dev_info& b, std::size_t offset, std::size_t width) const {
    return std::string(reinterpret_cast<const char*>(b.bytes + offset), width);
  }
};

// Every field filled to its last byte: every character must come back.
TEST_F(info_block_fixture, FullWidthTextsSurviveLoadAndStore) {
  put_text(io::device_name, "ABCDEFGHIJKLMNOP");
  put_text(io::model, "WXYZ");
  put_text(io::oem_name, "abcdefghijklmnop");
  put_text(io::serial_number, "12345678");
  put_number(io::firmware, 0x0637);
  put_number(io::fw_year, 2019);
  block.bytes[io::fw_month] = 3;
  block.bytes[io::fw_day] = 5;
  block.bytes[50] = 0xAA;  // not edited: written back as 0
  block.bytes[51] = 0x55;
  put_text(io::sdata, "0123456789QR");

  const info_form form = info_form_load(block);
  EXPECT_EQ(form.device_name, "ABCDEFGHIJKLMNOP");
  EXPECT_EQ(form.model, "WXYZ");
  EXPECT_EQ(form.oem_name, "abcdefghijklmnop");
  EXPECT_EQ(form.serial_number, "12345678");
  // Firmware is shown as hexadecimal without leading zeros, so 0x0637 reads as "637".
  EXPECT_EQ(form.firmware, "637");
  // Built from bytes 5, 3 and 2019, with the day and month padded to two digits and the year to
  // four.
  EXPECT_EQ(form.firmware_date, "05.03.2019");
  EXPECT_EQ(form.sdata, "0123456789QR");

  // The stored block must match the input byte for byte, except bytes 50 and 51, which the form
  // does not carry.
  const dev_info stored = info_form_store(form);
  dev_info expected = block;
  expected.bytes[50] = 0;
  expected.bytes[51] = 0;
  for (std::size_t i = 0; i < DEV_INFO_SIZE; ++i) {
    EXPECT_EQ(stored.bytes[i], expected.bytes[i]) << "byte " << i;
  }
}

TEST_F(info_block_fixture, TextsStopAtTheirFirstZero) {
  // What the VQK6310 composition leaves: a new name and a zero over the
  // first bytes, the old name's tail behind them.
  put_text(io::device_name, std::string("VQK6310\0OLDNAME!", 16));
  put_text(io::model, std::string("TW9\0", 4));
  put_text(io::oem_name, std::string("VQK6310\0LEFTOVER", 16));
  // A zero in the first byte makes the serial number empty, even though digits follow it.
  put_text(io::serial_number, std::string("\0"
                                          "7654321",
                                          8));
  put_number(io::firmware, 0x637);
  put_number(io::fw_year, 2019);
  block.bytes[io::fw_month] = 3;
  block.bytes[io::fw_day] = 5;

  const info_form form = info_form_load(block);
  EXPECT_EQ(form.device_name, "VQK6310");
  EXPECT_EQ(form.model, "TW9");
  EXPECT_EQ(form.oem_name, "VQK6310");
  EXPECT_EQ(form.serial_number, "");
  EXPECT_EQ(form.firmware, "637");
  EXPECT_EQ(form.firmware_date, "05.03.2019");
  EXPECT_EQ(form.sdata, "");

  // The store pads each text with zeros up to its width, so the old tails behind the first zero
  // are gone.
  const dev_info stored = info_form_store(form);
  EXPECT_EQ(text_at(stored, io::device_name, 16), std::string("VQK6310\0\0\0\0\0\0\0\0\0", 16));
  EXPECT_EQ(text_at(stored, io::oem_name, 16), std::string("VQK6310\0\0\0\0\0\0\0\0\0", 16));
  EXPECT_EQ(text_at(stored, io::serial_number, 8), std::string(8, '\0'));
  EXPECT_EQ(text_at(stored, io::sdata, 12), std::string(12, '\0'));
}

// For each field: text of exactly the width is stored with no terminator, and text two bytes
// longer is cut to the width without touching any other byte. Text one byte short gets a single
// zero after it.
TEST_F(info_block_fixture, EveryFieldFullAndOneLonger) {
  for (const field_case& f : text_fields) {
    info_form form;
    const std::string full(f.width, 'x');
    form.*f.member = full;
    EXPECT_EQ(text_at(info_form_store(form), f.offset, f.width), full) << f.name;

    form.*f.member = full + "yz";
    const dev_info stored = info_form_store(form);
    EXPECT_EQ(text_at(stored, f.offset, f.width), full) << f.name;
    // Nothing spills out of the field.
    for (std::size_t i = 0; i < DEV_INFO_SIZE; ++i) {
      const bool inside = i >= f.offset && i < f.offset + f.width;
      if (!inside) {
        EXPECT_EQ(stored.bytes[i], 0) << f.name << " byte " << i;
      }
    }

    form.*f.member = full.substr(1);
    EXPECT_EQ(text_at(info_form_store(form), f.offset, f.width), full.substr(1) + '\0') << f.name;
  }
}

TEST_F(info_block_fixture, TextEndsAtAnEmbeddedZero) {
  info_form form;
  // The zero at index 2 ends the stored text, so the CD after it is not written.
  form.device_name = std::string("AB\0CD", 5);
  EXPECT_EQ(text_at(info_form_store(form), io::device_name, 4), std::string("AB\0\0", 4));
}

// utf8_fit returns how many leading bytes fit in the width without ending inside a multi-byte
// character. For example, 14 ASCII bytes and a 3-byte euro sign need 17 bytes, so at width 16 the
// cut falls at 14. A lead byte without its continuation counts as one byte, and so does each stray
// continuation byte. Counting stops at an embedded zero.
TEST(InfoDialogText, Utf8FitNeverSplitsACharacter) {
  struct fit_case {
    const char* what;
    std::string text;
    std::size_t width;
    std::size_t fit;
  };
  const std::string a15(15, 'a');
  const std::string a14(14, 'a');
  const fit_case cases[] = {
      {"short", "abc", 16, 3},
      {"ascii cut", "abcdef", 4, 4},
      {"2-byte char ends at the width", a14 + "\xC3\xA4", 16, 16},
      {"2-byte char across the width", a15 + "\xC3\xA4", 16, 15},
      {"3-byte char across the width", a14 + "\xE2\x82\xAC", 16, 14},
      {"3-byte char one byte in", a15 + "\xE2\x82\xAC", 16, 15},
      {"4-byte char across", "ab\xF0\x9F\x98\x80", 4, 2},
      {"4-byte char ends at the width",
       "\xF0\x9F\x98\x80"
       "b",
       4, 4},
      {"only non-ASCII", "\xC3\xA4\xC3\xB6\xC3\xBC", 4, 4},
      {"only non-ASCII, odd width", "\xC3\xA4\xC3\xB6\xC3\xBC", 5, 4},
      {"stray continuation bytes", std::string(20, '\x80'), 8, 8},
      {"lone lead byte counts alone",
       "abc\xC3"
       "def",
       4, 4},
      {"lead byte at the cut without its tail", "abc\xC3", 3, 3},
      {"stray continuation after a whole char", a14 + "\xC3\xA4\x80", 16, 16},
      {"latin-1 byte",
       "abc\xE4"
       "defg",
       4, 4},
      {"embedded zero", std::string("ab\0cdefgh", 9), 4, 2},
      {"empty", "", 4, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_fit(c.text, c.width), c.fit) << c.what;
}

TEST_F(info_block_fixture, NonAsciiTextsStayWholeCharacters) {
  info_form form;
  form.model = "A\xC3\xB6\xC3\xBC";  // "Aöü", 5 bytes into 4
  form.device_name =
      "Pumpe \xE2\x82\xAC"
      "12345678";                                           // euro sign, 17 bytes
  form.serial_number = "\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4";  // four ä fill 8 bytes
  // The ü would end past the 4-byte model field, so only A and ö (3 bytes) are kept and a zero
  // fills the last byte. The 17-byte name is cut at 16, which falls after the ASCII 7, so only the
  // 8 is lost.
  const dev_info stored = info_form_store(form);
  EXPECT_EQ(text_at(stored, io::model, 4), std::string("A\xC3\xB6\0", 4));
  EXPECT_EQ(text_at(stored, io::device_name, 16),
            "Pumpe \xE2\x82\xAC"
            "1234567");
  EXPECT_EQ(text_at(stored, io::serial_number, 8), form.serial_number);

  // Loaded again, the texts are whole UTF-8 and read as such.
  const info_form again = info_form_load(stored);
  EXPECT_EQ(from_utf8(again.model), u"A\u00F6");
  EXPECT_EQ(from_utf8(again.device_name), u"Pumpe \u20AC1234567");
  EXPECT_EQ(from_utf8(again.serial_number), u"\u00E4\u00E4\u00E4\u00E4");
}

TEST_F(info_block_fixture, BytesOfTheUnitComeBackAsTheyAre) {
  // A unit may hold bytes that are no UTF-8; loading and storing must not
  // change them.
  put_text(io::device_name, "abc\xE4\xF6\xFC\xC3");
  put_text(io::sdata, std::string("\xFF\xFE\x80\x01\x7F\xC3\xA4\xE2\x82\xAC\xF0\x9F", 12));
  // Neither field is well-formed UTF-8, yet the round trip through the form must give both back
  // byte for byte.
  const dev_info stored = info_form_store(info_form_load(block));
  EXPECT_EQ(text_at(stored, io::device_name, 16), text_at(block, io::device_name, 16));
  EXPECT_EQ(text_at(stored, io::sdata, 12), text_at(block, io::sdata, 12));
}

// Shown values go both ways. The parse table then pins these rules: reading is case-insensitive,
// leading blanks and one plus sign are accepted, and reading stops at the first non-hex character.
// Values above 0xFFFF clamp to 0xFFFF. A 0x prefix, a minus sign or no digits at all give 0.
TEST(InfoDialogFirmware, HexadecimalTextBothWays) {
  const std::pair<unsigned, const char*> shown[] = {
      {0, "0"}, {1, "1"}, {0x637, "637"}, {0x0A0B, "A0B"}, {0xABCD, "ABCD"}, {0xFFFF, "FFFF"}};
  for (const auto& [value, text] : shown) {
    EXPECT_EQ(firmware_text(value), text);
    EXPECT_EQ(firmware_from_text(text), value) << text;
  }
  const std::pair<const char*, unsigned> read[] = {
      {"abcd", 0xABCD},  {"AbCd", 0xABCD},  {"0637", 0x637},
      {"  1f", 0x1F},    {"+1A", 0x1A},     {"12G4", 0x12},
      {"1FFFF", 0xFFFF}, {"10000", 0xFFFF}, {"FFFFFFFFFFFF", 0xFFFF},
      {"", 0},           {"G", 0},          {"-5", 0},
      {"0x637", 0},      {" ", 0},          {"637 ", 0x637},
      {"++1", 0},
  };
  for (const auto& [text, value] : read) EXPECT_EQ(firmware_from_text(text), value) << text;
}

// The value 0x637 lands as 0x37 then 0x06, and dev_info_firmware reads the two bytes back as
// 0xFEDC.
TEST_F(info_block_fixture, FirmwareIsStoredLittleEndian) {
  info_form form;
  form.firmware = "637";
  dev_info stored = info_form_store(form);
  EXPECT_EQ(stored.bytes[io::firmware], 0x37);
  EXPECT_EQ(stored.bytes[io::firmware + 1], 0x06);
  form.firmware = "fedc";
  stored = info_form_store(form);
  EXPECT_EQ(stored.bytes[io::firmware], 0xDC);
  EXPECT_EQ(stored.bytes[io::firmware + 1], 0xFE);
  EXPECT_EQ(dev_info_firmware(&stored), 0xFEDCu);
}

// Day and month get at least two digits and the year at least four, with no upper limit, so 255
// and 65535 print in full.
TEST(InfoDialogDate, Format) {
  struct format_case {
    firmware_date date;
    const char* text;
  };
  const format_case cases[] = {
      {{5, 3, 2019}, "05.03.2019"},  {{0, 0, 0}, "00.00.0000"},
      {{31, 12, 999}, "31.12.0999"}, {{255, 255, 65535}, "255.255.65535"},
      {{7, 4, 2021}, "07.04.2021"},
  };
  for (const auto& c : cases) EXPECT_EQ(firmware_date_text(c.date), c.text);
}

// The text is split at dots, and each part takes its leading decimal digits and ignores what
// follows. A part that starts with a blank or a sign gives 0, as does a missing part, and parts
// after the third are ignored. A slash is no separator, so "7/4/2021" yields only day 7.
TEST(InfoDialogDate, LenientParse) {
  struct parse_case {
    const char* text;
    unsigned day, month, year;
  };
  const parse_case cases[] = {
      {"7.4.2021", 7, 4, 2021},
      {"05.03.2019", 5, 3, 2019},
      {"7.4", 7, 4, 0},
      {"7", 7, 0, 0},
      {"", 0, 0, 0},
      {"7..2021", 7, 0, 2021},
      {".4.2021", 0, 4, 2021},
      {"..", 0, 0, 0},
      {"7.4.2021.9", 7, 4, 2021},
      {"7a.4b.2021c", 7, 4, 2021},
      {"x.y.z", 0, 0, 0},
      {" 7. 4. 2021", 0, 0, 0},
      {"7/4/2021", 7, 0, 0},
      {"-7.+4.2021", 0, 0, 2021},
      {"31.12.65535", 31, 12, 65535},
  };
  for (const auto& c : cases) {
    const firmware_date d = parse_firmware_date(c.text);
    EXPECT_EQ(d.day, c.day) << c.text;
    EXPECT_EQ(d.month, c.month) << c.text;
    EXPECT_EQ(d.year, c.year) << c.text;
  }
}

TEST_F(info_block_fixture, DateIsStoredInItsThreeFields) {
  struct store_case {
    const char* text;
    std::uint8_t day, month;
    unsigned year;
  };
  // No validation: the fields keep the low bits of what was typed.
  const store_case cases[] = {
      {"7.4.2021", 7, 4, 2021},
      {"7.4", 7, 4, 0},
      {"", 0, 0, 0},
      {"300.256.70000", 44, 0, 4464},
  };
  // Day and month keep their low 8 bits and the year its low 16: 300 gives 44, 256 gives 0, and
  // 70000 gives 70000 - 65536 = 4464.
  for (const auto& c : cases) {
    info_form form;
    form.firmware_date = c.text;
    const dev_info stored = info_form_store(form);
    EXPECT_EQ(stored.bytes[io::fw_day], c.day) << c.text;
    EXPECT_EQ(stored.bytes[io::fw_month], c.month) << c.text;
    // The year is read back little-endian from its two bytes.
    EXPECT_EQ(stored.bytes[io::fw_year] | stored.bytes[io::fw_year + 1] << 8, c.year) << c.text;
  }
}

// The reconfigure question is a yes/no warning whose default is the second button. The three
// refusals share the Error caption, the error icon and a single OK button.
TEST(InfoMessages, ExactTexts) {
  const shell_message q = reconfigure_info_question();
  EXPECT_EQ(q.text,
            u"Current device will reconfigure device info after startup!\n"
            u"Do you wan't to continue anyway?");
  EXPECT_EQ(q.caption, u"Warning");
  EXPECT_EQ(q.icon, box_icon::warning);
  EXPECT_EQ(q.buttons, box_buttons::yes_no);
  EXPECT_EQ(q.default_button, box_default::second);  // No

  const std::pair<shell_message, const char16_t*> errors[] = {
      {info_not_allowed_message(), u"Configuration is not allowed for this unit!"},
      {configuration_not_supported_message(), u"Current configuration is not supported!"},
      {operation_failed_message(), u"Operation failed!"},
  };
  for (const auto& [m, text] : errors) {
    EXPECT_EQ(m.text, text);
    EXPECT_EQ(m.caption, u"Error");
    EXPECT_EQ(m.icon, box_icon::error);
    EXPECT_EQ(m.buttons, box_buttons::ok);
  }
  EXPECT_EQ(info_busy_text(), u"Configure device info. Please, wait...");
  EXPECT_EQ(serial_busy_text(), u"Configure serial settings. Please, wait...");
  EXPECT_EQ(busy_note_caption(), u"Message");
}

}  // namespace
}  // namespace volm
