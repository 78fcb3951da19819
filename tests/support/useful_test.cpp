/*
 * Checks the helpers of support/useful: encoders that allocate hex and escaped text, hex parsers
 * with and without a length limit, indexing into a list of UTF-16 strings ended by an empty
 * string, a wildcard matcher that never backtracks, and a reverse byte search. Most cases come
 * from parameterised suites, with PrintTo overloads giving each case a readable name in failure
 * output. Length-bounded functions get buffers from exact_buffer so AddressSanitizer flags any
 * read past the length. owned_text frees the encoders' results with std::free.
 */
#include "support/useful.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/result_codes.h"

namespace volm {
namespace {

// The encoders' results are released with std::free, so these tests assume they come from the C
// allocator.
struct malloc_deleter {
  void operator()(char* text) const { std::free(text); }
};
using owned_text = std::unique_ptr<char, malloc_deleter>;

// A heap copy of exactly `bytes` with no terminator behind it, so that
// AddressSanitizer reports any read past the given length.
std::unique_ptr<char[]> exact_buffer(const std::string& bytes) {
  // make_unique value-initialises the bytes, but memcpy overwrites all of them; an empty string
  // gives a zero-size buffer.
  auto buffer = std::make_unique<char[]>(bytes.size());
  std::memcpy(buffer.get(), bytes.data(), bytes.size());
  return buffer;
}

// ---- hex_encode_alloc --------------------------------------------------------

struct hex_encode_case {
  std::string bytes;
  // -1 means the input ends at its first NUL: "a\0b" gives "610062" with length 3 but "61" with
  // -1.
  std::ptrdiff_t length;
  const char* expected;
};

// The expected text names the case because the input bytes may contain NUL or non-printing bytes.
void PrintTo(const hex_encode_case& c, std::ostream* os) { *os << c.expected; }

class HexEncode : public ::testing::TestWithParam<hex_encode_case> {};

TEST_P(HexEncode, RendersTwoUpperCaseDigitsPerByte) {
  const auto& c = GetParam();
  char* raw = nullptr;
  // Each byte becomes two upper-case digits, so the result is twice the length, and a zero length
  // gives an empty string, not null.
  ASSERT_EQ(hex_encode_alloc(c.bytes.data(), c.length, &raw), RC_SUCCESS);
  owned_text result(raw);
  ASSERT_NE(result, nullptr);
  EXPECT_STREQ(result.get(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HexEncode,
    ::testing::Values(hex_encode_case{std::string("\x00\x9F\xA0\xFF", 4), 4, "009FA0FF"},
                      hex_encode_case{"AZ", -1, "415A"},
                      hex_encode_case{std::string("a\0b", 3), 3, "610062"},
                      hex_encode_case{std::string("a\0b", 3), -1, "61"},
                      hex_encode_case{"abc", 0, ""}, hex_encode_case{"", -1, ""},
                      hex_encode_case{"\x0f\xf0", 2, "0FF0"}));

TEST(HexEncode, NullInputOrResultPointerIsInvalidHandle) {
  char* result = reinterpret_cast<char*>(&result);  // stale value must be cleared
  EXPECT_EQ(hex_encode_alloc(nullptr, 3, &result), RC_INVALID_HANDLE);
  EXPECT_EQ(result, nullptr);
  // A null result pointer fails as well, with nothing to clear.
  EXPECT_EQ(hex_encode_alloc("abc", 3, nullptr), RC_INVALID_HANDLE);
}

// ---- escape_alloc ------------------------------------------------------------

struct escape_case {
  std::string bytes;
  std::ptrdiff_t length;
  std::string expected;
};

void PrintTo(const escape_case& c, std::ostream* os) { *os << c.expected; }

class Escape : public ::testing::TestWithParam<escape_case> {};

// The cases trace the rules. \a through \r get their C escapes. Other bytes below space become \x
// plus two upper-case digits. Both quotes and the backslash get a backslash. Bytes from space
// upward, including 0x7F and above, are copied unchanged.
TEST_P(Escape, EscapesControlBytesQuotesAndBackslash) {
  const auto& c = GetParam();
  char* raw = nullptr;
  ASSERT_EQ(escape_alloc(c.bytes.data(), c.length, &raw), RC_SUCCESS);
  owned_text result(raw);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(std::string(result.get()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Escape,
    ::testing::Values(escape_case{"\t\"\x01"
                                  "A",
                                  4, "\\t\\\"\\x01A"},
                      escape_case{"\a\b\t\n\v\f\r", -1, "\\a\\b\\t\\n\\v\\f\\r"},
                      escape_case{"\"'\\", -1, "\\\"\\'\\\\"},
                      escape_case{std::string("\x00\x1F\x1B\x0E", 4), 4, "\\x00\\x1F\\x1B\\x0E"},
                      escape_case{" ~\x7F\x80\xFF", -1, " ~\x7F\x80\xFF"},
                      escape_case{std::string("stop\0here", 9), -1, "stop"},
                      escape_case{"abc", 0, ""}, escape_case{"#DTr\r\n", -1, "#DTr\\r\\n"}));

// Worked count: tab gives 2 characters, the quote 2, byte 1 gives 4 as \x01, and A gives 1, so 2 +
// 2 + 4 + 1 = 9.
TEST(Escape, MixedControlQuoteAndLetterGiveNineCharacters) {
  const char input[] = {'\t', '"', '\x01', 'A'};
  char* raw = nullptr;
  ASSERT_EQ(escape_alloc(input, 4, &raw), RC_SUCCESS);
  owned_text result(raw);
  EXPECT_EQ(std::strlen(result.get()), 9u);
}

// Same contract as hex_encode_alloc: a null input clears the result, and a null result pointer
// fails.
TEST(Escape, NullInputOrResultPointerIsInvalidHandle) {
  char* result = reinterpret_cast<char*>(&result);
  EXPECT_EQ(escape_alloc(nullptr, -1, &result), RC_INVALID_HANDLE);
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(escape_alloc("abc", 3, nullptr), RC_INVALID_HANDLE);
}

// ---- hex_to_uint / hex_to_uint_n ---------------------------------------------

struct hex_parse_case {
  const char* text;
  unsigned expected;
};

void PrintTo(const hex_parse_case& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class HexToUint : public ::testing::TestWithParam<hex_parse_case> {};

// Leading spaces are skipped, then hex digits of either case are read until any other character.
// In "  1aG", 1 and a give 0x1A = 26 and G stops the read. The value wraps at 32 bits, so
// "123456789" keeps its last eight digits, and "0x10" gives 0 because the x ends the read.
TEST_P(HexToUint, ParsesLeadingHexDigits) {
  EXPECT_EQ(hex_to_uint(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, HexToUint,
                         ::testing::Values(hex_parse_case{"  1aG", 26}, hex_parse_case{"19", 0x19},
                                           hex_parse_case{"1998", 0x1998},  // packed decimal
                                           hex_parse_case{"DeadBeef", 0xDEADBEEF},
                                           hex_parse_case{"FFFFFFFF", 0xFFFFFFFF},
                                           hex_parse_case{"123456789", 0x23456789},  // wraps
                                           hex_parse_case{" ff 1", 0xFF}, hex_parse_case{"", 0},
                                           hex_parse_case{"   ", 0}, hex_parse_case{"G1", 0},
                                           hex_parse_case{"\t1", 0},  // only spaces are skipped
                                           hex_parse_case{"0x10", 0}));

// A null text reads as no digits.
TEST(HexToUint, NullTextGivesZero) { EXPECT_EQ(hex_to_uint(nullptr), 0u); }

struct hex_parse_n_case {
  std::string text;
  std::size_t length;
  unsigned expected;
};

void PrintTo(const hex_parse_n_case& c, std::ostream* os) {
  *os << '"' << c.text << "\" length " << c.length;
}

class HexToUintN : public ::testing::TestWithParam<hex_parse_n_case> {};

// Spaces use up the count: "  12" with length 3 skips two spaces and reads only the 1. A non-hex
// character still stops early, so "1g23" gives 1.
TEST_P(HexToUintN, StaysWithinTheCount) {
  const auto& c = GetParam();
  // The buffer holds exactly `length` characters: no terminator to stop at.
  const auto buffer = exact_buffer(c.text.substr(0, c.length));
  EXPECT_EQ(hex_to_uint_n(buffer.get(), c.length), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HexToUintN,
    ::testing::Values(hex_parse_n_case{"12345", 2, 0x12}, hex_parse_n_case{"ABCD", 4, 0xABCD},
                      hex_parse_n_case{"7", 1, 7}, hex_parse_n_case{"  12", 3, 1},  // spaces count
                      hex_parse_n_case{"  12", 2, 0}, hex_parse_n_case{"    ", 4, 0},
                      hex_parse_n_case{"FFFFFFFFF", 9, 0xFFFFFFFF}, hex_parse_n_case{"1g23", 4, 1},
                      hex_parse_n_case{"e8a1", 4, 0xE8A1}));

// Both inputs give nothing to read, so the result is zero.
TEST(HexToUintN, NullTextOrZeroLengthGivesZero) {
  EXPECT_EQ(hex_to_uint_n(nullptr, 4), 0u);
  EXPECT_EQ(hex_to_uint_n("12", 0), 0u);
}

// ---- multistring_at ----------------------------------------------------------

TEST(MultistringAt, PicksTheNthStringOrTheFinalEmptyOne) {
  // "alpha", "beta", "gamma", then the empty string that ends the list.
  static const char16_t list[] = u"alpha\0beta\0gamma\0";
  // "alpha" ends at 5, "beta" at 10 and "gamma" at 16; the array's own terminator at 17 is the
  // empty string that closes the list.
  const char16_t* final_empty = list + 17;
  ASSERT_EQ(*final_empty, u'\0');

  // Index 0 gives the list pointer itself. Any index past the last string, up to the largest
  // unsigned, stops at the final empty string and reads no further.
  EXPECT_EQ(multistring_at(list, 0), list);
  EXPECT_EQ(std::u16string(multistring_at(list, 1)), u"beta");
  EXPECT_EQ(std::u16string(multistring_at(list, 2)), u"gamma");
  EXPECT_EQ(multistring_at(list, 3), final_empty);
  EXPECT_EQ(multistring_at(list, 99), final_empty);
  EXPECT_EQ(multistring_at(list, 0xFFFFFFFFu), final_empty);
}

// u"\0" is two zeros, a list with no strings, so every index gives its start.
TEST(MultistringAt, EmptyListAndNull) {
  static const char16_t empty[] = u"\0";
  EXPECT_EQ(multistring_at(empty, 0), empty);
  EXPECT_EQ(multistring_at(empty, 4), empty);
  EXPECT_EQ(multistring_at(nullptr, 0), nullptr);
}

// ---- wildcard_match ----------------------------------------------------------

struct wildcard_case {
  const char16_t* pattern;
  const char16_t* text;
  int expected;
};

// Replaces code units above ASCII with '#' so case names stay printable.
std::string narrow(const char16_t* text) {
  std::string out;
  for (; *text != 0; ++text) out += *text < 0x80 ? static_cast<char>(*text) : '#';
  return out;
}

void PrintTo(const wildcard_case& c, std::ostream* os) {
  *os << '"' << narrow(c.pattern) << "\" vs \"" << narrow(c.text) << '"';
}

class WildcardMatch : public ::testing::TestWithParam<wildcard_case> {};

// "*" matches any run, including none, "?" matches exactly one character, and letters compare
// case-sensitively; the result is 1 or 0. In the first case "ab" is taken at its first occurrence,
// 0, "?" takes the x, and "d" must follow at once but meets "a", so it fails without retrying the
// later "ab".
TEST_P(WildcardMatch, MatchesWithoutBacktracking) {
  const auto& c = GetParam();
  EXPECT_EQ(wildcard_match(c.pattern, c.text), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Basic, WildcardMatch,
                         ::testing::Values(wildcard_case{u"*ab?d", u"abxabcd", 0},
                                           wildcard_case{u"ab*", u"abc", 1},
                                           wildcard_case{u"a?c", u"abc", 1},
                                           wildcard_case{u"ab?", u"ab", 0},
                                           wildcard_case{u"abc", u"ABC", 0}));

INSTANTIATE_TEST_SUITE_P(Literal, WildcardMatch,
                         ::testing::Values(wildcard_case{u"abc", u"abc", 1},
                                           wildcard_case{u"abc", u"abcd", 0},
                                           wildcard_case{u"abcd", u"abc", 0},
                                           wildcard_case{u"", u"", 1}, wildcard_case{u"", u"a", 0},
                                           wildcard_case{u"KVELO", u"KVELO", 1}));

INSTANTIATE_TEST_SUITE_P(
    Wildcards, WildcardMatch,
    ::testing::Values(wildcard_case{u"*", u"", 1}, wildcard_case{u"*", u"anything", 1},
                      wildcard_case{u"**", u"x", 1}, wildcard_case{u"?", u"", 0},
                      wildcard_case{u"?", u"a", 1}, wildcard_case{u"??", u"a", 0},
                      wildcard_case{u"?bc", u"abc", 1},
                      wildcard_case{u"abc?", u"abc", 0},  // "?" at the end of the text fails
                      wildcard_case{u"ab?", u"abcd", 0},  // text left over
                      wildcard_case{u"KVELO*", u"KVELO-100", 1},
                      wildcard_case{u"kvelo*", u"KVELO", 0},
                      wildcard_case{u"b*", u"abc", 0},  // first segment stands at the start
                      wildcard_case{u"*b*", u"abc", 1}, wildcard_case{u"a**c", u"abc", 1},
                      wildcard_case{u"a*b*c", u"aXbYc", 1}, wildcard_case{u"a*b*c", u"aXcYb", 0},
                      wildcard_case{u"ab*b", u"ab", 0}));

// The matcher never goes back: a floating segment takes its first occurrence,
// even when a later one would have let the rest match.
INSTANTIATE_TEST_SUITE_P(
    NoBacktracking, WildcardMatch,
    ::testing::Values(wildcard_case{u"*a?c*", u"abxazc", 0},  // "a" at 0, not at 3
                      wildcard_case{u"x*b?d", u"xbzbqd", 0},  // "b" at 1, not at 3
                      wildcard_case{u"x*b?d", u"xbqd", 1}, wildcard_case{u"*ab*cd", u"abab-cd", 1},
                      // A segment right after "?" stands where the "?" left off,
                      // even with a "*" before the "?".
                      wildcard_case{u"*?b", u"xb", 1}, wildcard_case{u"*?b", u"xyb", 0},
                      // The pattern does not end in "*", so the text must be used up.
                      wildcard_case{u"*?", u"a", 1}, wildcard_case{u"*?", u"ab", 0}));

// The last segment of a pattern that does not end in "*" is tied to the end
// of the text, so an earlier occurrence of it does not spoil the match.
INSTANTIATE_TEST_SUITE_P(LastSegment, WildcardMatch,
                         ::testing::Values(wildcard_case{u"*cd", u"abcdcd", 1},
                                           wildcard_case{u"*cd", u"abcdx", 0},
                                           wildcard_case{u"a*a", u"a", 0},
                                           wildcard_case{u"a*a", u"aa", 1},
                                           wildcard_case{u"*.log", u"a.log.log", 1}));

// A null on either side gives 0, even against "*".
TEST(WildcardMatch, NullPatternOrTextNeverMatches) {
  EXPECT_EQ(wildcard_match(nullptr, u"a"), 0);
  EXPECT_EQ(wildcard_match(u"*", nullptr), 0);
}

// ---- find_last_byte ----------------------------------------------------------

TEST(FindLastByte, FindsTheLastOccurrenceWithinTheLength) {
  // CR, byte 13, stands at offsets 1 and 3, and the buffer ends exactly at the length.
  const auto buffer = exact_buffer(std::string("a\rb\r", 4));
  const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.get());

  struct find_case {
    int byte;
    std::size_t length;
    const unsigned char* expected;
  };
  // With length 3 only offsets 0 to 2 are searched, so the CR at 3 is skipped and the one at 1 is
  // found; length 1 covers only the 'a'.
  const std::vector<find_case> cases = {
      {13, 4, bytes + 3}, {13, 3, bytes + 1},  {13, 1, nullptr},  {13, 0, nullptr},
      {'a', 4, bytes},    {'b', 4, bytes + 2}, {'z', 4, nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(find_last_byte(buffer.get(), c.byte, c.length), c.expected)
        << "byte " << c.byte << " length " << c.length;
  }
}

// 0xFF is passed as an int but must match a byte read from a char buffer, where char may be
// signed; the last match is at 2. Byte 0 is not found because the buffer has no terminator within
// its length.
TEST(FindLastByte, ComparesAsUnsignedByte) {
  const auto buffer = exact_buffer(std::string("\xFF\x01\xFF\x02", 4));
  const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.get());
  EXPECT_EQ(find_last_byte(buffer.get(), 0xFF, 4), bytes + 2);
  EXPECT_EQ(find_last_byte(buffer.get(), 0, 4), nullptr);
}

// A null buffer gives null whatever the length.
TEST(FindLastByte, NullBufferGivesNull) { EXPECT_EQ(find_last_byte(nullptr, 'a', 4), nullptr); }

}  // namespace
}  // namespace volm
