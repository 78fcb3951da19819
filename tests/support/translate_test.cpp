// Lookups against real catalogues compiled from tests/support/po with msgfmt.
#include "support/translate.h"

#include <gtest/gtest.h>
#include <libintl.h>

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// The catalogue generation counter that glibc's gettext exports.
extern "C" int _nl_msg_cat_cntr;

namespace volm {
namespace {

// Domain of the `translated` entries; SetUp binds it beside dialog_domain and makes it the default
// domain that tr_text and tr_wide search.
constexpr const char* test_domain = "volm_test";

// One catalogue entry: the narrow msgid, the wide text built into the program for it, and the
// German text expected back. In each entry builtin has the same wording as id, so tr_wide can find
// the same entry through the UTF-8 form.
struct translated_case {
  const char* id;
  const char16_t* builtin;
  const char16_t* german;
};

// Entries of volm_test.de.po.
const translated_case translated[] = {
    {"Timeout.", u"Timeout.", u"Zeit\u00FCberschreitung."},
    {"Device is in use or busy.", u"Device is in use or busy.",
     u"Ger\u00E4t ist belegt oder besch\u00E4ftigt."},
    {"Searching devices. Please, wait...", u"Searching devices. Please, wait...",
     u"Ger\u00E4te werden gesucht. Bitte warten..."},
    {"Temperature in \xC2\xB0"
     "C",
     u"Temperature in \u00B0C", u"Temperatur in \u2103"},
    {"Device name", u"Device name", u"Ger\u00E4tename"},
    // Translated to the same wording: still the catalogue's text, not the
    // built-in one, since gettext answers with another address.
    {"OK", u"OK", u"OK"},
};

// Restores one environment variable when destroyed: to the value seen at construction, or by
// removing it if it was unset. Copying is deleted so that only one object restores a given
// variable.
class environment_variable {
 public:
  explicit environment_variable(const char* name) : name_(name) {
    // getenv's pointer may be invalidated by later setenv calls, so the value is copied into a
    // std::string now.
    if (const char* value = std::getenv(name)) saved_ = value;
  }
  ~environment_variable() {
    if (saved_) {
      setenv(name_, saved_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  environment_variable(const environment_variable&) = delete;
  environment_variable& operator=(const environment_variable&) = delete;

 private:
  // Only the pointer is kept; the members below pass string literals, which outlive the object.
  const char* name_;
  std::optional<std::string> saved_;
};

// German catalogues selected by LANGUAGE; glibc ignores LANGUAGE in the plain
// "C" locale, hence C.UTF-8.
class TrTest : public ::testing::Test {
 protected:
  // LANGUAGE must be set before the first lookup, and the locale must not be plain "C" (see
  // PlainCLocaleIgnoresTheLanguageList). Both domains read from the test locale directory and hand
  // out UTF-8, whatever charset the catalogue uses.
  void SetUp() override {
    setenv("LANGUAGE", "de", 1);
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    for (const char* domain : {test_domain, dialog_domain}) {
      bindtextdomain(domain, VOLM_TEST_LOCALE_DIR);
      bind_textdomain_codeset(domain, "UTF-8");
    }
    textdomain(test_domain);
  }
  // Puts the process-wide locale and default domain back to the C defaults. The environment
  // variables are restored later, by the member destructors that run after TearDown.
  void TearDown() override {
    std::setlocale(LC_ALL, "C");
    textdomain("messages");
  }

  // Changes only the language list, never the locale; language_ puts the original value back at
  // the end of the test.
  static void use_language(const char* language) {
    setenv("LANGUAGE", language, 1);
    // gettext caches its answers per locale name, which is still C.UTF-8; the
    // gettext manual's way to invalidate them after a language change.
    ++_nl_msg_cat_cntr;
  }

  // Being members, these restore LANGUAGE and LC_ALL after TearDown, including in the tr_setup
  // tests, which set LC_ALL themselves.
  environment_variable language_{"LANGUAGE"};
  environment_variable lc_all_{"LC_ALL"};
};

// Each catalogue entry must come back as a German text at a new address, and a second lookup must
// return that same address. MissingCatalogueGivesBuiltinTexts and the thread test depend on these
// addresses staying fixed.
TEST_F(TrTest, TranslatedIdGivesTheGermanText) {
  for (const auto& c : translated) {
    SCOPED_TRACE(c.id);
    const char16_t* text = tr_text(c.id, c.builtin);
    ASSERT_NE(text, nullptr);
    // The builtin pointer is the untranslated fallback, so a different address shows the catalogue
    // answered, even for "OK", whose wording does not change.
    EXPECT_NE(text, c.builtin);
    EXPECT_EQ(std::u16string(text), c.german);
    // A second lookup hands out the same stored text.
    EXPECT_EQ(tr_text(c.id, c.builtin), text);
  }
}

// A miss must return the very pointer passed in, not a copy, so a miss can be told by its address
// alone.
TEST_F(TrTest, UntranslatedIdGivesTheBuiltinPointerItself) {
  const char16_t* builtin = u"Ping was succesful.";
  EXPECT_EQ(tr_text("Ping was succesful.", builtin), builtin);
  // Only in the dialog domain: not found in the default one.
  const char16_t* cancel = u"Cancel";
  EXPECT_EQ(tr_text("Cancel", cancel), cancel);
  // The empty id would otherwise fetch the catalogue header.
  const char16_t* empty = u"";
  EXPECT_EQ(tr_text("", empty), empty);
  // A null id is a miss as well and gives builtin back.
  EXPECT_EQ(tr_text(nullptr, builtin), builtin);
}

TEST_F(TrTest, WideTextIsLookedUpByItsUtf8Form) {
  for (const auto& c : translated) {
    SCOPED_TRACE(c.id);
    const char16_t* text = tr_wide(c.builtin);
    ASSERT_NE(text, nullptr);
    EXPECT_NE(text, c.builtin);
    EXPECT_EQ(std::u16string(text), c.german);
    // The id and the wide text of the same wording share the stored text.
    EXPECT_EQ(text, tr_text(c.id, c.builtin));
  }
  const char16_t* untranslated = u"MAC address";
  EXPECT_EQ(tr_wide(untranslated), untranslated);
  const char16_t* empty = u"";
  EXPECT_EQ(tr_wide(empty), empty);
  // With no separate fallback argument, null comes back as null.
  EXPECT_EQ(tr_wide(nullptr), nullptr);
}

TEST_F(TrTest, DomainLookupKeepsEmptyAndNullTexts) {
  const char16_t* empty = u"";
  EXPECT_EQ(tr_domain_wide(test_domain, empty), empty);
  EXPECT_EQ(tr_domain_wide(dialog_domain, empty), empty);
  EXPECT_EQ(tr_domain_wide(test_domain, nullptr), nullptr);
  EXPECT_EQ(tr_dialog(nullptr), nullptr);
  EXPECT_EQ(tr_dialog(empty), empty);
}

// Each text is looked up three ways. tr_dialog must agree with tr_domain_wide on dialog_domain,
// while tr_wide searches only the default domain. "Device name" has a different wording in each
// catalogue, which shows the domains are kept apart. "Serial port" shows tr_dialog does not fall
// back to the default domain.
TEST_F(TrTest, DialogTextsComeFromTheirOwnDomain) {
  struct dialog_case {
    const char16_t* text;
    const char16_t* in_dialog_domain;   // null: no translation there
    const char16_t* in_default_domain;  // null: no translation there
  };
  const dialog_case cases[] = {
      {u"Cancel", u"Abbrechen", nullptr},
      {u"Baud rate", u"\u00DCbertragungsrate", nullptr},
      {u"Device name", u"Name des Ger\u00E4ts", u"Ger\u00E4tename"},
      {u"Serial port", nullptr, u"Serielle Schnittstelle"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(::testing::Message() << "case " << i);
    const dialog_case& c = cases[i];
    const char16_t* dialog = tr_dialog(c.text);
    const char16_t* named = tr_domain_wide(dialog_domain, c.text);
    const char16_t* plain = tr_wide(c.text);
    // Only addresses are compared, so both calls must hand out the same stored text.
    EXPECT_EQ(dialog, named);
    if (c.in_dialog_domain) {
      ASSERT_NE(dialog, nullptr);
      EXPECT_EQ(std::u16string(dialog), c.in_dialog_domain);
    } else {
      EXPECT_EQ(dialog, c.text);
    }
    if (c.in_default_domain) {
      ASSERT_NE(plain, nullptr);
      EXPECT_EQ(std::u16string(plain), c.in_default_domain);
    } else {
      EXPECT_EQ(plain, c.text);
    }
  }
}

// In a language with no catalogue, every lookup gives back the builtin pointer, while a text
// handed out earlier in German stays readable. Switching back must return that earlier address,
// not a fresh copy.
TEST_F(TrTest, MissingCatalogueGivesBuiltinTexts) {
  const char16_t* german = tr_text(translated[0].id, translated[0].builtin);
  use_language("fr");
  for (const auto& c : translated) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(tr_text(c.id, c.builtin), c.builtin);
    EXPECT_EQ(tr_wide(c.builtin), c.builtin);
  }
  const char16_t* cancel = u"Cancel";
  EXPECT_EQ(tr_dialog(cancel), cancel);
  // A text handed out earlier stays valid and unchanged.
  EXPECT_EQ(std::u16string(german), translated[0].german);
  use_language("de");
  EXPECT_EQ(tr_text(translated[0].id, translated[0].builtin), german);
}

TEST_F(TrTest, PlainCLocaleIgnoresTheLanguageList) {
  ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
  for (const auto& c : translated) EXPECT_EQ(tr_text(c.id, c.builtin), c.builtin);
}

// The domains are first bound elsewhere with another codeset, and the default domain is changed,
// so each check after tr_setup proves tr_setup did the binding. Setting LC_ALL while the current
// locale is "C" shows tr_setup adopts the locale the environment names.
TEST_F(TrTest, SetupBindsTheDomainsAndAdoptsTheUserLocale) {
  for (const char* domain : {test_domain, dialog_domain}) {
    bindtextdomain(domain, "/nonexistent");
    bind_textdomain_codeset(domain, "ISO-8859-1");
  }
  textdomain("messages");
  setenv("LC_ALL", "C.UTF-8", 1);
  ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);

  tr_setup(test_domain, VOLM_TEST_LOCALE_DIR);

  EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C.UTF-8");
  EXPECT_STREQ(textdomain(nullptr), test_domain);
  // tr_setup was given only test_domain, yet dialog_domain must end up with the same directory and
  // codeset.
  for (const char* domain : {test_domain, dialog_domain}) {
    SCOPED_TRACE(domain);
    EXPECT_STREQ(bindtextdomain(domain, nullptr), VOLM_TEST_LOCALE_DIR);
    EXPECT_STREQ(bind_textdomain_codeset(domain, nullptr), "UTF-8");
  }
  EXPECT_EQ(std::u16string(tr_text("Timeout.", u"Timeout.")), u"Zeit\u00FCberschreitung.");
  EXPECT_EQ(std::u16string(tr_dialog(u"Cancel")), u"Abbrechen");
}

// With true as the third argument the locale stays "C" despite LC_ALL. Null domain and directory
// leave SetUp's bindings in place.
TEST_F(TrTest, SetupCanLeaveTheLocaleAlone) {
  ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
  setenv("LC_ALL", "C.UTF-8", 1);
  tr_setup(nullptr, nullptr, true);
  EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C");
  EXPECT_STREQ(textdomain(nullptr), test_domain);
  EXPECT_STREQ(bindtextdomain(test_domain, nullptr), VOLM_TEST_LOCALE_DIR);
}

// The pointers are recorded on the main thread first. Then four threads look up every entry 200
// times, alternating tr_text and tr_wide by round and starting at a different entry, so lookups of
// the same entry overlap. Each thread counts into its own slot of mismatches, so no counter is
// shared.
TEST_F(TrTest, ConcurrentLookupsAgreeOnStablePointers) {
  std::vector<const char16_t*> expected;
  for (const auto& c : translated) expected.push_back(tr_text(c.id, c.builtin));

  constexpr int thread_count = 4;
  constexpr int rounds = 200;
  std::vector<int> mismatches(thread_count, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < thread_count; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < std::size(translated); ++i) {
          // Thread t starts at entry t: with the six entries, thread 2 visits 2, 3, 4, 5, 0, 1.
          const auto& c = translated[(i + static_cast<std::size_t>(t)) % std::size(translated)];
          const char16_t* text = (round % 2 == 0) ? tr_text(c.id, c.builtin) : tr_wide(c.builtin);
          // The rotation reorders the visits, so the entry's index is recovered from its address.
          std::size_t index = static_cast<std::size_t>(&c - translated);
          if (text != expected[index]) ++mismatches[static_cast<std::size_t>(t)];
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < thread_count; ++t) EXPECT_EQ(mismatches[static_cast<std::size_t>(t)], 0);
  // Checked after join, so a wrong pointer that every thread agreed on is still caught.
  for (std::size_t i = 0; i < std::size(translated); ++i) {
    EXPECT_EQ(std::u16string(expected[i]), translated[i].german);
  }
}

}  // namespace
}  // namespace volm
