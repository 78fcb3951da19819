// The desktop program in the user's language: the catalogues are found
// where the build and the installation put them, and the window speaks
// Czech under a Czech language setting and English without one.
#include <libintl.h>

#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/main_shell.h"
#include "app/shell_commands.h"
#include "gui/main_window.h"
#include "gui/program_locale.h"
#include "support/translate.h"

// glibc's gettext keeps the translations it has looked up and reuses them until this counter
// changes. The tests raise it after every change of language or locale, so the next lookup reads
// the catalogues again.
extern "C" int _nl_msg_cat_cntr;

namespace volm {
namespace {

namespace fs = std::filesystem;

TEST(ProgramLocale, BuildTreeThenInstalledTree) {
  // VOLM_LOCALE_DIR is the build tree's catalogue folder. Handing its parent to program_locale_dir
  // must lead back to that same folder.
  const fs::path build_locale = VOLM_LOCALE_DIR;
  EXPECT_EQ(program_locale_dir(build_locale.parent_path().string()), build_locale.string());

  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  const fs::path top = root.path().toStdString();
  fs::create_directories(top / "bin");
  // A bin folder with no share/locale beside it yields an empty path.
  EXPECT_EQ(program_locale_dir((top / "bin").string()), "");
  fs::create_directories(top / "share/locale/de/LC_MESSAGES");
  // One byte is enough here: the catalogue only has to exist under share/locale for the installed
  // tree to be found from bin.
  std::ofstream(top / "share/locale/de/LC_MESSAGES/volmcfg.mo") << "x";
  EXPECT_EQ(program_locale_dir((top / "bin").string()), (top / "share/locale").string());
}

TEST(ProgramLocale, LanguageAsGettextChoosesIt) {
  const char* names[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
  std::vector<std::optional<std::string>> saved;
  // All four variables that gettext consults are saved and cleared first, so the caller's
  // environment cannot decide a case. The loop at the end puts each one back, or removes it again.
  for (const char* n : names) {
    const char* v = std::getenv(n);
    saved.push_back(v ? std::optional<std::string>(v) : std::nullopt);
    unsetenv(n);
  }
  struct language_case {
    const char* language;
    const char* lang;
    const char* expected;
  };
  // LANGUAGE wins over LANG and only its first entry counts: "cs:de" gives "cs" under an English
  // LANG. With LANGUAGE empty, LANG is used without its encoding, so "de_DE.UTF-8" gives "de_DE".
  // The C locale and an empty LANG give no language.
  const language_case cases[] = {{"cs:de", "en_US.UTF-8", "cs"},
                                 {"", "de_DE.UTF-8", "de_DE"},
                                 {"", "C", ""},
                                 {"", "", ""}};
  for (const language_case& c : cases) {
    setenv("LANGUAGE", c.language, 1);
    setenv("LANG", c.lang, 1);
    EXPECT_EQ(program_language(), c.expected) << c.language << " / " << c.lang;
  }
  for (std::size_t i = 0; i < std::size(names); ++i) {
    if (saved[i]) {
      setenv(names[i], saved[i]->c_str(), 1);
    } else {
      unsetenv(names[i]);
    }
  }
}

// Sets LANGUAGE and LC_ALL for one test and puts them back afterwards.
class WindowLanguage : public ::testing::Test {
 protected:
  // The environment is restored before the locale goes back to C. The counter is raised last so
  // that no translation cached during this test carries into the next one.
  void TearDown() override {
    restore("LANGUAGE", language_);
    restore("LC_ALL", lc_all_);
    std::setlocale(LC_ALL, "C");
    ++_nl_msg_cat_cntr;
  }

  // A language on a UTF-8 locale that every glibc system has; false when
  // there is none here.
  bool use(const char* language) {
    setenv("LANGUAGE", language, 1);
    // Systems spell the C UTF-8 locale in one of these two ways. setlocale with an empty name
    // reads LC_ALL from the environment and returns null when that locale is not installed; the
    // next spelling is then tried.
    for (const char* carrier : {"C.UTF-8", "C.utf8"}) {
      setenv("LC_ALL", carrier, 1);
      if (std::setlocale(LC_ALL, "")) {
        // The message domain is bound only after a locale was accepted. The counter is raised so
        // that lookups see the new LANGUAGE.
        tr_setup("volmcfg", VOLM_LOCALE_DIR, true);
        ++_nl_msg_cat_cntr;
        return true;
      }
    }
    return false;
  }

  // The window after a search that found one unit.
  static std::unique_ptr<main_window> searched_window() {
    shell_ops ops = real_shell_ops();
    // The search fills the shared list with one record, built from a zeroed reply that carries
    // only the family name. It marks the record online and reports one unit, so the window shows
    // exactly one row.
    ops.search = [](shared_list* list) {
      std::uint8_t payload[UNIT_INFO_SIZE] = {};
      std::memcpy(payload + unit_info_offset::family, "KVELO5", 6);
      device_record rec;
      device_record_from_reply(&rec, payload, "10.0.0.9", "10.0.0.1");
      rec.status = STATUS_ONLINE;
      list_clear(list);
      list_append(list, &rec);
      return 1;
    };
    auto window = std::make_unique<main_window>(std::move(ops));
    // handle_search is called directly, so the row, the status text and the headers exist before
    // the texts are read.
    window->shell().handle_search();
    return window;
  }

  struct texts {
    QString toolbar_search, note_header, status, online, device_menu;
  };
  static texts texts_of(main_window& w) {
    // Column 4 is the Note column. Its header and the first row's cell are read, together with the
    // status bar's first part and the second menu's title.
    return {w.toolbar_action(CMD_SEARCH)->text(),
            w.device_view()->horizontalHeaderItem(4)->text(), w.status_part(0)->text(),
            w.device_view()->item(0, 4)->text(), w.menuBar()->actions().at(1)->text()};
  }

 private:
  static std::optional<std::string> saved(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  }
  static void restore(const char* name, const std::optional<std::string>& v) {
    if (v) {
      setenv(name, v->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  std::optional<std::string> language_ = saved("LANGUAGE");
  std::optional<std::string> lc_all_ = saved("LC_ALL");
};

TEST_F(WindowLanguage, CzechUnderACzechLanguage) {
  if (!use("cs")) GTEST_SKIP() << "no UTF-8 locale here";
  const auto window = searched_window();
  const texts t = texts_of(*window);
  EXPECT_EQ(t.toolbar_search, QString::fromUtf8("Hledat"));
  EXPECT_EQ(t.note_header, QString::fromUtf8("Poznámka"));
  EXPECT_EQ(t.status, QString::fromUtf8("Nalezeno: 1"));
  EXPECT_EQ(t.online, QString::fromUtf8("Připojeno, Statická IP"));
  EXPECT_EQ(t.device_menu, QString::fromUtf8("&Zařízení"));
}

TEST_F(WindowLanguage, EnglishWithoutALanguage) {
  if (!use("")) GTEST_SKIP() << "no UTF-8 locale here";
  // use("") left LANGUAGE set to an empty string. It is removed entirely and the counter raised
  // again, so the English texts come from the untranslated sources.
  unsetenv("LANGUAGE");
  ++_nl_msg_cat_cntr;
  const auto window = searched_window();
  const texts t = texts_of(*window);
  EXPECT_EQ(t.toolbar_search, QString::fromUtf8("Search"));
  EXPECT_EQ(t.note_header, QString::fromUtf8("Note"));
  EXPECT_EQ(t.status, QString::fromUtf8("Found: 1"));
  EXPECT_EQ(t.online, QString::fromUtf8("Online, Static IP"));
}

}  // namespace
}  // namespace volm
