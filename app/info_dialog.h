// The device info dialog without a toolkit: the identity block's fields as
// the dialog's edit fields hold them, how the block is loaded into them and
// stored back, and which units may have their identity rewritten. The
// desktop view binds its edits to info_form; the command line fills one
// from its options.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "protocol/device_record.h"

namespace volm {

// The firmware date edit takes at most this many characters.
inline constexpr std::size_t FIRMWARE_DATE_LIMIT = 16;
// The firmware number field accepts 0 to this value.
inline constexpr unsigned FIRMWARE_MAX = 0xFFFF;

// What the edit fields hold. The five texts are UTF-8 bytes, as the unit
// keeps them; each field of the block takes at most its width in bytes
// (16, 4, 16, 8, 12), so a non-ASCII character counts for its bytes.
struct info_form {
  std::string device_name;
  std::string model;
  std::string oem_name;
  std::string serial_number;
  std::string firmware;       // hexadecimal digits, e.g. "637"
  std::string firmware_date;  // day.month.year, e.g. "05.03.2019"
  std::string sdata;
};

// The dialog's start: each text up to its first zero byte, at most its field
// width (a text filling its whole field has no zero and is shown whole); the
// firmware number in hexadecimal; the date as "%02d.%02d.%04d" of day, month
// and year. The texts are the field's bytes as they are.
info_form info_form_load(const dev_info& block);

// OK: the form as a block built from all zeros. Each text is cut to its
// field width (a text ends at its first zero byte) without splitting a UTF-8
// character: a character that does not fit whole is left out with
// everything after it. A text as long as its field fills it completely,
// with no terminating zero, so every character of a full-width text
// survives loading and storing. The firmware and date are read as
// firmware_from_text and parse_firmware_date do; bytes 50-51 are 0. There
// is no validation.
dev_info info_form_store(const info_form& form);

// How many leading bytes of text (up to its first zero byte) fit into width
// bytes without cutting a UTF-8 character in half. Bytes that are no valid
// UTF-8 are counted one by one.
std::size_t utf8_fit(const std::string& text, std::size_t width);

// The firmware number in hexadecimal, upper case, without leading zeros.
std::string firmware_text(unsigned value);
// The number field's reading: leading blanks skipped, an optional '+', then
// hexadecimal digits of either case up to the first other character; text
// without digits is 0. A value above 0xFFFF reads as 0xFFFF, as the field
// clamps it when it loses the focus.
std::uint16_t firmware_from_text(const std::string& text);

struct firmware_date {
  unsigned day = 0;
  unsigned month = 0;
  unsigned year = 0;
};
// "%02d.%02d.%04d" of day, month and year.
std::string firmware_date_text(const firmware_date& date);
// The lenient reading: the number before the first '.' is the day, the one
// after it the month, the one after the second '.' the year; a missing part
// is 0. Each number is decimal digits from the start of its part, read up to
// the first non-digit (a part that starts with anything else is 0). The
// block keeps the low 8 bits of day and month and the low 16 of the year.
firmware_date parse_firmware_date(const std::string& text);

}  // namespace volm
