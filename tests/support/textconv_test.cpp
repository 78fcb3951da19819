/*
 * Exercises the text conversions between UTF-8, 16-bit wide text and code page 1250 in their
 * fixed-buffer and allocating forms, the generic conv_fixed and conv_alloc, and the direct-copy
 * functions. A fixed conversion answers the bytes written including the terminator, minus that
 * count when the output was cut, and 0 when an argument is refused. Wide results are counted in
 * bytes, while wide capacities are counted in code units. Conversions drop input they cannot
 * represent, whereas the direct copies put U+FFFD in its place; every allocated result is released
 * with std::free through the owned alias.
 */
#include "support/textconv.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace volm {
namespace {

// "21", a degree sign, "C; 22", a lone 0xB0, "C; 23", U+2103, "; ", the euro
// sign and the terminator: 24 bytes.
constexpr char sample_utf8[] =
    "21\xC2\xB0"
    "C; 22\xB0"
    "C; 23\xE2\x84\x83; \xE2\x82\xAC";
// The sample with the lone byte removed: the text a conversion out of UTF-8 and back is expected
// to give, 23 bytes with the terminator.
constexpr char sample_utf8_clean[] =
    "21\xC2\xB0"
    "C; 22C; 23\xE2\x84\x83; \xE2\x82\xAC";
// The sample as UTF-16: 17 code units, so wide_bytes gives (17 + 1) * 2 = 36.
constexpr char16_t sample_wide[] = u"21\u00B0C; 22C; 23\u2103; \u20AC";

// The same nine letters in three forms, as the round-trip checks require: two bytes each in UTF-8,
// one in code page 1250, one code unit in wide text.
constexpr char czech_utf8[] =
    "\xC4\x9B\xC5\xA1\xC4\x8D\xC5\x99\xC5\xBE\xC3\xBD\xC3\xA1\xC3\xAD\xC3\xA9";
constexpr char czech_cp1250[] = "\xEC\x9A\xE8\xF8\x9E\xFD\xE1\xED\xE9";
constexpr char16_t czech_wide[] = u"\u011B\u0161\u010D\u0159\u017E\u00FD\u00E1\u00ED\u00E9";

// The allocating conversions' results are released with std::free, so unique_ptr needs this
// deleter instead of delete.
struct malloc_deleter {
  void operator()(void* p) const { std::free(p); }
};
template <typename T>
using owned = std::unique_ptr<T, malloc_deleter>;

// Expected wide result in bytes: code units plus the terminator, two bytes each, so u"ab" gives 6.
int wide_bytes(const char16_t* text) { return static_cast<int>((wide_length(text) + 1) * 2); }
// Expected narrow result: bytes plus the terminator, so "ab" gives 3.
int narrow_bytes(const char* text) { return static_cast<int>(std::strlen(text) + 1); }

TEST(TextConv, SampleDropsTheLoneByteAndRoundTrips) {
  ASSERT_EQ(sizeof sample_utf8, 24u);
  std::array<char16_t, 32> wide{};
  // The lone 0xB0 is dropped, so the result is 36 bytes rather than one unit more.
  EXPECT_EQ(utf8_to_wide(sample_utf8, wide.data(), wide.size()), wide_bytes(sample_wide));
  EXPECT_EQ(std::u16string(wide.data()), sample_wide);

  std::array<char, 32> back{};
  // Back to UTF-8 the lone byte is gone for good: 24 source bytes minus one gives 23.
  EXPECT_EQ(wide_to_utf8(wide.data(), back.data(), back.size()), 23);
  EXPECT_STREQ(back.data(), sample_utf8_clean);
}

TEST(TextConv, AllocatingSampleMatchesFixed) {
  char16_t* wide = nullptr;
  // The allocating form reports the same byte count as the fixed one, and the buffer it hands back
  // belongs to the caller.
  ASSERT_EQ(utf8_to_wide_alloc(sample_utf8, &wide), wide_bytes(sample_wide));
  owned<char16_t> wide_owner(wide);
  EXPECT_EQ(std::u16string(wide), sample_wide);

  char* back = nullptr;
  ASSERT_EQ(wide_to_utf8_alloc(wide, &back), 23);
  owned<char> back_owner(back);
  EXPECT_STREQ(back, sample_utf8_clean);
}

TEST(TextConv, EmptyTextsGiveTheTerminatorAlone) {
  // Filled with 'x' so the check shows that exactly one byte, the terminator, was written.
  std::array<char, 4> narrow{'x', 'x', 'x', 'x'};
  EXPECT_EQ(wide_to_utf8(u"", narrow.data(), narrow.size()), 1);
  EXPECT_EQ(narrow[0], '\0');
  EXPECT_EQ(narrow[1], 'x');

  std::array<char16_t, 2> wide{u'x', u'x'};
  // An empty wide result still counts its terminator in bytes: one unit, 2 bytes.
  EXPECT_EQ(utf8_to_wide("", wide.data(), wide.size()), 2);
  EXPECT_EQ(wide[0], u'\0');
}

// Cut outputs: the result is minus the bytes written and the buffer's last
// code unit is zero, so the text is still terminated.
TEST(TextConv, TwentyCharactersIntoSixteenAreCutToFifteen) {
  const char* twenty = "ABCDEFGHIJKLMNOPQRST";
  std::array<char16_t, 17> wide{};
  wide[16] = u'#';  // one past the capacity stays untouched
  // 15 letters plus the terminator fill all 16 units, so the negated result is 16 * 2 = 32 bytes.
  EXPECT_EQ(utf8_to_wide(twenty, wide.data(), 16), -32);
  EXPECT_EQ(std::u16string(wide.data()), u"ABCDEFGHIJKLMNO");
  EXPECT_EQ(wide[16], u'#');
}

// Capacities stay below the 8-byte buffer so that out[capacity] is a byte the conversion must
// leave alone.
struct narrow_cut_case {
  const char* name;
  int (*convert)(const char16_t*, char*, std::size_t);
  const char16_t* source;
  std::size_t capacity;
  int expected_result;
  const char* expected_text;
};

TEST(TextConv, NarrowTargetsAreCutAndTerminated) {
  const narrow_cut_case cases[] = {
      {"utf8 ascii", wide_to_utf8, u"abcdef", 4, -4, "abc"},
      // "\u011B" needs two bytes; the second character does not fit behind it
      // and the terminator follows the first.
      {"utf8 multibyte", wide_to_utf8, u"\u011B\u0161", 3, -3, "\xC4\x9B"},
      {"utf8 one byte", wide_to_utf8, u"ab", 1, -1, ""},
      {"cp1250", wide_to_cp1250, u"\u011B\u0161\u010D", 3, -3, "\xEC\x9A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::array<char, 8> out{};
    out.fill('#');
    EXPECT_EQ(c.convert(c.source, out.data(), c.capacity), c.expected_result);
    EXPECT_STREQ(out.data(), c.expected_text);
    EXPECT_EQ(out[c.capacity], '#');
  }
}

// A cut text ends at a character boundary followed by its terminator, and no
// byte of the buffer's old content survives anywhere inside the capacity: a
// stale byte behind the last whole character would read as text.
struct clean_cut_case {
  // Each lambda binds its own source text, so the table holds std::function rather than a plain
  // function pointer.
  const char* name;
  std::function<int(char*, std::size_t)> convert;
  std::size_t capacity;
  int expected_result;
  std::vector<unsigned char> expected_bytes;  // the whole capacity
};

TEST(TextConv, CutTextsAreCleanPrefixesAtACharacterBoundary) {
  const clean_cut_case cases[] = {
      {"utf8: two euros and room to spare",
       [](char* out, std::size_t n) {
         // Each euro takes 3 bytes: two euros and the terminator make 7 of the 8 bytes, giving -7,
         // and the eighth byte is zeroed rather than left as 'X'.
         return wide_to_utf8(u"\u20AC\u20AC\u20AC\u20AC\u20AC", out, n);
       },
       8,
       -7,
       {0xE2, 0x82, 0xAC, 0xE2, 0x82, 0xAC, 0x00, 0x00}},
      {"utf8: euro fills the buffer, no room for the terminator",
       [](char* out, std::size_t n) { return wide_to_utf8(u"\u20AC\u20AC", out, n); },
       6,
       -4,
       {0xE2, 0x82, 0xAC, 0x00, 0x00, 0x00}},
      {"utf8: four-byte character dropped whole",
       [](char* out, std::size_t n) { return wide_to_utf8(u"a\U0001F600", out, n); },
       4,
       -2,
       {'a', 0x00, 0x00, 0x00}},
      {"utf8: first character too wide for the buffer",
       [](char* out, std::size_t n) { return wide_to_utf8(u"\u20AC", out, n); },
       3,
       -1,
       {0x00, 0x00, 0x00}},
      {"cp1250 to utf8: two-byte letters",
       [](char* out, std::size_t n) { return cp1250_to_utf8("\xEC\x9A\xE8", out, n); },
       6,
       -5,
       {0xC4, 0x9B, 0xC5, 0xA1, 0x00, 0x00}},
      {"cp1250 to utf8: letter cut in half is dropped",
       [](char* out, std::size_t n) { return cp1250_to_utf8("a\xEC", out, n); },
       3,
       -2,
       {'a', 0x00, 0x00}},
      {"cp1250 to utf8: exact fit is no cut",
       [](char* out, std::size_t n) { return cp1250_to_utf8("a\xEC", out, n); },
       4,
       4,
       {'a', 0xC4, 0x9B, 0x00}},
      {"utf8 to cp1250: buffer full without the terminator",
       [](char* out, std::size_t n) { return utf8_to_cp1250("abc", out, n); },
       3,
       -3,
       {'a', 'b', 0x00}},
  };
  // The result counts the written text and its terminator, never the zero fill that follows it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::array<char, 16> out{};
    out.fill('X');
    EXPECT_EQ(c.convert(out.data(), c.capacity), c.expected_result);
    // Compares every byte up to the capacity, so stale 'X' fill anywhere inside it fails the
    // check.
    std::vector<unsigned char> got(out.begin(), out.begin() + static_cast<long>(c.capacity));
    EXPECT_EQ(got, c.expected_bytes);
    EXPECT_EQ(out[c.capacity], 'X');  // nothing written past the capacity
  }
}

TEST(TextConv, WideCutNeverSplitsASurrogatePair) {
  std::array<char16_t, 5> out{};
  out.fill(u'X');
  // "a" then U+1F600 (a surrogate pair): the pair does not fit with the
  // terminator in 3 units, so only "a" is kept.
  EXPECT_EQ(utf8_to_wide("a\xF0\x9F\x98\x80", out.data(), 3), -4);
  EXPECT_EQ(out[0], u'a');
  EXPECT_EQ(out[1], u'\0');
  // The unit behind the terminator is zeroed as well, as with the narrow cuts.
  EXPECT_EQ(out[2], u'\0');
  EXPECT_EQ(out[3], u'X');
}

TEST(TextConv, WideTargetCountsCapacityInCharacters) {
  std::array<char16_t, 4> out{};
  out.fill(u'#');
  // Capacity 3 is in code units: two letters and the terminator fill it, while the result is in
  // bytes, 3 * 2 = 6, negated.
  EXPECT_EQ(cp1250_to_wide(czech_cp1250, out.data(), 3), -6);
  EXPECT_EQ(std::u16string(out.data()), u"\u011B\u0161");
  EXPECT_EQ(out[3], u'#');
}

TEST(TextConv, CharactersTheTargetLacksAreDropped) {
  std::array<char, 32> out{};
  // U+2103 is dropped, leaving five characters plus the terminator: 6.
  EXPECT_EQ(wide_to_cp1250(u"23\u2103 ok", out.data(), out.size()), 6);
  EXPECT_STREQ(out.data(), "23 ok");

  // The euro sign exists in code page 1250; the sign U+2103 does not.
  EXPECT_EQ(utf8_to_cp1250(sample_utf8, out.data(), out.size()), 17);
  EXPECT_STREQ(out.data(),
               "21\xB0"
               "C; 22C; 23; \x80");
}

// In UTF-8 and UTF-16 the tail of a character is never text of its own, but
// in GB18030 and GBK it can be: U+0080 is 81 30 81 30 in GB18030, U+4E02 is
// 81 40 ("@" as a byte of its own) in GBK, and dropping them a byte at a time
// would leave "0" or "@" behind.
struct whole_drop_case {
  const char* encoding;
  const char* source;  // the character, then "a"
  std::size_t bytes;   // with the terminator
};

TEST(TextConv, CharactersTheTargetLacksAreDroppedWhole) {
  const whole_drop_case cases[] = {
      {"GB18030", "\x81\x30\x81\x30" "a", 6},
      {"CP936", "\x81\x40" "a", 4},
  };
  int converted = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.encoding);
    // Not every system has every converter (Wine lacks GB18030); a missing
    // one answers 0 even for plain ASCII.
    std::array<char, 8> probe{};
    // Probes with "a" plus its terminator; a zero answer means this system has no converter, and
    // the case is skipped.
    if (conv_fixed(c.encoding, encoding_names[ENC_UTF8], "a", 2, probe.data(), probe.size()) == 0) {
      continue;
    }
    ++converted;
    std::array<char, 8> out{};
    // The character the code page lacks goes whole, leaving "a" and its terminator: 2.
    EXPECT_EQ(conv_fixed(c.encoding, encoding_names[ENC_CP1250], c.source, c.bytes, out.data(),
                         out.size()),
              2);
    EXPECT_STREQ(out.data(), "a");
  }
  // Fails when every case was skipped, so the check cannot pass without converting anything.
  EXPECT_GT(converted, 0) << "no converter for a multi-byte code page";
}

TEST(TextConv, CzechLettersRoundTripThroughCodePage1250) {
  std::array<char, 32> cp{};
  // Nine letters plus the terminator: 10 bytes.
  EXPECT_EQ(utf8_to_cp1250(czech_utf8, cp.data(), cp.size()), narrow_bytes(czech_cp1250));
  EXPECT_STREQ(cp.data(), czech_cp1250);
  std::array<char, 32> utf8{};
  EXPECT_EQ(cp1250_to_utf8(cp.data(), utf8.data(), utf8.size()), narrow_bytes(czech_utf8));
  EXPECT_STREQ(utf8.data(), czech_utf8);

  std::array<char, 32> cp_from_wide{};
  EXPECT_EQ(wide_to_cp1250(czech_wide, cp_from_wide.data(), cp_from_wide.size()),
            narrow_bytes(czech_cp1250));
  EXPECT_STREQ(cp_from_wide.data(), czech_cp1250);
  std::array<char16_t, 32> wide{};
  // Nine units plus the terminator, two bytes each: 20.
  EXPECT_EQ(cp1250_to_wide(cp_from_wide.data(), wide.data(), wide.size()), wide_bytes(czech_wide));
  EXPECT_EQ(std::u16string(wide.data()), czech_wide);
}

TEST(TextConv, CzechLettersRoundTripThroughAllocatingWrappers) {
  char* cp = nullptr;
  // The allocating wrappers answer the same counts as the fixed conversions with ample buffers.
  ASSERT_EQ(utf8_to_cp1250_alloc(czech_utf8, &cp), narrow_bytes(czech_cp1250));
  owned<char> cp_owner(cp);
  EXPECT_STREQ(cp, czech_cp1250);

  char* utf8 = nullptr;
  ASSERT_EQ(cp1250_to_utf8_alloc(cp, &utf8), narrow_bytes(czech_utf8));
  owned<char> utf8_owner(utf8);
  EXPECT_STREQ(utf8, czech_utf8);

  char16_t* wide = nullptr;
  ASSERT_EQ(cp1250_to_wide_alloc(cp, &wide), wide_bytes(czech_wide));
  owned<char16_t> wide_owner(wide);
  EXPECT_EQ(std::u16string(wide), czech_wide);

  char* cp_again = nullptr;
  ASSERT_EQ(wide_to_cp1250_alloc(wide, &cp_again), narrow_bytes(czech_cp1250));
  owned<char> cp_again_owner(cp_again);
  EXPECT_STREQ(cp_again, czech_cp1250);
}

// A broken UTF-16 source loses exactly the broken code unit; what follows
// stays aligned and intact.
struct wide_source_case {
  // Aggregate initialization zero-fills the unused units, so every source is terminated.
  const char* name;
  std::array<char16_t, 8> source;
  const char* expected_utf8;
  const char* expected_cp1250;
};

TEST(TextConv, LoneSurrogatesAreDroppedAndTheRestStaysAligned) {
  const wide_source_case cases[] = {
      {"lone high", {u'a', u'b', 0xD800, u'c', 0x011B, 0}, "abc\xC4\x9B", "abc\xEC"},
      {"lone low", {u'a', 0xDC00, u'b', 0}, "ab", "ab"},
      {"high before terminator", {u'a', u'b', 0xD83D, 0}, "ab", "ab"},
      {"two highs then a pair", {0xD800, 0xD83D, 0xDE00, u'z', 0}, "\xF0\x9F\x98\x80z", "z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::array<char, 16> utf8{};
    EXPECT_EQ(wide_to_utf8(c.source.data(), utf8.data(), utf8.size()),
              narrow_bytes(c.expected_utf8));
    EXPECT_STREQ(utf8.data(), c.expected_utf8);
    std::array<char, 16> cp{};
    EXPECT_EQ(wide_to_cp1250(c.source.data(), cp.data(), cp.size()),
              narrow_bytes(c.expected_cp1250));
    EXPECT_STREQ(cp.data(), c.expected_cp1250);
  }
}

struct narrow_source_case {
  const char* name;
  int (*convert)(const char*, char16_t*, std::size_t);
  const char* source;
  const char16_t* expected;
};

TEST(TextConv, IllegalNarrowInputIsDroppedByteByByte) {
  const narrow_source_case cases[] = {
      {"lone continuation", utf8_to_wide, "a\xB0z", u"az"},
      {"cut sequence before ascii", utf8_to_wide,
       "\xC3"
       "A",
       u"A"},
      {"overlong", utf8_to_wide, "a\xC0\xAFz", u"az"},
      {"encoded surrogate", utf8_to_wide, "a\xED\xA0\x80z", u"az"},
      {"beyond unicode", utf8_to_wide, "a\xF4\x90\x80\x80z", u"az"},
      {"cut sequence at the end", utf8_to_wide, "ab\xE2\x82", u"ab"},
      {"cut sequence then valid", utf8_to_wide, "\xE2\x82\xE2\x82\xAC", u"\u20AC"},
      {"undefined in code page 1250", cp1250_to_wide, "a\x81\x83z\x98", u"az"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::array<char16_t, 16> out{};
    EXPECT_EQ(c.convert(c.source, out.data(), out.size()), wide_bytes(c.expected));
    EXPECT_EQ(std::u16string(out.data()), c.expected);
  }
}

TEST(TextConv, AllocatingConversionGrowsPastItsFirstBuffer) {
  std::string utf8;
  std::u16string wide;
  // 500 copies make 9000 UTF-8 bytes and 4500 units, so the expected results are 4501 * 2 = 9002
  // and 9001.
  for (int i = 0; i < 500; ++i) {
    utf8 += czech_utf8;
    wide += czech_wide;
  }
  char16_t* converted = nullptr;
  ASSERT_EQ(utf8_to_wide_alloc(utf8.c_str(), &converted), wide_bytes(wide.c_str()));
  owned<char16_t> converted_owner(converted);
  EXPECT_EQ(std::u16string(converted), wide);

  char* back = nullptr;
  ASSERT_EQ(wide_to_utf8_alloc(converted, &back), narrow_bytes(utf8.c_str()));
  owned<char> back_owner(back);
  EXPECT_EQ(std::string(back), utf8);
}

TEST(TextConv, AllocatingConversionDropsIllegalInputAcrossGrowth) {
  std::string utf8;
  // 200 copies of "x" and a lone byte: 200 units plus the terminator is 201 * 2 = 402 bytes.
  for (int i = 0; i < 200; ++i) utf8 += "x\xB0";
  char16_t* converted = nullptr;
  ASSERT_EQ(utf8_to_wide_alloc(utf8.c_str(), &converted), 402);
  owned<char16_t> converted_owner(converted);
  EXPECT_EQ(std::u16string(converted), std::u16string(200, u'x'));
}

TEST(TextConv, RefusedArgumentsLeaveTheOutputUntouched) {
  const char* utf8 = encoding_names[ENC_UTF8];
  const char* wide = encoding_names[ENC_WCHAR_T];
  struct call {
    const char* name;
    const char* from;
    const char* to;
    const void* input;
    std::size_t input_bytes;
    bool output;
    std::size_t output_bytes;
    // Cases whose flaw concerns the fixed output only are not tried with conv_alloc.
    bool alloc_refused;  // false: the argument only concerns the fixed output
  };
  // Input sizes include the terminator; "nothing legal" passes 2 bytes without one, so no
  // character converts and the answer is 0 instead of a lone terminator.
  const call calls[] = {
      {"null from", nullptr, wide, "ab", 3, true, 8, true},
      {"null to", utf8, nullptr, "ab", 3, true, 8, true},
      {"null input", utf8, wide, nullptr, 3, true, 8, true},
      {"zero input", utf8, wide, "ab", 0, true, 8, true},
      {"null output", utf8, wide, "ab", 3, false, 8, false},
      {"zero output", utf8, wide, "ab", 3, true, 0, false},
      {"unknown encoding", "NO-SUCH-ENCODING", wide, "ab", 3, true, 8, true},
      {"nothing legal", utf8, wide, "\xB0\xB0", 2, true, 8, true},
  };
  for (const auto& c : calls) {
    SCOPED_TRACE(c.name);
    // Filled with 0x5A so any byte the refused call wrote shows up.
    std::array<unsigned char, 8> out;
    out.fill(0x5A);
    EXPECT_EQ(conv_fixed(c.from, c.to, c.input, c.input_bytes, c.output ? out.data() : nullptr,
                         c.output_bytes),
              0);
    for (unsigned char byte : out) EXPECT_EQ(byte, 0x5A);

    if (!c.alloc_refused) continue;
    // Set to a known address, so a refused conv_alloc must leave the caller's pointer as it was.
    void* allocated = &out;
    EXPECT_EQ(conv_alloc(c.from, c.to, c.input, c.input_bytes, &allocated), 0);
    EXPECT_EQ(allocated, &out);
  }
  // A null result pointer is refused even with valid input.
  EXPECT_EQ(conv_alloc(utf8, wide, "ab", 3, nullptr), 0);
}

TEST(TextConv, NullSourcesAndResultsGiveZero) {
  std::array<char, 4> narrow{'#', '#', '#', '#'};
  std::array<char16_t, 4> wide{u'#', u'#', u'#', u'#'};
  EXPECT_EQ(utf8_to_wide(nullptr, wide.data(), wide.size()), 0);
  EXPECT_EQ(wide_to_utf8(nullptr, narrow.data(), narrow.size()), 0);
  EXPECT_EQ(utf8_to_cp1250(nullptr, narrow.data(), narrow.size()), 0);
  EXPECT_EQ(cp1250_to_utf8(nullptr, narrow.data(), narrow.size()), 0);
  EXPECT_EQ(wide_to_cp1250(nullptr, narrow.data(), narrow.size()), 0);
  EXPECT_EQ(cp1250_to_wide(nullptr, wide.data(), wide.size()), 0);
  // Zero capacity is refused with 0, and the buffers keep their '#'.
  EXPECT_EQ(utf8_to_wide("ab", wide.data(), 0), 0);
  EXPECT_EQ(wide_to_utf8(u"ab", narrow.data(), 0), 0);
  EXPECT_EQ(narrow[0], '#');
  EXPECT_EQ(wide[0], u'#');

  // Pointers start at known addresses so that a refused call can be seen not to overwrite them.
  char* narrow_result = narrow.data();
  char16_t* wide_result = wide.data();
  EXPECT_EQ(utf8_to_wide_alloc(nullptr, &wide_result), 0);
  EXPECT_EQ(wide_to_utf8_alloc(nullptr, &narrow_result), 0);
  EXPECT_EQ(utf8_to_cp1250_alloc(nullptr, &narrow_result), 0);
  EXPECT_EQ(cp1250_to_utf8_alloc(nullptr, &narrow_result), 0);
  EXPECT_EQ(wide_to_cp1250_alloc(nullptr, &narrow_result), 0);
  EXPECT_EQ(cp1250_to_wide_alloc(nullptr, &wide_result), 0);
  EXPECT_EQ(utf8_to_wide_alloc("ab", nullptr), 0);
  EXPECT_EQ(wide_to_utf8_alloc(u"ab", nullptr), 0);
  EXPECT_EQ(narrow_result, narrow.data());
  EXPECT_EQ(wide_result, wide.data());
}

// The ENC_ constants index encoding_names, so the names must stay in this order; ENC_WCHAR_T names
// UTF-16LE.
TEST(TextConv, EncodingTableKeepsItsOrder) {
  EXPECT_STREQ(encoding_names[ENC_CP1250], "CP1250");
  EXPECT_STREQ(encoding_names[ENC_WCHAR_T], "UTF-16LE");
  EXPECT_STREQ(encoding_names[ENC_UTF8], "UTF-8");
  // wide_length counts code units up to the terminator and answers 0 for null.
  EXPECT_EQ(wide_length(nullptr), 0u);
  EXPECT_EQ(wide_length(u"\u011Bx"), 2u);
}

// Direct copies replace anything malformed with U+FFFD instead of dropping it.
struct dup_case {
  const char* name;
  std::array<char16_t, 8> wide;
  const char* utf8;
};

TEST(TextConv, DirectCopiesRoundTripAndReplaceBrokenText) {
  const dup_case cases[] = {
      {"empty", {0}, ""},
      {"ascii", {u'a', u'b', 0}, "ab"},
      {"czech and euro", {0x011B, 0x20AC, 0}, "\xC4\x9B\xE2\x82\xAC"},
      {"pair", {u'a', 0xD83D, 0xDE00, 0}, "a\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    char* utf8 = nullptr;
    // A direct copy to UTF-8 answers bytes including the terminator.
    ASSERT_EQ(utf8_dup_from_wide(c.wide.data(), &utf8), narrow_bytes(c.utf8));
    owned<char> utf8_owner(utf8);
    EXPECT_STREQ(utf8, c.utf8);
    char16_t* wide = nullptr;
    // Unlike utf8_to_wide, a direct copy to wide text answers code units including the terminator,
    // not bytes.
    ASSERT_EQ(wide_dup_from_utf8(c.utf8, &wide), static_cast<int>(wide_length(c.wide.data()) + 1));
    owned<char16_t> wide_owner(wide);
    EXPECT_EQ(std::u16string(wide), std::u16string(c.wide.data()));
  }
}

TEST(TextConv, DirectCopyToUtf8ReplacesLoneSurrogates) {
  const char16_t lone[] = {u'a', 0xD800, u'b', 0xDC00, 0xD83D, 0};
  char* utf8 = nullptr;
  // Each of the three broken units becomes a 3-byte U+FFFD: 1 + 3 + 1 + 3 + 3 plus the terminator
  // is 12.
  ASSERT_EQ(utf8_dup_from_wide(lone, &utf8), 12);
  owned<char> utf8_owner(utf8);
  EXPECT_STREQ(utf8,
               "a\xEF\xBF\xBD"
               "b\xEF\xBF\xBD\xEF\xBF\xBD");
}

struct malformed_utf8_case {
  const char* name;
  const char* utf8;
  const char16_t* wide;
};

TEST(TextConv, DirectCopyToWideReplacesMalformedUtf8) {
  const malformed_utf8_case cases[] = {
      {"lone continuation", "a\xB0z", u"a\uFFFDz"},
      {"cut at the end", "a\xE2\x82", u"a\uFFFD"},
      {"cut before ascii",
       "\xC3"
       "A",
       u"\uFFFDA"},
      {"overlong two bytes", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"overlong three bytes", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"beyond unicode", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"largest code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    char16_t* wide = nullptr;
    ASSERT_EQ(wide_dup_from_utf8(c.utf8, &wide), static_cast<int>(wide_length(c.wide) + 1));
    owned<char16_t> wide_owner(wide);
    EXPECT_EQ(std::u16string(wide), c.wide);
  }
}

TEST(TextConv, DirectCopiesRefuseNullArguments) {
  char narrow = '#';
  char16_t wide = u'#';
  char* narrow_result = &narrow;
  char16_t* wide_result = &wide;
  // Null source or null result pointer gives 0 and leaves the caller's pointer unchanged.
  EXPECT_EQ(utf8_dup_from_wide(nullptr, &narrow_result), 0);
  EXPECT_EQ(utf8_dup_from_wide(u"a", nullptr), 0);
  EXPECT_EQ(wide_dup_from_utf8(nullptr, &wide_result), 0);
  EXPECT_EQ(wide_dup_from_utf8("a", nullptr), 0);
  EXPECT_EQ(narrow_result, &narrow);
  EXPECT_EQ(wide_result, &wide);
}

}  // namespace
}  // namespace volm
