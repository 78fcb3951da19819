/*
 * Tests the table-driven CRC-32 engine against fixed check values and against a bit-at-a-time
 * reference written here, across several parameter sets. A crc_st is first filled by one of the
 * init calls. After that, crc32_compute gives a finished CRC in one call, while crc32_start,
 * crc32_update and crc32_final split the same work so a register can be carried across pieces.
 * Further groups cover the word-wise checksum, the reflection helpers, and the death tests for a
 * null state or a null buffer with a length.
 */
#include "comm/crc32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace volm {
namespace {

using bytes = std::vector<std::uint8_t>;

// Textbook one-bit-at-a-time CRC of the parameterised model, written from the
// definition so that the table-driven engine is proven against something
// that shares none of its shortcuts.
std::uint32_t reflect_bits(std::uint32_t v, int width) {
  // Each step moves the lowest bit of v onto the bottom of out, so the low `width` bits come out
  // reversed; width 8 and v 0x01 give 0x80, and bits above width are dropped.
  std::uint32_t out = 0;
  for (int i = 0; i < width; ++i, v >>= 1) out = (out << 1) | (v & 1u);
  return out;
}

// The register works most-significant-bit first. Reflected input is handled by reversing each byte
// before it goes in, and reflected output by reversing the whole register at the end, so one loop
// serves all four refin/refout combinations.
std::uint32_t reference_crc(const crc_params& p, const std::uint8_t* data, std::size_t n) {
  std::uint32_t reg = p.init;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t byte = p.refin ? reflect_bits(data[i], 8) : data[i];
    // The byte enters the top eight bits because the loop below shifts left and tests bit 31.
    reg ^= byte << 24;
    for (int bit = 0; bit < 8; ++bit) {
      reg = (reg & 0x80000000u) ? (reg << 1) ^ p.poly : reg << 1;
    }
  }
  // Output reflection comes after every byte is processed and before the final xor.
  if (p.refout) reg = reflect_bits(reg, 32);
  return reg ^ p.xorout;
}

bytes random_bytes(std::mt19937& rng, std::size_t n) {
  // The distribution draws int and narrows it, because uniform_int_distribution does not accept
  // 8-bit types as its integer type.
  std::uniform_int_distribution<int> dist(0, 255);
  bytes out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(dist(rng));
  return out;
}

// The state is zero-filled before init, and the tables are returned inside it by value.
crc_st make_state(const crc_params& p) {
  crc_st st{};
  crc32_init(&st, &p);
  return st;
}

std::uint32_t compute_text(const crc_st& st, const char* text) {
  // The length comes from strlen here; the -1 (stop at NUL) form is checked separately.
  return crc32_compute(&st, text, static_cast<std::ptrdiff_t>(std::strlen(text)));
}

// --- Check values -----------------------------------------------------------

struct check_case {
  const char* name;
  crc_params params;
  const char* text;
  std::uint32_t expected;
};

// Fields are poly, init, xorout, refin, refout. These two reflect only one side, so the mixed
// combinations also get fixed check values.
constexpr crc_params REFIN_ONLY{0x04C11DB7u, 0xFFFFFFFFu, 0u, 1u, 0u};
constexpr crc_params REFOUT_ONLY{0x04C11DB7u, 0xFFFFFFFFu, 0u, 0u, 1u};

// An empty text leaves only init, refout and xorout. For the default set, all ones xor all ones
// gives 0. For MPEG2, which has no final xor, all ones remain.
const check_case CHECK_CASES[] = {
    {"default_check", CRC32_PARAMS_DEFAULT, "123456789", 0xCBF43926u},
    {"default_abc", CRC32_PARAMS_DEFAULT, "abc", 0x352441C2u},
    {"default_empty", CRC32_PARAMS_DEFAULT, "", 0x00000000u},
    {"mpeg2_check", CRC32_PARAMS_MPEG2, "123456789", 0x0376E6E7u},
    {"mpeg2_abc", CRC32_PARAMS_MPEG2, "abc", 0x9B73448Cu},
    {"mpeg2_empty", CRC32_PARAMS_MPEG2, "", 0xFFFFFFFFu},
    {"refin_only_check", REFIN_ONLY, "123456789", 0x9B63D02Cu},
    {"refout_only_check", REFOUT_ONLY, "123456789", 0xE7676EC0u},
};

// Lets gtest print the case name instead of a byte dump when a case fails.
void PrintTo(const check_case& c, std::ostream* os) { *os << c.name; }

class Crc32CheckValue : public testing::TestWithParam<check_case> {};

TEST_P(Crc32CheckValue, ComputeGivesKnownValue) {
  const check_case& c = GetParam();
  const crc_st st = make_state(c.params);
  EXPECT_EQ(compute_text(st, c.text), c.expected);
  // The same text given as NUL-terminated must give the same value.
  EXPECT_EQ(crc32_compute(&st, c.text, -1), c.expected);
  // And the bit-by-bit definition must agree, or the table above is wrong.
  EXPECT_EQ(
      reference_crc(c.params, reinterpret_cast<const std::uint8_t*>(c.text), std::strlen(c.text)),
      c.expected);
}

// gtest requires the generated suffixes to be unique and made only of letters, digits and
// underscores, which the case names are.
INSTANTIATE_TEST_SUITE_P(Known, Crc32CheckValue, testing::ValuesIn(CHECK_CASES),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// --- Set-up -----------------------------------------------------------------

TEST(Crc32Setup, ZeroFilledStateIsNotReadyAndEveryInitMakesItReady) {
  // A zero-filled state reports not ready; each of the four set-up calls below makes it ready.
  crc_st st{};
  EXPECT_EQ(crc32_ready(&st), 0);
  crc32_init(&st, nullptr);
  EXPECT_EQ(crc32_ready(&st), 1);

  crc_st st2{};
  crc32_init_mode(&st2, 1);
  EXPECT_EQ(crc32_ready(&st2), 1);

  crc_st st3{};
  // Arguments are poly, init, xorout, refin, refout, in the same order as crc_params.
  crc32_init_params(&st3, 0x1EDC6F41u, 0u, 0u, 1, 1);
  EXPECT_EQ(crc32_ready(&st3), 1);

  crc_st st4{};
  crc32_reset(&st4, &CRC32_PARAMS_MPEG2);
  EXPECT_EQ(crc32_ready(&st4), 1);
}

void expect_params(const crc_st& st, const crc_params& p) {
  EXPECT_EQ(st.poly, p.poly);
  EXPECT_EQ(st.init, p.init);
  EXPECT_EQ(st.xorout, p.xorout);
  EXPECT_EQ(st.refin != 0, p.refin != 0);
  EXPECT_EQ(st.refout != 0, p.refout != 0);
}

TEST(Crc32Setup, ModeOneIsMpeg2AndEveryOtherModeIsTheDefault) {
  const struct {
    int mode;
    const crc_params& expected;
  } cases[] = {{1, CRC32_PARAMS_MPEG2},
               {0, CRC32_PARAMS_DEFAULT},
               {2, CRC32_PARAMS_DEFAULT},
               {-1, CRC32_PARAMS_DEFAULT},
               {100, CRC32_PARAMS_DEFAULT}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    crc_st st{};
    crc32_init_mode(&st, c.mode);
    expect_params(st, c.expected);
    // crc32_start hands back init unchanged as the first register value.
    EXPECT_EQ(crc32_start(&st), c.expected.init);
  }
}

TEST(Crc32Setup, NullParametersSelectTheDefaultSet) {
  crc_st st{};
  crc32_init_mode(&st, 1);
  // A null parameter pointer switches a state that was set for MPEG2 back to the default set.
  crc32_reset(&st, nullptr);
  expect_params(st, CRC32_PARAMS_DEFAULT);
  EXPECT_EQ(compute_text(st, "123456789"), 0xCBF43926u);
}

TEST(Crc32Setup, ReinitialisingRebuildsTheTables) {
  // A state reused for another parameter set must not keep stale tables.
  crc_st st{};
  crc32_init(&st, nullptr);
  // Poly 0x04C11DB7 with init all ones, no final xor and no reflection gives the MPEG2 check
  // value, so the tables were rebuilt for the new set.
  crc32_init_params(&st, 0x04C11DB7u, 0xFFFFFFFFu, 0u, 0, 0);
  EXPECT_EQ(compute_text(st, "123456789"), 0x0376E6E7u);
  crc32_reset(&st, nullptr);
  EXPECT_EQ(compute_text(st, "123456789"), 0xCBF43926u);
}

TEST(Crc32Setup, TablesHoldTheWellKnownEntries) {
  const crc_st def = make_state(CRC32_PARAMS_DEFAULT);
  EXPECT_EQ(def.table[0][0], 0u);
  EXPECT_EQ(def.table[0][1], 0x77073096u);
  EXPECT_EQ(def.table[0][255], 0x2D02EF8Du);
  const crc_st mpeg = make_state(CRC32_PARAMS_MPEG2);
  // In the unreflected table, byte 1 shifted eight times leaves only one xor with the polynomial,
  // so the entry equals the polynomial itself.
  EXPECT_EQ(mpeg.table[0][1], 0x04C11DB7u);
  EXPECT_EQ(mpeg.table[0][255], 0xB1F740B4u);
}

// --- Update against the bit-by-bit reference --------------------------------

struct param_case {
  const char* name;
  crc_params params;
};

// The cases cover the four reflection combinations, plus two other polynomials with a non-trivial
// init and xorout, so mistakes in init or xorout handling cannot cancel out.
const param_case PARAM_CASES[] = {
    {"refin0_refout0", {0x04C11DB7u, 0xFFFFFFFFu, 0u, 0u, 0u}},
    {"refin1_refout1", {0x04C11DB7u, 0xFFFFFFFFu, 0xFFFFFFFFu, 1u, 1u}},
    {"refin1_refout0", {0x04C11DB7u, 0xFFFFFFFFu, 0u, 1u, 0u}},
    {"refin0_refout1", {0x04C11DB7u, 0xFFFFFFFFu, 0u, 0u, 1u}},
    {"castagnoli_refin0_refout1", {0x1EDC6F41u, 0x12345678u, 0xA5A5A5A5u, 0u, 1u}},
    {"koopman_refin1_refout0", {0x741B8CD7u, 0u, 0xFFFFFFFFu, 1u, 0u}},
};

void PrintTo(const param_case& c, std::ostream* os) { *os << c.name; }

class Crc32AgainstReference : public testing::TestWithParam<param_case> {
 protected:
  // The fixed seed makes failures repeat; each test gets a fresh fixture, so every test starts
  // from the same sequence.
  std::mt19937 rng_{12345};
};

TEST_P(Crc32AgainstReference, RandomBuffersAtEveryAlignment) {
  const crc_params& p = GetParam().params;
  const crc_st st = make_state(p);
  std::uniform_int_distribution<std::size_t> long_len(0, 3000);
  for (int round = 0; round < 300; ++round) {
    // Short buffers cover every tail length; long ones the four-byte loop.
    const std::size_t n = round < 40 ? static_cast<std::size_t>(round) : long_len(rng_);
    // The offset cycles 0 to 3, and the buffer is that many bytes longer, so the data start at
    // every alignment.
    const std::size_t offset = static_cast<std::size_t>(round) % 4;
    const bytes buf = random_bytes(rng_, n + offset);
    const std::uint8_t* data = buf.data() + offset;
    // ASSERT ends the test at the first mismatch rather than reporting up to 300.
    ASSERT_EQ(crc32_compute(&st, data, static_cast<std::ptrdiff_t>(n)), reference_crc(p, data, n))
        << "length " << n << " offset " << offset;
  }
}

TEST_P(Crc32AgainstReference, PiecewiseUpdateEqualsOneUpdate) {
  const crc_params& p = GetParam().params;
  const crc_st st = make_state(p);
  for (int round = 0; round < 100; ++round) {
    // Sizes run 1, 8, 15 and so on up to 694. The cut may be 0 or the full size, so an empty first
    // or second piece is also covered.
    const bytes buf = random_bytes(rng_, 1 + static_cast<std::size_t>(round) * 7);
    std::uniform_int_distribution<std::size_t> cut_at(0, buf.size());
    const std::size_t cut = cut_at(rng_);
    std::uint32_t reg = crc32_start(&st);
    reg = crc32_update(&st, reg, buf.data(), static_cast<std::ptrdiff_t>(cut));
    reg = crc32_update(&st, reg, buf.data() + cut, static_cast<std::ptrdiff_t>(buf.size() - cut));
    ASSERT_EQ(crc32_final(&st, reg), reference_crc(p, buf.data(), buf.size()))
        << "size " << buf.size() << " cut " << cut;
  }
}

INSTANTIATE_TEST_SUITE_P(AllReflections, Crc32AgainstReference, testing::ValuesIn(PARAM_CASES),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Crc32Update, SplitCheckTextGivesTheSameRegister) {
  for (const crc_params& p : {CRC32_PARAMS_DEFAULT, CRC32_PARAMS_MPEG2}) {
    const crc_st st = make_state(p);
    // The split is 4 and 5 bytes; the raw registers must match before crc32_final is applied.
    const std::uint32_t whole = crc32_update(&st, crc32_start(&st), "123456789", 9);
    std::uint32_t reg = crc32_update(&st, crc32_start(&st), "1234", 4);
    reg = crc32_update(&st, reg, "56789", 5);
    EXPECT_EQ(reg, whole);
    // The register is raw: the final step has not been applied yet.
    EXPECT_EQ(crc32_final(&st, whole), compute_text(st, "123456789"));
  }
}

TEST(Crc32Update, ZeroLengthLeavesTheRegisterAloneEvenWithoutBuffer) {
  const crc_st st = make_state(CRC32_PARAMS_DEFAULT);
  // A null buffer is accepted when the length is zero, and an empty default CRC is 0.
  EXPECT_EQ(crc32_update(&st, 0x12345678u, nullptr, 0), 0x12345678u);
  EXPECT_EQ(crc32_compute(&st, nullptr, 0), 0u);
}

TEST(Crc32Update, MinusOneStopsAtTheFirstNul) {
  const crc_st st = make_state(CRC32_PARAMS_MPEG2);
  // The text holds an embedded NUL, so -1 must hash only "abc", which gives the MPEG2 "abc" check
  // value.
  const char text[] = "abc\0def";
  EXPECT_EQ(crc32_compute(&st, text, -1), 0x9B73448Cu);
  EXPECT_EQ(crc32_update(&st, 7u, text, -1), crc32_update(&st, 7u, text, 3));
}

// --- Word-wise checksum -----------------------------------------------------

TEST(Crc32Words, SearchHeaderExample) {
  const crc_st st = make_state(CRC32_PARAMS_MPEG2);
  // crc32_words equals the byte-wise CRC with each four-byte group reversed: CD F1 00 00 is fed as
  // 00 00 F1 CD.
  const std::uint8_t header[] = {0xCD, 0xF1, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  const std::uint8_t swapped[] = {0x00, 0x00, 0xF1, 0xCD, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(crc32_words(&st, header, sizeof header), 0xFA2F3A44u);
  EXPECT_EQ(crc32_compute(&st, swapped, sizeof swapped), 0xFA2F3A44u);
}

TEST(Crc32Words, EqualsByteWiseCrcOfWordReversedData) {
  const crc_st st = make_state(CRC32_PARAMS_MPEG2);
  std::mt19937 rng(777);
  // n steps by 3, so over the loop the lengths leave every remainder modulo 4.
  for (std::size_t n = 0; n < 200; n += 3) {
    const bytes buf = random_bytes(rng, n);
    bytes swapped;
    // Only whole four-byte groups are reversed and copied; trailing bytes are dropped, matching
    // what crc32_words does.
    for (std::size_t w = 0; w + 4 <= n; w += 4) {
      for (std::size_t k = 4; k-- > 0;) swapped.push_back(buf[w + k]);
    }
    ASSERT_EQ(crc32_words(&st, buf.data(), n),
              reference_crc(CRC32_PARAMS_MPEG2, swapped.data(), swapped.size()))
        << "length " << n;
  }
}

TEST(Crc32Words, TrailingPartialWordIsIgnored) {
  const crc_st st = make_state(CRC32_PARAMS_MPEG2);
  const std::uint8_t seven[] = {1, 2, 3, 4, 5, 6, 7};
  // Seven bytes hold one whole word, so the last three are ignored. Three bytes hold none and give
  // the MPEG2 empty value, all ones.
  EXPECT_EQ(crc32_words(&st, seven, 7), crc32_words(&st, seven, 4));
  EXPECT_NE(crc32_words(&st, seven, 7), crc32_words(&st, seven, 0));
  EXPECT_EQ(crc32_words(&st, seven, 3), 0xFFFFFFFFu);
}

TEST(Crc32Words, NullBufferIgnoresTheLength) {
  const crc_st st = make_state(CRC32_PARAMS_MPEG2);
  // Unlike crc32_update, a null buffer here is taken as empty whatever the length, and does not
  // stop the program.
  EXPECT_EQ(crc32_words(&st, nullptr, 64), crc32_final(&st, crc32_start(&st)));
  EXPECT_EQ(crc32_words(&st, nullptr, 64), 0xFFFFFFFFu);
}

// --- Reflections ------------------------------------------------------------

TEST(Crc32Reflect, KnownValues) {
  EXPECT_EQ(crc32_reflect8(0x01u), 0x80u);
  // 0xC4 is 11000100, which reversed is 00100011, or 0x23.
  EXPECT_EQ(crc32_reflect8(0xC4u), 0x23u);
  EXPECT_EQ(crc32_reflect8(0x1FEu), 0x7Fu);  // only the low 8 bits count
  EXPECT_EQ(crc32_reflect32(0x00000001u), 0x80000000u);
  // Reflecting the CRC-32 polynomial gives its reflected form, the one the default set uses.
  EXPECT_EQ(crc32_reflect32(0x04C11DB7u), 0xEDB88320u);
}

TEST(Crc32Reflect, MatchesBitByBitReversal) {
  std::mt19937 rng(99);
  for (int i = 0; i < 1000; ++i) {
    const std::uint32_t v = static_cast<std::uint32_t>(rng());
    ASSERT_EQ(crc32_reflect32(v), reflect_bits(v, 32));
    // reflect8 is compared against the reversal of the low byte only.
    ASSERT_EQ(crc32_reflect8(v), reflect_bits(v & 0xFFu, 8));
  }
}

// --- Programming errors stop the program ------------------------------------

TEST(Crc32DeathTest, NullStateStopsEveryOperation) {
  // The threadsafe style runs each death statement in a freshly started copy of the test binary
  // rather than a plain fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  crc_st* none = nullptr;
  const char buf[4] = {};
  // The second argument is a regular expression that must match the dying process's error output.
  EXPECT_DEATH(crc32_init(none, nullptr), "crc_st");
  EXPECT_DEATH(crc32_reset(none, nullptr), "crc_st");
  EXPECT_DEATH(crc32_init_params(none, 1u, 0u, 0u, 0, 0), "crc_st");
  EXPECT_DEATH(crc32_init_mode(none, 1), "crc_st");
  EXPECT_DEATH(crc32_ready(none), "crc_st");
  EXPECT_DEATH(crc32_start(none), "crc_st");
  EXPECT_DEATH(crc32_update(none, 0u, buf, 4), "crc_st");
  EXPECT_DEATH(crc32_final(none, 0u), "crc_st");
  EXPECT_DEATH(crc32_compute(none, buf, 4), "crc_st");
  EXPECT_DEATH(crc32_words(none, buf, 4), "crc_st");
}

TEST(Crc32DeathTest, NullBufferWithLengthStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const crc_st st = make_state(CRC32_PARAMS_DEFAULT);
  // The escaped bars match a literal "size == 0 || buf" in the failure message. A length of -1
  // with no buffer stops as well.
  EXPECT_DEATH(crc32_update(&st, 0u, nullptr, 5), "size == 0 \\|\\| buf");
  EXPECT_DEATH(crc32_update(&st, 0u, nullptr, -1), "size == 0 \\|\\| buf");
  EXPECT_DEATH(crc32_compute(&st, nullptr, 1), "size == 0 \\|\\| buf");
  EXPECT_DEATH(crc32_compute(&st, nullptr, -1), "size == 0 \\|\\| buf");
}

}  // namespace
}  // namespace volm
