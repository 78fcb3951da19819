// The validated number field without its window: parsing, the character
// filter, the range check, clamping and formatting for the seven number
// types, and the flags word that sets a field up. The desktop view binds an
// edit control to a numedit_record and calls these on every keystroke,
// paste, focus change and Enter.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace volm {

enum numedit_type : std::uint16_t {
  NUMEDIT_INT = 0,
  NUMEDIT_UINT = 1,
  NUMEDIT_REAL = 2,
  NUMEDIT_UREAL = 3,
  NUMEDIT_HEX = 4,
  NUMEDIT_OCT = 5,
  NUMEDIT_BIN = 6,
};

// Flags word: bits 0-6 digits, bits 16-23 type, bit 24 a minimum is given,
// bit 25 a maximum is given, bit 26 zero is allowed.
inline constexpr std::uint32_t NUMEDIT_DIGITS_MASK = 0x7Fu;
inline constexpr int NUMEDIT_TYPE_SHIFT = 16;
inline constexpr std::uint32_t NUMEDIT_HAS_MIN = 1u << 24;
inline constexpr std::uint32_t NUMEDIT_HAS_MAX = 1u << 25;
inline constexpr std::uint32_t NUMEDIT_ZERO_ALLOWED = 1u << 26;
// Reals with this many digits or more are shown in the "%.8lg" form.
inline constexpr int NUMEDIT_SHORTEST_REAL = 100;
// At most this many characters of a field's text are read.
inline constexpr std::size_t NUMEDIT_TEXT_LIMIT = 199;

// A bound or value: a 32-bit integer (signed for NUMEDIT_INT, unsigned for
// the other integer types) or a double for the real types.
union numedit_value {
  std::int32_t i;
  std::uint32_t u;
  double d;
};

struct numedit_record {
  std::uint16_t type = NUMEDIT_INT;
  std::uint16_t digits = 0;
  numedit_value minimum{};
  numedit_value maximum{};
  bool invalid = false;  // the text stands for a value out of bounds: red frame
  bool zero_allowed = false;
};

// Sets a record up from a flags word and the optional bounds (integers for
// the integer types, doubles for the real ones), with the default bounds of
// the type where none is given; a maximum below the minimum is raised to it.
// A bound is given when its optional holds a value (NaN counts as none);
// bits 24 and 25 of the flags are not needed for that. An integer bound is
// cut to a whole number and brought into the type's 32-bit range; a type
// number above NUMEDIT_BIN is taken as NUMEDIT_INT. Default bounds: type 0
// the whole int32 range, types 1, 4, 5, 6 0 to 4294967295, type 2 -1e99 to
// 1e99, type 3 0 to 1e99 (a negative minimum becomes 0).
numedit_record numedit_setup(std::uint32_t flags, std::optional<double> minimum = std::nullopt,
                             std::optional<double> maximum = std::nullopt);

bool numedit_is_real(const numedit_record& r);

// Parses a text by the field's type, without clamping, up to the first
// character that does not fit; no number gives 0. Types 0 and 1: blanks, a
// sign and decimal digits (beyond the int32 range the result saturates;
// type 1 takes the int32 result as unsigned). Types 2 and 3: blanks, sign,
// digits, one numedit_decimal_separator(), digits, an exponent. Types 4 to
// 6: spaces, then hexadecimal (either case), octal (at most 11 digits) or
// binary digits, saturating at 0xFFFFFFFF.
numedit_value numedit_parse(const numedit_record& r, const std::u16string& text);
// The value clamped into the bounds (zero passes when allowed); *clamped
// (may be null) tells whether it had to change. A NaN real becomes the
// minimum.
numedit_value numedit_clamp(const numedit_record& r, numedit_value v, bool* clamped);
// The value's text by the field's type and digits: integers zero-padded to
// the digits; reals with the digits as decimal places, or "%.8lg" when the
// digits are 100 or more or the value is 2^50 or more in magnitude; binary
// from the highest set bit, zero-padded likewise, "0" for zero.
std::u16string numedit_format(const numedit_record& r, numedit_value v);
// Whether the would-be text of a keystroke or paste may stand in the field:
// "N/A" and "---" always; otherwise digits of the type's base, '+' first,
// '-' first for types 0 and 2, one decimal separator for types 2 and 3. An
// empty text passes (the user may clear the field).
bool numedit_filter(const numedit_record& r, const std::u16string& text);
// The invalid flag for a would-be text: its value is out of bounds.
bool numedit_out_of_range(const numedit_record& r, const std::u16string& text);

// Normalising (creation, focus loss, Enter): parse, clamp, format. Clears
// the invalid flag; *beep (may be null) is set when the value had to be
// clamped. Only the first NUMEDIT_TEXT_LIMIT characters are read.
std::u16string numedit_normalise(numedit_record& r, const std::u16string& text, bool* beep);
// numedit_set: the text of a value, clamped.
std::u16string numedit_text_of(const numedit_record& r, numedit_value v);

// The decimal separator the real types accept: the first byte of the C
// library's locale decimal point, '.' when there is none.
char16_t numedit_decimal_separator();

}  // namespace volm
