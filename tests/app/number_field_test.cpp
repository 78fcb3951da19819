/*
 * Tests the number-entry field helpers against tables of expected results. numedit_setup turns a
 * flags word and optional bounds into a numedit_record, and every other function reads that
 * record's type, digits, bounds and zero flag to parse, format, clamp, filter or normalise text.
 * Each test builds records through field() and flags_of(), which place the type above
 * NUMEDIT_TYPE_SHIFT and the digits in the low bits. The value union is read through i, u or d to
 * match the record's type. Only the decimal-comma test changes the process's LC_NUMERIC, and
 * comma_locale restores it before the next test.
 */
#include "app/number_field.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>

namespace volm {
namespace {

constexpr std::int32_t INT_LO = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t INT_HI = std::numeric_limits<std::int32_t>::max();
constexpr std::uint32_t UINT_HI = std::numeric_limits<std::uint32_t>::max();
// Two to the 50th and 51st sit where real formatting leaves fixed notation: the RealTypes rows
// expect 2^50 - 1 in fixed form and 2^50 in exponent form.
const double TWO_POW_50 = std::ldexp(1.0, 50);
const double TWO_POW_51 = std::ldexp(1.0, 51);

// Digits and extra flags are simply ORed below the type, so they merge if they overlap.
// FlagsWordFields passes digits 0x7F together with the 0x80 bit and still expects 127 digits, so
// setup reads only the low seven bits as digits.
std::uint32_t flags_of(numedit_type type, unsigned digits, std::uint32_t extra = 0) {
  return (static_cast<std::uint32_t>(type) << NUMEDIT_TYPE_SHIFT) | digits | extra;
}

// Bounds left empty make numedit_setup keep the type's default bounds listed in
// DefaultBoundsPerType.
numedit_record field(numedit_type type, unsigned digits = 0, std::optional<double> lo = {},
                     std::optional<double> hi = {}, std::uint32_t extra = 0) {
  return numedit_setup(flags_of(type, digits, extra), lo, hi);
}

// The text for failure messages; the field's texts are ASCII.
std::string ascii(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// The value is value-initialised before the one member is set, so its remaining bytes are zero.
numedit_value int_value(std::int32_t i) {
  numedit_value v{};
  v.i = i;
  return v;
}
numedit_value uint_value(std::uint32_t u) {
  numedit_value v{};
  v.u = u;
  return v;
}
numedit_value real_value(double d) {
  numedit_value v{};
  v.d = d;
  return v;
}

// All seven types, for checks that must hold for each one.
const numedit_type ALL_TYPES[] = {NUMEDIT_INT, NUMEDIT_UINT, NUMEDIT_REAL, NUMEDIT_UREAL,
                                  NUMEDIT_HEX, NUMEDIT_OCT,  NUMEDIT_BIN};

// --- set-up -------------------------------------------------------------

TEST(NumberFieldSetup, DefaultBoundsPerType) {
  struct row {
    numedit_type type;
    double lo, hi;
  };
  // Default bounds: ±1e99 for the signed real type, 0 to 1e99 for the unsigned real type, the full
  // int32 range for type 0, and 0 to UINT_HI for the unsigned, hex, octal and binary types.
  const row rows[] = {{NUMEDIT_INT, INT_LO, INT_HI}, {NUMEDIT_UINT, 0, UINT_HI},
                      {NUMEDIT_REAL, -1e99, 1e99},   {NUMEDIT_UREAL, 0, 1e99},
                      {NUMEDIT_HEX, 0, UINT_HI},     {NUMEDIT_OCT, 0, UINT_HI},
                      {NUMEDIT_BIN, 0, UINT_HI}};
  for (const row& x : rows) {
    const numedit_record r = field(x.type);
    EXPECT_EQ(r.type, x.type);
    EXPECT_FALSE(r.invalid);
    EXPECT_FALSE(r.zero_allowed);
    // Bounds are stored in the union member that matches the type, so they are read through d, i
    // or u.
    if (x.type == NUMEDIT_REAL || x.type == NUMEDIT_UREAL) {
      EXPECT_EQ(r.minimum.d, x.lo) << x.type;
      EXPECT_EQ(r.maximum.d, x.hi) << x.type;
    } else if (x.type == NUMEDIT_INT) {
      EXPECT_EQ(r.minimum.i, INT_LO);
      EXPECT_EQ(r.maximum.i, INT_HI);
    } else {
      EXPECT_EQ(r.minimum.u, 0u) << x.type;
      EXPECT_EQ(r.maximum.u, UINT_HI) << x.type;
    }
  }
}

TEST(NumberFieldSetup, FlagsWordFields) {
  // A hex field with digits 0x7F, the zero-allowed flag and bounds 1 and 9, which are stored as
  // unsigned integers.
  const numedit_record r =
      numedit_setup(flags_of(NUMEDIT_HEX, 0x7F, NUMEDIT_ZERO_ALLOWED | 0x80u), 1.0, 9.0);
  EXPECT_EQ(r.type, NUMEDIT_HEX);
  EXPECT_EQ(r.digits, 127);  // bit 7 is not part of the digits
  EXPECT_TRUE(r.zero_allowed);
  EXPECT_EQ(r.minimum.u, 1u);
  EXPECT_EQ(r.maximum.u, 9u);
  EXPECT_TRUE(numedit_is_real(field(NUMEDIT_REAL)));
  EXPECT_TRUE(numedit_is_real(field(NUMEDIT_UREAL)));
  EXPECT_FALSE(numedit_is_real(field(NUMEDIT_BIN)));
  // A type number the field does not know behaves as a signed integer.
  const numedit_record unknown = numedit_setup(9u << NUMEDIT_TYPE_SHIFT);
  EXPECT_EQ(unknown.type, NUMEDIT_INT);
  EXPECT_EQ(unknown.minimum.i, INT_LO);
  // A record filled in by hand with such a type, too.
  numedit_record by_hand = field(NUMEDIT_INT, 3, -50.0, 50.0);
  // The type is overwritten after setup, and every function still treats the record as signed. -70
  // is clamped to the -50 minimum, the minus sign is parsed, and the hex letter is refused.
  by_hand.type = 9;
  EXPECT_FALSE(numedit_is_real(by_hand));
  EXPECT_EQ(numedit_text_of(by_hand, int_value(-70)), u"-50");
  EXPECT_EQ(numedit_parse(by_hand, u"-12").i, -12);
  EXPECT_FALSE(numedit_filter(by_hand, u"A"));
}

TEST(NumberFieldSetup, GivenBoundsSettle) {
  // A maximum below the minimum is raised to it, for every kind of compare.
  const numedit_record signed_field = field(NUMEDIT_INT, 0, 5.0, -3.0);
  EXPECT_EQ(signed_field.minimum.i, 5);
  EXPECT_EQ(signed_field.maximum.i, 5);
  const numedit_record unsigned_field = field(NUMEDIT_OCT, 0, 100.0, 10.0);
  EXPECT_EQ(unsigned_field.minimum.u, 100u);
  EXPECT_EQ(unsigned_field.maximum.u, 100u);
  const numedit_record real_field = field(NUMEDIT_REAL, 0, 2.5, 1.5);
  EXPECT_EQ(real_field.minimum.d, 2.5);
  EXPECT_EQ(real_field.maximum.d, 2.5);
  // Type 3 holds no negative values.
  const numedit_record ureal = field(NUMEDIT_UREAL, 0, -4.0, 8.0);
  EXPECT_EQ(ureal.minimum.d, 0.0);
  EXPECT_EQ(ureal.maximum.d, 8.0);
  const numedit_record ureal_low = field(NUMEDIT_UREAL, 0, -4.0, -2.0);
  EXPECT_EQ(ureal_low.minimum.d, 0.0);
  EXPECT_EQ(ureal_low.maximum.d, 0.0);
  // Type 2 keeps a negative minimum.
  EXPECT_EQ(field(NUMEDIT_REAL, 0, -4.0).minimum.d, -4.0);
  // Only one bound given: the other keeps its default.
  const numedit_record only_max = field(NUMEDIT_INT, 0, std::nullopt, 50.0);
  EXPECT_EQ(only_max.minimum.i, INT_LO);
  EXPECT_EQ(only_max.maximum.i, 50);
}

TEST(NumberFieldSetup, IntegerBoundsStayInTheirRange) {
  // Bounds outside a type's 32-bit range saturate: -5 becomes 0 and 1e12 becomes UINT_HI.
  const numedit_record u = field(NUMEDIT_UINT, 0, -5.0, 1e12);
  EXPECT_EQ(u.minimum.u, 0u);
  EXPECT_EQ(u.maximum.u, UINT_HI);
  const numedit_record i = field(NUMEDIT_INT, 0, -1e12, 1e12);
  EXPECT_EQ(i.minimum.i, INT_LO);
  EXPECT_EQ(i.maximum.i, INT_HI);
  // Fractional bounds are cut toward zero, so -2.9 becomes -2 and 7.9 becomes 7.
  const numedit_record cut = field(NUMEDIT_INT, 0, -2.9, 7.9);
  EXPECT_EQ(cut.minimum.i, -2);
  EXPECT_EQ(cut.maximum.i, 7);
  // A NaN minimum leaves the default 0 in place while the given maximum is kept.
  const numedit_record nan_bound = field(NUMEDIT_HEX, 0, std::nan(""), 16.0);
  EXPECT_EQ(nan_bound.minimum.u, 0u);
  EXPECT_EQ(nan_bound.maximum.u, 16u);
}

// --- parsing ------------------------------------------------------------

TEST(NumberFieldParse, IntegerTypes) {
  struct row {
    numedit_type type;
    const char16_t* text;
    std::int64_t expected;  // signed for type 0, the 32 bits for the others
  };
  // Decimal reads skip leading whitespace, take one sign, stop at the first non-digit and saturate
  // at the int32 limits. An unsigned "-1" gives all 32 bits set. Hex, octal and binary reads skip
  // only spaces, take no sign and saturate at UINT_HI. Octal reads at most eleven digits.
  const row rows[] = {
      {NUMEDIT_INT, u"123", 123},
      {NUMEDIT_INT, u" \t-42x", -42},
      {NUMEDIT_INT, u"+7", 7},
      {NUMEDIT_INT, u"12 3", 12},
      {NUMEDIT_INT, u"- 5", 0},
      {NUMEDIT_INT, u"abc", 0},
      {NUMEDIT_INT, u"", 0},
      {NUMEDIT_INT, u"N/A", 0},
      {NUMEDIT_INT, u"2147483647", INT_HI},
      {NUMEDIT_INT, u"99999999999", INT_HI},
      {NUMEDIT_INT, u"-2147483648", INT_LO},
      {NUMEDIT_INT, u"-99999999999", INT_LO},
      {NUMEDIT_INT, u"123456789012345678901234567890123456789", INT_HI},
      {NUMEDIT_INT, u"-123456789012345678901234567890123456789", INT_LO},
      {NUMEDIT_UINT, u"65535", 65535},
      {NUMEDIT_UINT, u"-1", UINT_HI},
      {NUMEDIT_UINT, u"4000000000", INT_HI},  // decimal reads saturate at int32
      {NUMEDIT_HEX, u"1FFFF", 0x1FFFF},
      {NUMEDIT_HEX, u"ff", 0xFF},
      {NUMEDIT_HEX, u"  aB", 0xAB},
      {NUMEDIT_HEX, u"1g2", 1},
      {NUMEDIT_HEX, u"G1", 0},
      {NUMEDIT_HEX, u"\t1", 0},  // only spaces are skipped
      {NUMEDIT_HEX, u"+FF", 0},  // no sign for hexadecimal
      {NUMEDIT_HEX, u"FFFFFFFF", UINT_HI},
      {NUMEDIT_HEX, u"1FFFFFFFF", UINT_HI},
      {NUMEDIT_OCT, u"777", 0777},
      {NUMEDIT_OCT, u"78", 7},
      {NUMEDIT_OCT, u"37777777777", UINT_HI},
      {NUMEDIT_OCT, u"000000000012", 1},  // the 12th digit is not read
      {NUMEDIT_OCT, u"77777777777", UINT_HI},
      {NUMEDIT_BIN, u"101", 5},
      {NUMEDIT_BIN, u"1021", 2},
      {NUMEDIT_BIN, u"  11", 3},
      {NUMEDIT_BIN, u"2", 0},
      {NUMEDIT_BIN, u"11111111111111111111111111111111", UINT_HI},
  };
  for (const row& x : rows) {
    const numedit_value v = numedit_parse(field(x.type), x.text);
    // Type 0 is checked as a signed value; the other types are checked as the 32 bits of u.
    if (x.type == NUMEDIT_INT) {
      EXPECT_EQ(v.i, x.expected) << ascii(x.text);
    } else {
      EXPECT_EQ(v.u, static_cast<std::uint32_t>(x.expected)) << x.type << " " << ascii(x.text);
    }
  }
}

TEST(NumberFieldParse, RealTypes) {
  struct row {
    const char16_t* text;
    double expected;
  };
  // Real reads take an optional sign, digits and one point. An exponent is used only when digits
  // follow it, so "1e" and "1e+" give 1. Reading stops at a second point or at a comma in the C
  // locale. "inf", "nan" and hex text read as 0, or as the leading zero only.
  const row rows[] = {
      {u"3.14159", 3.14159}, {u" -2.5", -2.5}, {u"+.5", 0.5},    {u"7.", 7.0},
      {u"1e3", 1000.0},      {u"2E-2", 0.02},  {u"1e", 1.0},     {u"1e+", 1.0},
      {u"1.2.3", 1.2},       {u"abc", 0.0},    {u"", 0.0},       {u"-", 0.0},
      {u".", 0.0},           {u"---", 0.0},    {u"0x10", 0.0},   {u"inf", 0.0},
      {u"nan", 0.0},         {u"1,5", 1.0},    {u"\t 12", 12.0},
  };
  // The unsigned real type parses like the signed one and keeps " -2.5" negative; clamping happens
  // later.
  for (numedit_type type : {NUMEDIT_REAL, NUMEDIT_UREAL}) {
    for (const row& x : rows) {
      EXPECT_DOUBLE_EQ(numedit_parse(field(type), x.text).d, x.expected) << ascii(x.text);
    }
  }
  // Parsing does not cap overflow: an exponent past the double range gives infinity.
  EXPECT_TRUE(std::isinf(numedit_parse(field(NUMEDIT_REAL), u"1e999").d));
}

// --- formatting ---------------------------------------------------------

TEST(NumberFieldFormat, IntegerTypes) {
  struct row {
    numedit_type type;
    unsigned digits;
    std::uint32_t bits;  // the value's 32 bits (two's complement for type 0)
    const char16_t* text;
  };
  // Digits set a minimum width padded with zeros, and for type 0 the minus sign counts in that
  // width ("-07" for 3). A shorter width never cuts the text. Hex is written in upper case, and
  // 0x80000000 for type 0 is INT_LO.
  const row rows[] = {
      {NUMEDIT_INT, 3, 7, u"007"},
      {NUMEDIT_INT, 3, static_cast<std::uint32_t>(-7), u"-07"},
      {NUMEDIT_INT, 0, 0, u"0"},
      {NUMEDIT_INT, 0, 0x80000000u, u"-2147483648"},
      {NUMEDIT_INT, 1, 12345, u"12345"},
      {NUMEDIT_UINT, 0, UINT_HI, u"4294967295"},
      {NUMEDIT_UINT, 4, 42, u"0042"},
      {NUMEDIT_HEX, 0, 0xFFFF, u"FFFF"},
      {NUMEDIT_HEX, 0, 0xabc, u"ABC"},
      {NUMEDIT_HEX, 6, 0xFF, u"0000FF"},
      {NUMEDIT_OCT, 0, 8, u"10"},
      {NUMEDIT_OCT, 4, 8, u"0010"},
      {NUMEDIT_OCT, 0, UINT_HI, u"37777777777"},
      {NUMEDIT_BIN, 0, 0, u"0"},
      {NUMEDIT_BIN, 3, 0, u"000"},
      {NUMEDIT_BIN, 0, 5, u"101"},
      {NUMEDIT_BIN, 8, 5, u"00000101"},
      {NUMEDIT_BIN, 2, 5, u"101"},
      {NUMEDIT_BIN, 0, 0x80000000u, u"10000000000000000000000000000000"},
  };
  for (const row& x : rows) {
    EXPECT_EQ(numedit_format(field(x.type, x.digits), uint_value(x.bits)), x.text)
        << x.type << " " << ascii(x.text);
  }
  // The widest padding the flags word can ask for.
  EXPECT_EQ(numedit_format(field(NUMEDIT_HEX, 127), uint_value(1)),
            std::u16string(126, u'0') + u"1");
  EXPECT_EQ(numedit_format(field(NUMEDIT_BIN, 127), uint_value(1)),
            std::u16string(126, u'0') + u"1");
}

TEST(NumberFieldFormat, RealTypes) {
  struct row {
    unsigned digits;
    double value;
    std::u16string text;
  };
  // Digits is the number of decimals. 0 rounds to a whole number (2.7 gives "3") and 99 pads to 99
  // places. 100 and 127 give a short form with up to eight significant digits, which switches to
  // an exponent for large values. From 2^50 in magnitude the exponent form is used even with 2
  // decimals.
  const row rows[] = {
      {2, 3.14159, u"3.14"},
      {0, 2.7, u"3"},
      {1, 0.0, u"0.0"},
      {3, -1.5, u"-1.500"},
      {100, 3.14159, u"3.14159"},
      {100, 1234567891.0, u"1.2345679e+09"},
      {127, 0.5, u"0.5"},
      {99, 0.5, u"0.5" + std::u16string(98, u'0')},
      {2, TWO_POW_50 - 1, u"1125899906842623.00"},
      {2, TWO_POW_50, u"1.1258999e+15"},
      {2, -TWO_POW_50, u"-1.1258999e+15"},
      {2, TWO_POW_51, u"2.2517998e+15"},
      {2, 1e99, u"1e+99"},
  };
  for (const row& x : rows) {
    EXPECT_EQ(numedit_format(field(NUMEDIT_REAL, x.digits), real_value(x.value)), x.text)
        << ascii(x.text);
  }
}

// --- range check --------------------------------------------------------

TEST(NumberFieldClamp, SignedUnsignedAndReal) {
  struct row {
    numedit_record record;
    numedit_value in;
    numedit_value out;
    bool clamped;
  };
  // hex has bounds 0..0xFFFF; the two zero_ records allow 0 below their minimum.
  const numedit_record small_int = field(NUMEDIT_INT, 0, -10.0, 10.0);
  const numedit_record hex = field(NUMEDIT_HEX, 0, 0.0, 0xFFFF);
  const numedit_record bounded_uint = field(NUMEDIT_UINT, 0, 10.0, 20.0);
  const numedit_record zero_uint = field(NUMEDIT_UINT, 0, 10.0, 20.0, NUMEDIT_ZERO_ALLOWED);
  const numedit_record real = field(NUMEDIT_REAL, 0, -1.5, 2.5);
  const numedit_record zero_real = field(NUMEDIT_REAL, 0, 1.0, 2.0, NUMEDIT_ZERO_ALLOWED);
  // Infinity clamps to the maximum and NaN to the minimum. With the zero flag an exact 0 is kept,
  // but 5 or 0.5 is still raised to the minimum.
  const row rows[] = {
      {small_int, int_value(-11), int_value(-10), true},
      {small_int, int_value(-10), int_value(-10), false},
      {small_int, int_value(10), int_value(10), false},
      {small_int, int_value(11), int_value(10), true},
      {small_int, int_value(INT_LO), int_value(-10), true},
      {hex, uint_value(0x1FFFF), uint_value(0xFFFF), true},
      {hex, uint_value(0xFFFF), uint_value(0xFFFF), false},
      // Compared unsigned: all bits set is far above the maximum, not -1.
      {bounded_uint, uint_value(UINT_HI), uint_value(20), true},
      {bounded_uint, uint_value(0), uint_value(10), true},
      {bounded_uint, uint_value(15), uint_value(15), false},
      {zero_uint, uint_value(0), uint_value(0), false},
      {zero_uint, uint_value(5), uint_value(10), true},
      {real, real_value(-1.6), real_value(-1.5), true},
      {real, real_value(2.6), real_value(2.5), true},
      {real, real_value(0.25), real_value(0.25), false},
      {real, real_value(INFINITY), real_value(2.5), true},
      {real, real_value(std::nan("")), real_value(-1.5), true},
      {zero_real, real_value(0.0), real_value(0.0), false},
      {zero_real, real_value(0.5), real_value(1.0), true},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const row& x = rows[i];
    // The flag starts as the opposite of the expected value, so the row passes only if
    // numedit_clamp writes it.
    bool clamped = !x.clamped;
    const numedit_value out = numedit_clamp(x.record, x.in, &clamped);
    EXPECT_EQ(clamped, x.clamped) << "row " << i;
    // Non-real values are compared through u, which holds the same 32 bits for signed values.
    if (numedit_is_real(x.record)) {
      EXPECT_EQ(out.d, x.out.d) << "row " << i;
    } else {
      EXPECT_EQ(out.u, x.out.u) << "row " << i;
    }
  }
  // The report is optional.
  EXPECT_EQ(numedit_clamp(hex, uint_value(0x10000), nullptr).u, 0xFFFFu);
}

TEST(NumberFieldClamp, OutOfRangeOfAText) {
  // The text is parsed and then checked against the bounds. Empty text reads as 0, which is inside
  // 0..0xFFFF but below the 5..9 range.
  const numedit_record hex = field(NUMEDIT_HEX, 0, 0.0, 0xFFFF);
  EXPECT_TRUE(numedit_out_of_range(hex, u"1FFFF"));
  EXPECT_FALSE(numedit_out_of_range(hex, u"FFFF"));
  EXPECT_FALSE(numedit_out_of_range(hex, u""));
  const numedit_record ranged = field(NUMEDIT_INT, 0, 5.0, 9.0);
  EXPECT_TRUE(numedit_out_of_range(ranged, u""));  // empty reads as 0
  EXPECT_TRUE(numedit_out_of_range(ranged, u"-7"));
  EXPECT_FALSE(numedit_out_of_range(ranged, u"7"));
}

// --- character filter ---------------------------------------------------

TEST(NumberFieldFilter, CharactersByType) {
  struct row {
    numedit_type type;
    const char16_t* text;
    bool passes;
  };
  // A sign is accepted only as the first character, and only once. '+' passes for every type,
  // while '-' passes only for the signed integer and signed real types. Real text allows one
  // decimal point, no comma in this locale and no exponent letter. Empty text passes. "N/A" and
  // "---" pass, but "N/A " with a trailing space, "n/a" and "--" do not.
  const row rows[] = {
      {NUMEDIT_INT, u"123", true},     {NUMEDIT_INT, u"-12", true},
      {NUMEDIT_INT, u"+12", true},     {NUMEDIT_INT, u"1-2", false},
      {NUMEDIT_INT, u"--1", false},    {NUMEDIT_INT, u"+-1", false},
      {NUMEDIT_INT, u"1.5", false},    {NUMEDIT_INT, u"1 2", false},
      {NUMEDIT_INT, u"A", false},      {NUMEDIT_INT, u"", true},
      {NUMEDIT_UINT, u"-1", false},    {NUMEDIT_UINT, u"+1", true},
      {NUMEDIT_REAL, u"-1.5", true},   {NUMEDIT_REAL, u".5", true},
      {NUMEDIT_REAL, u"1.5.", false},  {NUMEDIT_REAL, u"1..", false},
      {NUMEDIT_REAL, u"1,5", false},   {NUMEDIT_REAL, u"1e5", false},
      {NUMEDIT_UREAL, u"-1.5", false}, {NUMEDIT_UREAL, u"+1.5", true},
      {NUMEDIT_UREAL, u"2.", true},    {NUMEDIT_HEX, u"09afAF", true},
      {NUMEDIT_HEX, u"1G", false},     {NUMEDIT_HEX, u"-F", false},
      {NUMEDIT_HEX, u"+F", true},      {NUMEDIT_OCT, u"01234567", true},
      {NUMEDIT_OCT, u"8", false},      {NUMEDIT_OCT, u"-1", false},
      {NUMEDIT_BIN, u"0101", true},    {NUMEDIT_BIN, u"012", false},
      {NUMEDIT_BIN, u"-1", false},     {NUMEDIT_BIN, u"+1", true},
      {NUMEDIT_INT, u"N/A ", false},   {NUMEDIT_INT, u"n/a", false},
      {NUMEDIT_INT, u"--", false},
  };
  for (const row& x : rows) {
    EXPECT_EQ(numedit_filter(field(x.type), x.text), x.passes) << x.type << " " << ascii(x.text);
  }
}

TEST(NumberFieldFilter, PlaceholdersPassEveryType) {
  // Both placeholders pass the filter for each of the seven types.
  for (numedit_type type : ALL_TYPES) {
    EXPECT_TRUE(numedit_filter(field(type), u"N/A")) << type;
    EXPECT_TRUE(numedit_filter(field(type), u"---")) << type;
  }
}

// Switches LC_NUMERIC to a locale with a decimal comma for one test: an
// installed one, or else one compiled by localedef into a private folder
// found through LOCPATH. Restores the locale and removes the folder.
class comma_locale {
 public:
  comma_locale() {
    // The name is copied into saved_ because the string setlocale returns may be overwritten by
    // the next setlocale call.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    saved_ = previous ? previous : "C";
    // Installed decimal-comma locales are tried first. Compiling a private locale is only the
    // fallback.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "cs_CZ.UTF-8", "cs_CZ.utf8"}) {
      if (std::setlocale(LC_NUMERIC, name)) {
        active_ = true;
        return;
      }
    }
    compile_private();
  }
  // LOCPATH is unset whenever a private folder was made, even if localedef failed before LOCPATH
  // was set.
  ~comma_locale() {
    std::setlocale(LC_NUMERIC, saved_.c_str());
    if (!folder_.empty()) {
      unsetenv("LOCPATH");
      std::error_code ignored;
      std::filesystem::remove_all(folder_, ignored);
    }
  }
  // Copying is deleted so that exactly one object restores the locale and deletes the folder.
  comma_locale(const comma_locale&) = delete;
  comma_locale& operator=(const comma_locale&) = delete;
  bool active() const { return active_; }

 private:
  void compile_private() {
    // The process id in the folder name keeps test processes running at the same time apart.
    folder_ = std::filesystem::temp_directory_path() / ("volm-locale-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
    const std::string command =
        "localedef -i de_DE -f UTF-8 '" + folder_.string() + "/de_DE.UTF-8' >/dev/null 2>&1";
    // If localedef fails, active_ stays false and the test that uses this class is skipped.
    if (std::system(command.c_str()) != 0) return;
    // LOCPATH makes the C library look for the compiled locale in the private folder, and the
    // setlocale call after it depends on that.
    setenv("LOCPATH", folder_.c_str(), 1);
    active_ = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  }

  std::string saved_;
  std::filesystem::path folder_;
  bool active_ = false;
};

TEST(NumberFieldFilter, DecimalSeparatorOfTheCLocale) {
  EXPECT_EQ(numedit_decimal_separator(), u'.');  // tests run in the "C" locale
}

TEST(NumberFieldFilter, DecimalCommaOfTheLocale) {
  // comma is kept until the test ends, so every check below runs with the comma locale and the old
  // locale returns only afterwards.
  const comma_locale comma;
  if (!comma.active()) GTEST_SKIP() << "no locale with a decimal comma can be had";
  // Under a decimal comma the filter swaps the point for the comma. Parsing stops at a point, so
  // "1.5" reads as 1. Formatting and normalising write a comma.
  const numedit_record real = field(NUMEDIT_REAL, 2);
  EXPECT_EQ(numedit_decimal_separator(), u',');
  EXPECT_TRUE(numedit_filter(real, u"1,5"));
  EXPECT_FALSE(numedit_filter(real, u"1.5"));
  EXPECT_FALSE(numedit_filter(real, u"1,5,"));
  EXPECT_DOUBLE_EQ(numedit_parse(real, u"1,5").d, 1.5);
  EXPECT_DOUBLE_EQ(numedit_parse(real, u"1.5").d, 1.0);
  EXPECT_EQ(numedit_format(real, real_value(3.14159)), u"3,14");
  numedit_record r = real;
  EXPECT_EQ(numedit_normalise(r, u"-0,125", nullptr), u"-0,12");
}

// --- normalising and set ------------------------------------------------

TEST(NumberFieldNormalise, ParseClampFormat) {
  struct row {
    numedit_record record;
    const char16_t* text;
    const char16_t* shown;
    bool beep;
  };
  // Normalising parses, clamps and formats. The beep reports a clamp. "N/A" reads as 0, giving
  // "000", or 1 with a beep when the minimum is 1. The unsigned real field clamps -2 to its raised
  // minimum 0. Leading octal zeros are dropped and binary is padded to the digit count.
  const row rows[] = {
      {field(NUMEDIT_HEX, 0, 0.0, 0xFFFF), u"1FFFF", u"FFFF", true},
      {field(NUMEDIT_HEX, 0, 0.0, 0xFFFF), u"abc", u"ABC", false},
      {field(NUMEDIT_HEX, 4, 0.0, 0xFFFF), u"", u"0000", false},
      {field(NUMEDIT_INT, 3), u"7", u"007", false},
      {field(NUMEDIT_INT, 3), u"N/A", u"000", false},
      {field(NUMEDIT_INT, 0, 1.0, 9.0), u"N/A", u"1", true},
      {field(NUMEDIT_INT, 0, -5.0, 5.0), u"-12", u"-5", true},
      {field(NUMEDIT_UINT, 0, 10.0, 20.0, NUMEDIT_ZERO_ALLOWED), u"0", u"0", false},
      {field(NUMEDIT_UINT, 0, 10.0, 20.0, NUMEDIT_ZERO_ALLOWED), u"5", u"10", true},
      {field(NUMEDIT_UINT, 0, 10.0, 20.0), u"0", u"10", true},
      {field(NUMEDIT_REAL, 2), u"3.14159", u"3.14", false},
      {field(NUMEDIT_REAL, 100), u"3.14159", u"3.14159", false},
      {field(NUMEDIT_UREAL, 1, -3.0, 5.0), u"-2", u"0.0", true},
      {field(NUMEDIT_OCT, 0), u"0017", u"17", false},
      {field(NUMEDIT_BIN, 4), u"11", u"0011", false},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    numedit_record r = rows[i].record;
    // invalid is set first to show that numedit_normalise clears it. The beep flag starts as the
    // opposite of the expected value.
    r.invalid = true;
    bool beep = !rows[i].beep;
    EXPECT_EQ(numedit_normalise(r, rows[i].text, &beep), rows[i].shown) << "row " << i;
    EXPECT_EQ(beep, rows[i].beep) << "row " << i;
    EXPECT_FALSE(r.invalid) << "row " << i;
  }
}

TEST(NumberFieldNormalise, ReadsAtMostTheTextLimit) {
  numedit_record r = field(NUMEDIT_INT, 0);
  // Only NUMEDIT_TEXT_LIMIT characters are read. With that many zeros the 7 is dropped and the
  // text gives "0"; with one zero fewer the 7 is read.
  const std::u16string zeros(NUMEDIT_TEXT_LIMIT, u'0');
  EXPECT_EQ(numedit_normalise(r, zeros + u"7", nullptr), u"0");
  EXPECT_EQ(numedit_normalise(r, zeros.substr(1) + u"7", nullptr), u"7");
}

TEST(NumberFieldNormalise, TextOfClampsTheValue) {
  const numedit_record hex = field(NUMEDIT_HEX, 0, 0.0, 0xFFFF);
  // numedit_text_of clamps before it formats: 0x12345 becomes 0xFFFF, -4 becomes the unsigned
  // real's 0, and 1e30 becomes 1e20. 1e20 is past 2^50, so it is written in exponent form.
  EXPECT_EQ(numedit_text_of(hex, uint_value(0x12345)), u"FFFF");
  EXPECT_EQ(numedit_text_of(hex, uint_value(0x1234)), u"1234");
  EXPECT_EQ(numedit_text_of(field(NUMEDIT_INT, 3), int_value(7)), u"007");
  EXPECT_EQ(numedit_text_of(field(NUMEDIT_UREAL, 2), real_value(-4.0)), u"0.00");
  EXPECT_EQ(numedit_text_of(field(NUMEDIT_REAL, 2, 0.0, 1e20), real_value(1e30)), u"1e+20");
}

// The firmware field of the identity dialog, keystroke by keystroke.
TEST(NumberFieldScenario, FirmwareHexField) {
  // A hex field with both bound flags set and bounds 0..65535.
  numedit_record r =
      numedit_setup(flags_of(NUMEDIT_HEX, 0, NUMEDIT_HAS_MIN | NUMEDIT_HAS_MAX), 0.0, 65535.0);
  EXPECT_FALSE(numedit_filter(r, u"G"));
  EXPECT_FALSE(numedit_filter(r, u"1G"));
  std::u16string text;
  // Each keystroke is tried on the text it would produce. Only filtered text is kept, and invalid
  // is recomputed from the range each time. "1FFFF" passes the filter but is marked out of range
  // until normalising clamps it with a beep.
  for (char16_t c : std::u16string(u"1FFFF")) {
    const std::u16string would_be = text + c;
    ASSERT_TRUE(numedit_filter(r, would_be)) << ascii(would_be);
    text = would_be;
    r.invalid = numedit_out_of_range(r, text);
  }
  EXPECT_EQ(text, u"1FFFF");
  EXPECT_TRUE(r.invalid);
  bool beep = false;
  text = numedit_normalise(r, text, &beep);
  EXPECT_EQ(text, u"FFFF");
  EXPECT_TRUE(beep);
  EXPECT_FALSE(r.invalid);
  EXPECT_EQ(numedit_parse(r, text).u, 65535u);
}

TEST(NumberFieldScenario, SignedFieldWithMinus) {
  const numedit_record r = field(NUMEDIT_INT, 3);
  EXPECT_EQ(numedit_text_of(r, int_value(7)), u"007");
  // A lone minus passes as a partial entry. A minus after digits, or a second minus, is refused.
  EXPECT_TRUE(numedit_filter(r, u"-"));
  EXPECT_TRUE(numedit_filter(r, u"-7"));
  EXPECT_FALSE(numedit_filter(r, u"7-"));
  EXPECT_FALSE(numedit_filter(r, u"-7-"));
}

TEST(NumberFieldScenario, RealFieldDigits) {
  const numedit_record two = field(NUMEDIT_REAL, 2);
  EXPECT_EQ(numedit_text_of(two, real_value(3.14159)), u"3.14");
  EXPECT_TRUE(numedit_filter(two, u"3.1"));
  EXPECT_FALSE(numedit_filter(two, u"3.1."));
  const numedit_record shortest = field(NUMEDIT_REAL, 100);
  EXPECT_EQ(numedit_text_of(shortest, real_value(3.14159)), u"3.14159");
  // With 100 digits a small value takes exponent form with eight significant digits.
  EXPECT_EQ(numedit_text_of(shortest, real_value(0.000012345678912)), u"1.2345679e-05");
}

}  // namespace
}  // namespace volm
