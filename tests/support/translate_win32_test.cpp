// Lookups on Windows: the catalogues compiled from tests/support/po, read by
// our own reader, in the language the environment names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "support/translate.h"

namespace volm {
namespace {

constexpr const char* test_domain = "volm_test";

// Sets (or, with null, removes) an environment variable for one test.
class scoped_variable {
 public:
  scoped_variable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    _putenv_s(name, value ? value : "");
  }
  ~scoped_variable() { _putenv_s(name_, saved_ ? saved_->c_str() : ""); }
  scoped_variable(const scoped_variable&) = delete;
  scoped_variable& operator=(const scoped_variable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

// Chooses the language, then binds the test catalogues anew (which forgets
// the catalogues read for the previous language).
class TrWindowsTest : public ::testing::Test {
 protected:
  void use_language(const char* language) {
    language_.emplace("LANGUAGE", language);
    tr_setup(test_domain, VOLM_TEST_LOCALE_DIR, true);
  }
  void TearDown() override { tr_setup("messages", VOLM_TEST_LOCALE_DIR, true); }

 private:
  scoped_variable lc_all_{"LC_ALL", nullptr};
  scoped_variable lang_{"LANG", nullptr};
  std::optional<scoped_variable> language_;
};

TEST_F(TrWindowsTest, LanguageListPicksTheFirstLanguageWithACatalogue) {
  const char* lists[] = {"de", "de_DE", "de_AT.UTF-8", "fr:de", "xx_YY:de_CH@euro"};
  for (const char* list : lists) {
    SCOPED_TRACE(list);
    use_language(list);
    const char16_t* found = tr_text("Timeout.", u"Timeout.");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(std::u16string(found), u"Zeit\u00FCberschreitung.");
    EXPECT_EQ(std::u16string(tr_dialog(u"Cancel")), u"Abbrechen");
  }
}

TEST_F(TrWindowsTest, WithoutACatalogueTheBuiltinPointerComesBack) {
  const char16_t* builtin = u"Timeout.";
  for (const char* list : {"fr", "C", "xx:yy"}) {
    SCOPED_TRACE(list);
    use_language(list);
    EXPECT_EQ(tr_text("Timeout.", builtin), builtin);
    EXPECT_EQ(tr_wide(builtin), builtin);
  }
}

TEST_F(TrWindowsTest, UntranslatedAndEmptyIdsGiveTheBuiltinText) {
  use_language("de");
  const char16_t* builtin = u"Not in any catalogue";
  EXPECT_EQ(tr_text("Not in any catalogue", builtin), builtin);
  EXPECT_EQ(tr_text("", builtin), builtin);
  EXPECT_EQ(tr_text(nullptr, builtin), builtin);
  // Only in the dialog domain: not found in the default one.
  const char16_t* cancel = u"Cancel";
  EXPECT_EQ(tr_wide(cancel), cancel);
}

TEST_F(TrWindowsTest, WideTextsAreLookedUpByTheirUtf8Form) {
  use_language("de");
  const char16_t* found = tr_wide(u"Temperature in \u00B0C");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(std::u16string(found), u"Temperatur in \u2103");
  // The same translation twice is the same text, not a new copy.
  EXPECT_EQ(tr_wide(u"Temperature in \u00B0C"), found);
  EXPECT_EQ(std::u16string(tr_domain_wide(dialog_domain, u"Device name")),
            u"Name des Ger\u00E4ts");
}

}  // namespace
}  // namespace volm
