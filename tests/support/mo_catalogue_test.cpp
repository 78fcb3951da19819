// The catalogue reader against a catalogue compiled by msgfmt, and against
// catalogues built here byte by byte: both byte orders and broken files.
#include "support/mo_catalogue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace volm {
namespace {

// The catalogue compiled by msgfmt that the first three tests load.
const std::string german_catalogue =
    std::string(VOLM_TEST_LOCALE_DIR) + "/de/LC_MESSAGES/volm_test.mo";

TEST(MoCatalogue, FindsTheTranslationsMsgfmtWrote) {
  mo_catalogue catalogue;
  ASSERT_TRUE(catalogue.load_file(german_catalogue));
  // Ids and translations are given as UTF-8 bytes. The last pair checks that a translation equal
  // to its id is still returned.
  const std::pair<const char*, const char*> cases[] = {
      {"Timeout.", "Zeit\xC3\xBC" "berschreitung."},
      {"Device name", "Ger\xC3\xA4tename"},
      {"Temperature in \xC2\xB0" "C", "Temperatur in \xE2\x84\x83"},
      {"OK", "OK"},
  };
  for (const auto& [id, german] : cases) {
    SCOPED_TRACE(id);
    const char* found = catalogue.find(id);
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found, german);
  }
}

TEST(MoCatalogue, UnknownEmptyAndNullIdsAreNotFound) {
  mo_catalogue catalogue;
  ASSERT_TRUE(catalogue.load_file(german_catalogue));
  EXPECT_EQ(catalogue.find("No such message"), nullptr);
  EXPECT_EQ(catalogue.find("Timeout"), nullptr);     // a prefix of an id
  EXPECT_EQ(catalogue.find("Timeout.."), nullptr);   // an id as a prefix
  EXPECT_EQ(catalogue.find(""), nullptr);            // the header entry
  // A null id gives null rather than being dereferenced.
  EXPECT_EQ(catalogue.find(nullptr), nullptr);
}

TEST(MoCatalogue, AMissingFileLeavesTheCatalogueEmpty) {
  mo_catalogue catalogue;
  // A path that does not exist makes load_file return false and leaves size 0.
  EXPECT_FALSE(catalogue.load_file(std::string(VOLM_TEST_LOCALE_DIR) + "/xx/none.mo"));
  EXPECT_EQ(catalogue.size(), 0u);
  EXPECT_EQ(catalogue.find("Timeout."), nullptr);
}

// Builds a catalogue of the given (id, translation) pairs, ids sorted by the
// caller, in little- or big-endian byte order.
std::vector<char> build_catalogue(const std::vector<std::pair<std::string, std::string>>& entries,
                                  bool big_endian) {
  // Layout: a 20-byte header of five words, then n (length, offset) pairs for the ids, n for the
  // translations, then every string followed by a NUL. For three entries the id table starts at
  // 20, the translation table at 44 and the strings at 68.
  std::vector<char> out;
  // Writes one 32-bit word, most significant byte first when big_endian is true and least
  // significant byte first otherwise.
  auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
      const int shift = big_endian ? 24 - 8 * i : 8 * i;
      out.push_back(static_cast<char>((v >> shift) & 0xFF));
    }
  };
  const auto n = static_cast<std::uint32_t>(entries.size());
  const std::uint32_t ids = 20;
  const std::uint32_t translations = ids + 8 * n;
  std::uint32_t text = translations + 8 * n;
  put32(0x950412DE);
  // Revision 0; the refusal test replaces it with a higher major revision.
  put32(0);
  put32(n);
  put32(ids);
  put32(translations);
  std::string strings;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> id_table;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> translation_table;
  for (const auto& e : entries) {
    // The stored length leaves out the NUL, while the offset moves on by length + 1. For
    // three_entries the ids sit at 68, 74 and 81, the translations at 94, 103 and 113, and the
    // file ends at 114.
    id_table.emplace_back(static_cast<std::uint32_t>(e.first.size()), text);
    strings += e.first + '\0';
    text += static_cast<std::uint32_t>(e.first.size() + 1);
  }
  for (const auto& e : entries) {
    translation_table.emplace_back(static_cast<std::uint32_t>(e.second.size()), text);
    strings += e.second + '\0';
    text += static_cast<std::uint32_t>(e.second.size() + 1);
  }
  for (const auto& [length, offset] : id_table) {
    put32(length);
    put32(offset);
  }
  for (const auto& [length, offset] : translation_table) {
    put32(length);
    put32(offset);
  }
  out.insert(out.end(), strings.begin(), strings.end());
  return out;
}

// The ids are in byte order, as build_catalogue requires; the empty translation checks that an
// entry with no text counts as not translated.
const std::vector<std::pair<std::string, std::string>> three_entries = {
    {"Apply", "Anwenden"}, {"Cancel", "Abbrechen"}, {"Untranslated", ""}};

TEST(MoCatalogue, ReadsBothByteOrders) {
  for (bool big_endian : {false, true}) {
    SCOPED_TRACE(big_endian ? "big-endian" : "little-endian");
    mo_catalogue catalogue;
    ASSERT_TRUE(catalogue.load(build_catalogue(three_entries, big_endian)));
    EXPECT_EQ(catalogue.size(), 3u);
    ASSERT_NE(catalogue.find("Apply"), nullptr);
    EXPECT_STREQ(catalogue.find("Apply"), "Anwenden");
    ASSERT_NE(catalogue.find("Cancel"), nullptr);
    EXPECT_STREQ(catalogue.find("Cancel"), "Abbrechen");
    // An empty translation means "not translated".
    EXPECT_EQ(catalogue.find("Untranslated"), nullptr);
  }
}

// Every broken file is refused whole; nothing is read past its end.
TEST(MoCatalogue, RefusesBrokenFiles) {
  // sound is little-endian, and with() writes its words little-endian too, so each patch replaces
  // exactly one field.
  const std::vector<char> sound = build_catalogue(three_entries, false);
  // Copies sound and overwrites the four bytes at offset at with value.
  auto with = [&](std::size_t at, std::uint32_t value) {
    std::vector<char> bytes = sound;
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] =
        static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
  };
  std::vector<char> unterminated = sound;
  unterminated.back() = 'x';
  // Sizes: 19 bytes is one short of the header. 0xFFFFFFF0 as the id table offset runs past the
  // end of the file and past 32 bits. At offset 24 the first id's string offset is set to the file
  // size, and at offset 20 its length becomes huge. The unterminated case replaces the NUL of the
  // final, empty translation.
  const std::pair<const char*, std::vector<char>> cases[] = {
      {"empty", {}},
      {"shorter than the header", std::vector<char>(sound.begin(), sound.begin() + 19)},
      {"wrong magic", with(0, 0x12345678)},
      {"unknown major revision", with(4, 0x00020000)},
      {"count past the end", with(8, 0x10000000)},
      {"id table past the end", with(12, 0xFFFFFFF0)},
      {"translation table past the end", with(16, static_cast<std::uint32_t>(sound.size()))},
      {"string past the end", with(20 + 4, static_cast<std::uint32_t>(sound.size()))},
      {"string length past the end", with(20, 0x7FFFFFFF)},
      {"last string not terminated", unterminated},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    mo_catalogue catalogue;
    EXPECT_FALSE(catalogue.load(bytes));
    EXPECT_EQ(catalogue.size(), 0u);
    EXPECT_EQ(catalogue.find("Apply"), nullptr);
  }
}

TEST(MoCatalogue, ALoadThatFailsForgetsTheEarlierCatalogue) {
  mo_catalogue catalogue;
  ASSERT_TRUE(catalogue.load(build_catalogue(three_entries, false)));
  // Two bytes are shorter than the header; the failed load must also drop the three entries loaded
  // before it.
  EXPECT_FALSE(catalogue.load({'n', 'o'}));
  EXPECT_EQ(catalogue.find("Apply"), nullptr);
}

}  // namespace
}  // namespace volm
