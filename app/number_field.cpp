#include "app/number_field.h"

#include <algorithm>
#include <cinttypes>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace volm {

namespace {

constexpr std::uint32_t UINT_TOP = std::numeric_limits<std::uint32_t>::max();
constexpr std::int32_t INT_BOTTOM = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t INT_TOP = std::numeric_limits<std::int32_t>::max();
constexpr double REAL_LIMIT = 1e99;
// An octal number reads no more digits than this: 11 cover 32 bits.
constexpr int OCTAL_DIGITS = 11;
// Above this base-2 exponent "%.*f" would print a long run of digits that
// mean nothing, so reals switch to the short form.
constexpr int LONGEST_FIXED_EXPONENT = 50;

numedit_type type_of(const numedit_record& r) {
  return r.type <= NUMEDIT_BIN ? static_cast<numedit_type>(r.type) : NUMEDIT_INT;
}

bool is_blank(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// Value of c as a digit, or -1 when it is none in any base up to 16.
int digit_value(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

int base_of(numedit_type type) {
  switch (type) {
    case NUMEDIT_HEX:
      return 16;
    case NUMEDIT_OCT:
      return 8;
    case NUMEDIT_BIN:
      return 2;
    default:
      return 10;
  }
}

bool is_digit_of(char16_t c, int base) {
  int d = digit_value(c);
  return d >= 0 && d < base;
}

// Decimal like the Windows runtime's _wtoi: leading white space, a sign,
// digits up to the first other character; too large a number saturates.
std::int32_t parse_decimal(const std::u16string& text) {
  std::size_t i = 0;
  while (i < text.size() && is_blank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  std::int64_t magnitude = 0;
  for (; i < text.size() && is_digit_of(text[i], 10); ++i) {
    magnitude =
        std::min<std::int64_t>(magnitude * 10 + digit_value(text[i]), std::int64_t{INT_TOP} + 1);
  }
  std::int64_t value = negative ? -magnitude : magnitude;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT_BOTTOM, INT_TOP));
}

// Digits of one base after leading spaces, no sign; a number past 32 bits
// saturates so that it stays out of any range rather than wrapping into it.
std::uint32_t parse_unsigned(const std::u16string& text, int base, int max_digits) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == u' ') ++i;
  std::uint64_t value = 0;
  for (int n = 0; i < text.size() && n < max_digits && is_digit_of(text[i], base); ++i, ++n) {
    value = std::min<std::uint64_t>(
        value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit_value(text[i])),
        UINT_TOP);
  }
  return static_cast<std::uint32_t>(value);
}

// The narrow copy of the longest leading real number: blanks, sign, digits,
// one separator, digits, an exponent. The separator becomes the C library's
// own decimal point so that strtod reads it in the current locale.
std::string real_prefix(const std::u16string& text) {
  const char16_t separator = numedit_decimal_separator();
  const std::lconv* conv = std::localeconv();
  const char* point =
      conv && conv->decimal_point && *conv->decimal_point ? conv->decimal_point : ".";
  std::string out;
  std::size_t i = 0;
  while (i < text.size() && is_blank(text[i])) ++i;
  auto take_digits = [&] {
    for (; i < text.size() && is_digit_of(text[i], 10); ++i) out += static_cast<char>(text[i]);
  };
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) out += static_cast<char>(text[i++]);
  take_digits();
  if (i < text.size() && text[i] == separator) {
    out += point;
    ++i;
    take_digits();
  }
  if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
    out += 'e';
    ++i;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
      out += static_cast<char>(text[i++]);
    }
    take_digits();
  }
  return out;
}

// Like "%lg": 0 when the text holds no number; strtod itself stops at a
// dangling sign, separator or exponent.
double parse_real(const std::u16string& text) {
  const std::string prefix = real_prefix(text);
  return std::strtod(prefix.c_str(), nullptr);
}

std::u16string widen(const char* text) {
  std::u16string out;
  for (const char* p = text; *p; ++p) out += static_cast<char16_t>(static_cast<unsigned char>(*p));
  return out;
}

int width_of(const numedit_record& r) {
  return static_cast<int>(std::min<std::uint32_t>(r.digits, NUMEDIT_DIGITS_MASK));
}

bool wants_short_real(const numedit_record& r, double value) {
  if (r.digits >= NUMEDIT_SHORTEST_REAL || !std::isfinite(value)) return true;
  int exponent = 0;
  std::frexp(value, &exponent);
  return exponent > LONGEST_FIXED_EXPONENT;
}

std::u16string format_real(const numedit_record& r, double value) {
  char buffer[256];
  if (wants_short_real(r, value)) {
    std::snprintf(buffer, sizeof buffer, "%.8lg", value);
  } else {
    std::snprintf(buffer, sizeof buffer, "%.*f", width_of(r), value);
  }
  return widen(buffer);
}

// Base 2 from the highest set bit down, zero-padded to the digits, never empty.
std::u16string format_binary(const numedit_record& r, std::uint32_t value) {
  std::u16string bits;
  for (std::uint32_t rest = value; rest != 0; rest >>= 1) bits += (rest & 1u) ? u'1' : u'0';
  const std::size_t width = std::max<std::size_t>(static_cast<std::size_t>(width_of(r)), 1);
  if (bits.size() < width) bits.append(width - bits.size(), u'0');
  std::reverse(bits.begin(), bits.end());
  return bits;
}

std::u16string format_integer(const numedit_record& r, numedit_value v) {
  char buffer[160];
  const int width = width_of(r);
  switch (type_of(r)) {
    case NUMEDIT_UINT:
      std::snprintf(buffer, sizeof buffer, "%0*" PRIu32, width, v.u);
      break;
    case NUMEDIT_HEX:
      std::snprintf(buffer, sizeof buffer, "%0*" PRIX32, width, v.u);
      break;
    case NUMEDIT_OCT:
      std::snprintf(buffer, sizeof buffer, "%0*" PRIo32, width, v.u);
      break;
    default:
      std::snprintf(buffer, sizeof buffer, "%0*" PRId32, width, v.i);
      break;
  }
  return widen(buffer);
}

bool compares_signed(const numedit_record& r) { return type_of(r) == NUMEDIT_INT; }

bool is_zero(const numedit_record& r, numedit_value v) {
  if (numedit_is_real(r)) return v.d == 0.0;
  return compares_signed(r) ? v.i == 0 : v.u == 0;
}

// The value clamped into [lo, hi], telling whether it moved.
template <typename T>
T clamp_into(T value, T lo, T hi, bool* moved) {
  T result = value < lo ? lo : (value > hi ? hi : value);
  *moved = result != value;
  return result;
}

numedit_value clamp_real(const numedit_record& r, double value, bool* moved) {
  numedit_value out{};
  if (std::isnan(value)) {
    // A NaN compares false with every bound and would stay; the minimum is
    // the value it is replaced by.
    out.d = r.minimum.d;
    *moved = true;
    return out;
  }
  out.d = clamp_into(value, r.minimum.d, r.maximum.d, moved);
  return out;
}

// A bound given as a double, brought into the type's own range.
numedit_value bound_value(numedit_type type, double given) {
  numedit_value v{};
  if (type == NUMEDIT_REAL || type == NUMEDIT_UREAL) {
    v.d = given;
  } else if (type == NUMEDIT_INT) {
    v.i = static_cast<std::int32_t>(
        std::clamp(std::trunc(given), double{INT_BOTTOM}, double{INT_TOP}));
  } else {
    v.u = static_cast<std::uint32_t>(std::clamp(std::trunc(given), 0.0, double{UINT_TOP}));
  }
  return v;
}

void set_default_bounds(numedit_record& r) {
  switch (type_of(r)) {
    case NUMEDIT_INT:
      r.minimum.i = INT_BOTTOM;
      r.maximum.i = INT_TOP;
      break;
    case NUMEDIT_REAL:
      r.minimum.d = -REAL_LIMIT;
      r.maximum.d = REAL_LIMIT;
      break;
    case NUMEDIT_UREAL:
      r.minimum.d = 0.0;
      r.maximum.d = REAL_LIMIT;
      break;
    default:
      r.minimum.u = 0;
      r.maximum.u = UINT_TOP;
      break;
  }
}

// Type 3 holds no negative values; a maximum below the minimum would leave
// no value at all, so it is raised to the minimum.
void settle_bounds(numedit_record& r) {
  if (type_of(r) == NUMEDIT_UREAL && r.minimum.d < 0.0) r.minimum.d = 0.0;
  if (numedit_is_real(r)) {
    r.maximum.d = std::max(r.maximum.d, r.minimum.d);
  } else if (compares_signed(r)) {
    r.maximum.i = std::max(r.maximum.i, r.minimum.i);
  } else {
    r.maximum.u = std::max(r.maximum.u, r.minimum.u);
  }
}

bool is_placeholder(const std::u16string& text) { return text == u"N/A" || text == u"---"; }

bool allows_minus(const numedit_record& r) {
  return type_of(r) == NUMEDIT_INT || type_of(r) == NUMEDIT_REAL;
}

}  // namespace

numedit_record numedit_setup(std::uint32_t flags, std::optional<double> minimum,
                             std::optional<double> maximum) {
  numedit_record r;
  r.digits = static_cast<std::uint16_t>(flags & NUMEDIT_DIGITS_MASK);
  r.type = static_cast<std::uint16_t>((flags >> NUMEDIT_TYPE_SHIFT) & 0xFFu);
  if (r.type > NUMEDIT_BIN) r.type = NUMEDIT_INT;
  r.zero_allowed = (flags & NUMEDIT_ZERO_ALLOWED) != 0;
  set_default_bounds(r);
  const numedit_type type = type_of(r);
  if (minimum && !std::isnan(*minimum)) r.minimum = bound_value(type, *minimum);
  if (maximum && !std::isnan(*maximum)) r.maximum = bound_value(type, *maximum);
  settle_bounds(r);
  return r;
}

bool numedit_is_real(const numedit_record& r) {
  return type_of(r) == NUMEDIT_REAL || type_of(r) == NUMEDIT_UREAL;
}

numedit_value numedit_parse(const numedit_record& r, const std::u16string& text) {
  numedit_value v{};
  switch (type_of(r)) {
    case NUMEDIT_INT:
      v.i = parse_decimal(text);
      break;
    case NUMEDIT_UINT:
      v.u = static_cast<std::uint32_t>(parse_decimal(text));
      break;
    case NUMEDIT_REAL:
    case NUMEDIT_UREAL:
      v.d = parse_real(text);
      break;
    case NUMEDIT_OCT:
      v.u = parse_unsigned(text, 8, OCTAL_DIGITS);
      break;
    default:
      v.u = parse_unsigned(text, base_of(type_of(r)), std::numeric_limits<int>::max());
      break;
  }
  return v;
}

numedit_value numedit_clamp(const numedit_record& r, numedit_value v, bool* clamped) {
  bool moved = false;
  numedit_value out = v;
  if (r.zero_allowed && is_zero(r, v)) {
    // zero passes whatever the bounds
  } else if (numedit_is_real(r)) {
    out = clamp_real(r, v.d, &moved);
  } else if (compares_signed(r)) {
    out.i = clamp_into(v.i, r.minimum.i, r.maximum.i, &moved);
  } else {
    out.u = clamp_into(v.u, r.minimum.u, r.maximum.u, &moved);
  }
  if (clamped) *clamped = moved;
  return out;
}

std::u16string numedit_format(const numedit_record& r, numedit_value v) {
  if (numedit_is_real(r)) return format_real(r, v.d);
  if (type_of(r) == NUMEDIT_BIN) return format_binary(r, v.u);
  return format_integer(r, v);
}

bool numedit_filter(const numedit_record& r, const std::u16string& text) {
  if (is_placeholder(text)) return true;
  const int base = base_of(type_of(r));
  const char16_t separator = numedit_decimal_separator();
  bool separator_seen = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (is_digit_of(c, base)) continue;
    if (i == 0 && (c == u'+' || (c == u'-' && allows_minus(r)))) continue;
    if (numedit_is_real(r) && c == separator && !separator_seen) {
      separator_seen = true;
      continue;
    }
    return false;
  }
  return true;
}

bool numedit_out_of_range(const numedit_record& r, const std::u16string& text) {
  bool clamped = false;
  numedit_clamp(r, numedit_parse(r, text), &clamped);
  return clamped;
}

std::u16string numedit_normalise(numedit_record& r, const std::u16string& text, bool* beep) {
  bool clamped = false;
  const numedit_value v =
      numedit_clamp(r, numedit_parse(r, text.substr(0, NUMEDIT_TEXT_LIMIT)), &clamped);
  r.invalid = false;
  if (beep) *beep = clamped;
  return numedit_format(r, v);
}

std::u16string numedit_text_of(const numedit_record& r, numedit_value v) {
  return numedit_format(r, numedit_clamp(r, v, nullptr));
}

char16_t numedit_decimal_separator() {
  const std::lconv* conv = std::localeconv();
  if (!conv || !conv->decimal_point || !*conv->decimal_point) return u'.';
  return static_cast<char16_t>(static_cast<unsigned char>(*conv->decimal_point));
}

}  // namespace volm
