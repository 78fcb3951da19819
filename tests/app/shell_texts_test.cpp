// Every message, caption and busy note of the shell, once with no catalogue
// for the language (the English built-in texts) and once with the Czech and
// German catalogues that the build compiles from po/.
#include <gtest/gtest.h>
#include <libintl.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/assign_ip_messages.h"
#include "app/device_rows.h"
#include "app/error_text.h"
#include "app/info_messages.h"
#include "app/ping_messages.h"
#include "app/serial_messages.h"
#include "app/shell_commands.h"
#include "app/shell_messages.h"
#include "app/wide_format.h"
#include "common/result_code_texts.h"
#include "support/translate.h"

// The catalogue generation counter that glibc's gettext exports; raising it
// drops the answers gettext has cached for the old language list.
extern "C" int _nl_msg_cat_cntr;

namespace volm {
namespace {

constexpr const char* program_domain = "volmcfg";

class saved_environment_variable {
 public:
  // Copies the current value at construction, because the pointer from getenv may no longer be
  // valid once a test calls setenv on the same name; a null result is recorded as an empty
  // optional, which is different from an empty string.
  explicit saved_environment_variable(const char* name) : name_(name) {
    if (const char* value = std::getenv(name)) saved_ = value;
  }
  // Puts the variable back as it was: the old value is restored, and a variable that did not exist
  // before is removed, so a LANGUAGE or LC_ALL set by a test does not leak into the next one.
  ~saved_environment_variable() {
    if (saved_) {
      setenv(name_, saved_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  // Copying is deleted, because two copies would each restore the variable on destruction.
  saved_environment_variable(const saved_environment_variable&) = delete;
  saved_environment_variable& operator=(const saved_environment_variable&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive the object; the fixture passes string
  // literals.
  const char* name_;
  std::optional<std::string> saved_;
};

// Switches the program's catalogues to a language for one test and puts the
// process back as it was afterwards, so that the other tests of this program
// keep seeing English. The language is chosen through LANGUAGE, which glibc
// honours in any locale but the plain "C" one; a UTF-8 locale that exists on
// every glibc system carries it, so no Czech or German locale needs to be
// generated on the machine.
class ShellTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saves the locale and the text domain before any test changes them, so TearDown can put both
    // back; textdomain(nullptr) only reports the current domain and does not change it.
    saved_locale_ = std::setlocale(LC_ALL, nullptr);
    saved_domain_ = textdomain(nullptr);
    // The carrier locale is found once per test; without one, LANGUAGE would be ignored and every
    // Czech or German expectation would fail, so the test is skipped instead.
    carrier_ = utf8_locale();
    if (carrier_.empty()) GTEST_SKIP() << "no UTF-8 locale to carry the language list";
  }

  void TearDown() override {
    // Restores the locale and domain saved in SetUp. LANGUAGE and LC_ALL are restored later, by
    // the destructors of language_ and lc_all_, which run after TearDown when the fixture is
    // destroyed.
    std::setlocale(LC_ALL, saved_locale_.c_str());
    textdomain(saved_domain_.c_str());
    // Raising the counter makes gettext forget translations it cached under the test's language,
    // so the next test does its lookups afresh.
    ++_nl_msg_cat_cntr;
  }

  // "en" has no catalogue, so every lookup falls back to the built-in text.
  void use_language(const char* language) {
    // LANGUAGE picks the catalogue, for example "cs" for po/'s Czech one, while the environment's
    // LC_ALL names the carrier locale so the process is not left in plain "C", where LANGUAGE is
    // ignored; tr_setup then binds the domain to VOLM_LOCALE_DIR.
    setenv("LANGUAGE", language, 1);
    setenv("LC_ALL", carrier_.c_str(), 1);
    tr_setup(program_domain, VOLM_LOCALE_DIR);
    // Needed on every switch: without it gettext may keep returning texts it cached for the
    // previous language, for example Czech answers after a switch back to "en".
    ++_nl_msg_cat_cntr;
  }

 private:
  // The first UTF-8 locale that this machine has, or an empty name.
  static std::string utf8_locale() {
    // The locale in force before probing; setlocale's returned buffer may be overwritten by the
    // probing calls, so it is copied into a string first.
    const std::string current = std::setlocale(LC_ALL, nullptr);
    std::string found;
    // Candidates are tried in this order and the first one the C library accepts wins; the locale
    // only carries LANGUAGE, so which candidate is used does not change the texts.
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8", "cs_CZ.UTF-8"}) {
      if (std::setlocale(LC_ALL, name)) {
        found = name;
        break;
      }
    }
    // Probing changes the process locale, so the locale found at entry is set again before
    // returning.
    std::setlocale(LC_ALL, current.c_str());
    return found;
  }

  // Constructed with the fixture, before SetUp, and destroyed after TearDown, so every test,
  // including one skipped in SetUp, gets both variables back as they were.
  saved_environment_variable language_{"LANGUAGE"};
  saved_environment_variable lc_all_{"LC_ALL"};
  std::string saved_locale_;
  std::string saved_domain_;
  std::string carrier_;
};

// ---------------------------------------------------------------------------
// Message boxes

device_record unit_named(const char16_t* name) {
  device_record rec{};
  std::u16string text(name);
  // rec is value-initialised, so the last unit of name_text stays zero; copying at most size - 1
  // units keeps the name terminated even if it is too long, and a longer name is cut.
  text.copy(rec.name_text, std::size(rec.name_text) - 1);
  return rec;
}

// Builds the read result the shell would get from the serial path; result is a result code, and 0
// adds no reason to the text.
shell_message fixed_rate_for(serial_path path, unsigned baud_index, int result = 0) {
  serial_read_result read;
  read.path = path;
  read.result = result;
  // The index is narrowed to one byte, as the record stores it; the rows here only pass small
  // indexes such as 6, 7 and 8.
  read.record.baud_index = static_cast<std::uint8_t>(baud_index);
  return fixed_rate_message(unit_named(u"Pump-X1"), read);
}

// Shared by two rows: the direct DIP message and the fixed-rate message on the same path must
// produce the same English text.
constexpr const char16_t* dip_two_english =
    u"Device Pump-X1 is configured to baudrate 57600.\r\n"
    u"To change baudrate set DIP-switch and restart unit:\r\n"
    u" 57600  - DIP1=OFF\r\n"
    u" 115200 - DIP1=ON";
constexpr const char16_t* dip_four_english =
    u"Device Pump-X1 is configured to baudrate 230400.\r\n"
    u"To change baudrate set DIP-switch and restart unit:\r\n"
    u" 57600  - DIP1=OFF, DIP2=OFF\r\n"
    u" 115200 - DIP1=ON, DIP2=OFF\r\n"
    u" 230400 - DIP1=OFF, DIP2=ON\r\n"
    u" 460800 - DIP1=ON, DIP2=ON";
constexpr const char16_t* subnet_question_english =
    u"The address you entered (10.0.0.7) is not on the same subnet as this PC.\n"
    u"Device can become actually unreachable.\n"
    u"Do you want to continue?";
constexpr const char16_t* reconfigure_english =
    u"Current device will reconfigure device info after startup!\n"
    u"Do you wan't to continue anyway?";

// What the Czech catalogue must make of a text.
enum class czech_rule {
  translated,    // differs from the English text (the exact wording is the catalogue's)
  exact,         // equals czech_text
  kept_english,  // never looked up: stays English in every language
};

// One row of message_cases; both the English and the Czech test walk the same rows, so a new
// message needs only one row.
struct message_case {
  const char* name;
  // A plain function pointer, so rows use either a message function or a lambda with no capture,
  // which converts to one.
  shell_message (*make)();
  const char16_t* text;
  const char16_t* caption;
  box_icon icon;
  box_buttons buttons;
  box_default default_button;
  czech_rule rule;
  // Read only when rule is exact; the other rows leave it null.
  const char16_t* czech_text;
  const char16_t* czech_caption;
};

// Each row fixes the English text, the caption, the icon, the buttons and the default button; in
// Czech the caption is always checked exactly, and the text according to rule.
const message_case message_cases[] = {
    {"device in use", device_in_use_message, u"Device is in used! Configuration is not possible.",
     u"Error", box_icon::error, box_buttons::ok, box_default::first, czech_rule::exact,
     u"Zařízení se používá! Konfigurace není možná.", u"Chyba"},
    {"old pump firmware", plx4_firmware_warning,
     u"Actual pump firmware can't setup IP setting. Please update firmware to v6.37 or higher!",
     u"Warning", box_icon::warning, box_buttons::ok, box_default::first, czech_rule::translated,
     nullptr, u"Varování"},
    {"assignment failed", assign_ip_failed_message,
     u"Assigning IP address failed! Please, check connection and network settings.", u"Error",
     box_icon::error, box_buttons::ok, box_default::first, czech_rule::translated, nullptr,
     u"Chyba"},
    {"other subnet", [] { return not_on_local_subnet_question("10.0.0.7"); },
     subnet_question_english, u"Warning", box_icon::warning, box_buttons::ok_cancel,
     box_default::second, czech_rule::exact,
     u"Zadaná adresa (10.0.0.7) neleží ve stejné podsíti jako tento počítač.\n"
     u"Zařízení se tak může stát nedostupným.\n"
     u"Chcete pokračovat?",
     u"Varování"},
    {"invalid address", invalid_address_message, u"Invalid IP address.", u"Warning",
     box_icon::warning, box_buttons::ok, box_default::first, czech_rule::exact,
     u"Neplatná IP adresa.", u"Varování"},
    {"invalid mask", invalid_mask_message, u"Invalid subnet mask.", u"Warning", box_icon::warning,
     box_buttons::ok, box_default::first, czech_rule::translated, nullptr, u"Varování"},
    {"invalid gateway", invalid_gateway_message, u"Invalid Gateway address.", u"Warning",
     box_icon::warning, box_buttons::ok, box_default::first, czech_rule::translated, nullptr,
     u"Varování"},
    {"invalid MAC", invalid_mac_message, u"Invalid MAC address.", u"Warning", box_icon::warning,
     box_buttons::ok, box_default::first, czech_rule::translated, nullptr, u"Varování"},
    {"reconfigure question", reconfigure_info_question, reconfigure_english, u"Warning",
     box_icon::warning, box_buttons::yes_no, box_default::second, czech_rule::translated, nullptr,
     u"Varování"},
    {"info not allowed", info_not_allowed_message, u"Configuration is not allowed for this unit!",
     u"Error", box_icon::error, box_buttons::ok, box_default::first, czech_rule::translated,
     nullptr, u"Chyba"},
    {"configuration not supported", configuration_not_supported_message,
     u"Current configuration is not supported!", u"Error", box_icon::error, box_buttons::ok,
     box_default::first, czech_rule::translated, nullptr, u"Chyba"},
    {"operation failed", operation_failed_message, u"Operation failed!", u"Error", box_icon::error,
     box_buttons::ok, box_default::first, czech_rule::translated, nullptr, u"Chyba"},
    {"ping answered", [] { return ping_result_message(true); }, u"Ping was succesful.", u"Message",
     box_icon::none, box_buttons::ok, box_default::first, czech_rule::exact, u"Ping byl úspěšný.",
     u"Zpráva"},
    {"ping failed", [] { return ping_result_message(false); },
     u"Ping failed! IP address is not valid or device is disconnected.", u"Error", box_icon::error,
     box_buttons::ok, box_default::first, czech_rule::translated, nullptr, u"Chyba"},
    {"not online", device_not_online_message,
     u"Device is not online! Configuration is not possible.", u"Error", box_icon::error,
     box_buttons::ok, box_default::first, czech_rule::translated, nullptr, u"Chyba"},
    // Index 6 is 57600, index 8 is 230400.
    {"one DIP switch", [] { return dip_switch_two_rate_message(u"Pump-X1", 6); }, dip_two_english,
     u"Warning", box_icon::warning, box_buttons::ok, box_default::first, czech_rule::exact,
     u"Zařízení Pump-X1 je nastaveno na přenosovou rychlost 57600.\r\n"
     u"Pro změnu rychlosti nastavte přepínač DIP a restartujte jednotku:\r\n"
     u" 57600  - DIP1=OFF\r\n"
     u" 115200 - DIP1=ON",
     u"Varování"},
    {"two DIP switches", [] { return dip_switch_four_rate_message(u"Pump-X1", 8); },
     dip_four_english, u"Warning", box_icon::warning, box_buttons::ok, box_default::first,
     czech_rule::translated, nullptr, u"Varování"},
    {"fixed rate, one DIP switch", [] { return fixed_rate_for(serial_path::dip_two_rate, 6); },
     dip_two_english, u"Warning", box_icon::warning, box_buttons::ok, box_default::first,
     czech_rule::translated, nullptr, u"Varování"},
    {"fixed rate, two DIP switches", [] { return fixed_rate_for(serial_path::dip_four_rate, 8); },
     dip_four_english, u"Warning", box_icon::warning, box_buttons::ok, box_default::first,
     czech_rule::translated, nullptr, u"Varování"},
    {"rate not read, one DIP switch", [] { return fixed_rate_for(serial_path::dip_two_rate, 7, 1460); },
     u"The baudrate of device Pump-X1 could not be read. Timeout.\r\n"
     u"To change baudrate set DIP-switch and restart unit:\r\n"
     u" 57600  - DIP1=OFF\r\n"
     u" 115200 - DIP1=ON",
     u"Warning", box_icon::warning, box_buttons::ok, box_default::first, czech_rule::exact,
     u"Přenosovou rychlost zařízení Pump-X1 se nepodařilo načíst. Vypršel časový limit.\r\n"
     u"Pro změnu rychlosti nastavte přepínač DIP a restartujte jednotku:\r\n"
     u" 57600  - DIP1=OFF\r\n"
     u" 115200 - DIP1=ON",
     u"Varování"},
    {"rate not read, two DIP switches",
     [] { return fixed_rate_for(serial_path::dip_four_rate, 7, 13); },
     u"The baudrate of device Pump-X1 could not be read. Invalid data.\r\n"
     u"To change baudrate set DIP-switch and restart unit:\r\n"
     u" 57600  - DIP1=OFF, DIP2=OFF\r\n"
     u" 115200 - DIP1=ON, DIP2=OFF\r\n"
     u" 230400 - DIP1=OFF, DIP2=ON\r\n"
     u" 460800 - DIP1=ON, DIP2=ON",
     u"Warning", box_icon::warning, box_buttons::ok, box_default::first, czech_rule::translated,
     nullptr, u"Varování"},
    {"serial read failed", [] { return serial_read_failed_question(1460); },
     u"The serial settings could not be read from the unit. Timeout.\n"
     u"The dialog would show default values (115200 baud, 8 data bits, no parity, 1 stop bit), "
     u"not the unit's own settings, and OK would write them.\nOpen the dialog anyway?",
     u"Warning", box_icon::warning, box_buttons::ok_cancel, box_default::second,
     czech_rule::translated, nullptr, u"Varování"},
    {"identity written, serial follow-up failed", [] { return info_follow_up_failed_message(1460); },
     u"The device info was written and the unit restarted, but resetting its serial line to "
     u"9600 8N1 failed. Timeout.",
     u"Error", box_icon::error, box_buttons::ok, box_default::first, czech_rule::translated,
     nullptr, u"Chyba"},
    {"fixed rate pump", [] { return fixed_rate_for(serial_path::plx4_fixed, 7); },
     u"Pump PLX4100 has fixed baudrate 115200. No change is available!", u"Message", box_icon::none,
     box_buttons::ok, box_default::first, czech_rule::translated, nullptr, u"Zpráva"},
    {"pump rate", plx4_fixed_baud_message,
     u"Pump PLX4100 has fixed baudrate 115200. No change is available!", u"Message", box_icon::none,
     box_buttons::ok, box_default::first, czech_rule::translated, nullptr, u"Zpráva"},
    {"7 data bits without parity", seven_bits_no_parity_message,
     u"Combination of 7 databits and no parity is not allowed!", u"Error", box_icon::error,
     box_buttons::ok, box_default::first, czech_rule::kept_english, nullptr, u"Chyba"},
    {"serial failed, timeout", [] { return serial_failed_message(1460); },
     u"Configuration of serial settings failed! Timeout.", u"Error", box_icon::error,
     box_buttons::ok, box_default::first, czech_rule::exact,
     u"Nastavení sériové linky se nezdařilo! Vypršel časový limit.", u"Chyba"},
    {"serial failed, no code text", [] { return serial_failed_message(1); },
     u"Configuration of serial settings failed!", u"Error", box_icon::error, box_buttons::ok,
     box_default::first, czech_rule::exact, u"Nastavení sériové linky se nezdařilo!", u"Chyba"},
    {"no network", network_unavailable_message, u"WinSock is not available!", u"Error",
     box_icon::error, box_buttons::ok, box_default::first, czech_rule::kept_english, nullptr,
     u"Chyba"},
    {"no device found", no_device_found_message, u"No device found!", u"Message", box_icon::warning,
     box_buttons::ok, box_default::first, czech_rule::exact, u"Nebylo nalezeno žádné zařízení!",
     u"Zpráva"},
    {"web page failed", open_web_failed_message, u"Opening web page failed.", u"Error",
     box_icon::error, box_buttons::ok, box_default::first, czech_rule::translated, nullptr,
     u"Chyba"},
};

TEST_F(ShellTexts, WithoutCatalogueEveryBoxIsEnglish) {
  use_language("en");
  for (const message_case& c : message_cases) {
    SCOPED_TRACE(c.name);
    const shell_message m = c.make();
    // In English the message must match the row word for word, including line breaks such as \r\n
    // in the DIP-switch texts.
    EXPECT_EQ(m.text, c.text);
    EXPECT_EQ(m.caption, c.caption);
    EXPECT_EQ(m.icon, c.icon);
    EXPECT_EQ(m.buttons, c.buttons);
    EXPECT_EQ(m.default_button, c.default_button);
  }
}

TEST_F(ShellTexts, CzechCatalogueTranslatesEveryBox) {
  use_language("cs");
  for (const message_case& c : message_cases) {
    SCOPED_TRACE(c.name);
    const shell_message m = c.make();
    EXPECT_EQ(m.caption, c.czech_caption);
    switch (c.rule) {
      case czech_rule::translated:
        // For translated rows only two things are checked: the text is not empty, and it differs
        // from the English.
        EXPECT_FALSE(m.text.empty());
        EXPECT_NE(m.text, c.text);
        break;
      case czech_rule::exact:
        EXPECT_EQ(m.text, c.czech_text);
        break;
      // These texts are not looked up, so even with the Czech catalogue loaded they stay in
      // English.
      case czech_rule::kept_english:
        EXPECT_EQ(m.text, c.text);
        break;
    }
    // The language changes words, never the kind of box.
    EXPECT_EQ(m.icon, c.icon);
    EXPECT_EQ(m.buttons, c.buttons);
    EXPECT_EQ(m.default_button, c.default_button);
  }
}

TEST_F(ShellTexts, CzechDipSwitchTextsKeepNameRateAndLineBreaksInOrder) {
  use_language("cs");
  // Index 6 gives 57600 in the two-rate text and index 9 gives 460800 in the four-rate text, as
  // the checks after the loop expect.
  const std::u16string two = dip_switch_two_rate_message(u"Pump-X1", 6).text;
  const std::u16string four = dip_switch_four_rate_message(u"Pump-X1", 9).text;
  for (const std::u16string& text : {two, four}) {
    SCOPED_TRACE(to_utf8(text));
    // The device name has to be filled in before the first line break, so a translation may move
    // words around but must keep the name in the first line.
    const std::size_t name = text.find(u"Pump-X1");
    ASSERT_NE(name, std::u16string::npos);
    const std::size_t first_break = text.find(u"\r\n");
    EXPECT_LT(name, first_break);
    // A '%' left in the text would mean a specifier that was not filled in.
    EXPECT_EQ(text.find(u"%"), std::u16string::npos);
  }
  // The rate is followed by a period and the first line break, as in the English "57600.\r\n".
  EXPECT_NE(two.find(u"57600.\r\n"), std::u16string::npos);
  EXPECT_NE(four.find(u"460800.\r\n"), std::u16string::npos);
  // The four-rate list must keep its last line, with the line break before it and the DIP states
  // as in English.
  EXPECT_NE(four.find(u"\r\n 460800 - DIP1=ON, DIP2=ON"), std::u16string::npos);
}

// ---------------------------------------------------------------------------
// Busy notes

struct busy_case {
  const char* name;
  std::u16string (*make)();
  const char16_t* english;
  const char16_t* czech;  // null: only checked to differ from English
};

// Each note is checked in English; in Czech it is checked exactly where a Czech text is given.
const busy_case busy_cases[] = {
    {"search", search_busy_text, u"Searching devices. Please, wait...",
     u"Hledám zařízení. Čekejte prosím..."},
    {"assign IP", assign_ip_busy_text, u"Assigning IP. Please, wait...", nullptr},
    {"serial settings", serial_busy_text, u"Configure serial settings. Please, wait...", nullptr},
    {"device info", info_busy_text, u"Configure device info. Please, wait...", nullptr},
    {"caption", busy_note_caption, u"Message", u"Zpráva"},
};

TEST_F(ShellTexts, BusyNotesInEnglishAndCzech) {
  use_language("en");
  // The "en" pass comes first in this one test, and use_language then switches the same process to
  // Czech.
  for (const busy_case& c : busy_cases) EXPECT_EQ(c.make(), c.english) << c.name;
  use_language("cs");
  for (const busy_case& c : busy_cases) {
    SCOPED_TRACE(c.name);
    const std::u16string text = c.make();
    if (c.czech) {
      EXPECT_EQ(text, c.czech);
    } else {
      EXPECT_FALSE(text.empty());
      EXPECT_NE(text, c.english);
    }
  }
}

// ---------------------------------------------------------------------------
// Result codes

// The codes and their English texts: common/result_code_texts.h.
const auto& code_cases = RESULT_CODE_TEXTS;

TEST_F(ShellTexts, ResultCodesWithoutCatalogue) {
  use_language("en");
  // In English, each code must give exactly its English text from RESULT_CODE_TEXTS, including an
  // empty text for codes that have none.
  for (const code_case& c : code_cases) EXPECT_EQ(error_text(c.code), c.english) << c.code;
}

TEST_F(ShellTexts, ResultCodesInCzech) {
  use_language("cs");
  EXPECT_EQ(error_text(1460), u"Vypršel časový limit.");
  EXPECT_EQ(error_text(2), u"Připojení se nezdařilo.");
  // Two codes share a Czech text exactly when they share the English one, so
  // no entry of the catalogue went to the wrong code.
  for (const code_case& a : code_cases) {
    SCOPED_TRACE(a.code);
    const std::u16string text = error_text(a.code);
    // A code with an empty English text must stay empty in Czech too; looked up through gettext,
    // the empty id would return the catalogue's header entry rather than nothing.
    if (*a.english == 0) {
      EXPECT_EQ(text, u"");
      continue;
    }
    EXPECT_FALSE(text.empty());
    EXPECT_NE(text, a.english);
    for (const code_case& b : code_cases) {
      if (*b.english == 0) continue;
      // Equal Czech texts must go with equal English texts, and the other way round; for example,
      // if codes 2 and 1006 both give "Připojení se nezdařilo.", their English texts must be the
      // same.
      EXPECT_EQ(text == error_text(b.code), std::u16string(a.english) == b.english) << b.code;
    }
  }
}

TEST_F(ShellTexts, FailureSentenceTakesTheCodeTextOfTheLanguage) {
  struct failure_case {
    const char* language;
    int code;
    const char16_t* expected;
  };
  // The code's text is joined to the sentence after one space; codes whose text is empty, here 0
  // and 1, leave the sentence as it is, with no trailing space.
  const failure_case cases[] = {
      {"en", 1460, u"Sentence. Timeout."},
      {"en", 110, u"Sentence. Connection failed."},
      {"en", 0, u"Sentence."},
      {"en", 1, u"Sentence."},
      {"cs", 1460, u"Sentence. Vypršel časový limit."},
      {"cs", 1006, u"Sentence. Připojení se nezdařilo."},
      {"cs", 0, u"Sentence."},
      {"de", 1460, u"Sentence. Zeitüberschreitung."},
      {"de", 2, u"Sentence. Verbindung fehlgeschlagen."},
      {"de", 1, u"Sentence."},
  };
  for (const failure_case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.language << " " << c.code);
    // The language is switched for each row, so rows of different languages can be mixed in any
    // order; the fixture restores the environment only once, at the end.
    use_language(c.language);
    EXPECT_EQ(failure_with_code(u"Sentence.", c.code), c.expected);
  }
}

// ---------------------------------------------------------------------------
// About box, web page address

TEST_F(ShellTexts, AboutBoxInEnglish) {
  use_language("en");
  const std::u16string text = about_text();
  // rfind with start 0 can only match at position 0, so this checks that the text starts with the
  // given prefix; the application name, its description, the version and the date stay as they
  // are.
  EXPECT_EQ(text.rfind(u"VOLMCfg\nVOLM device configuration application\n\n"
                       u"Version: 1.6 (Unicode)\nBuild date: Apr 12 2023\n\n",
                       0),
            0u);
  // Only the label is checked; the contact details after it are not compared.
  EXPECT_NE(text.find(u"\nContact: "), std::u16string::npos);
  const shell_message box = about_message();
  EXPECT_EQ(box.text, text);
  EXPECT_EQ(box.caption, u"About application");
  EXPECT_EQ(box.icon, box_icon::none);
  EXPECT_EQ(box.buttons, box_buttons::ok);
}

TEST_F(ShellTexts, AboutBoxTranslatesOnlyItsLabels) {
  use_language("cs");
  const std::u16string text = about_text();
  // In Czech only the labels "Verze:" and "Datum sestavení:" change; the name, the description,
  // the version and the build date are the same as in English.
  EXPECT_EQ(text.rfind(u"VOLMCfg\nVOLM device configuration application\n\n"
                       u"Verze: 1.6 (Unicode)\nDatum sestavení: Apr 12 2023\n\n",
                       0),
            0u);
  EXPECT_NE(text.find(u"\nKontakt: "), std::u16string::npos);
  // The English label must be gone, not just have a Czech one next to it.
  EXPECT_EQ(text.find(u"Contact:"), std::u16string::npos);
  EXPECT_EQ(about_message().caption, u"O aplikaci");
  EXPECT_EQ(about_message().icon, box_icon::none);
}

TEST_F(ShellTexts, WebPageAddressIsNeverTranslated) {
  use_language("cs");
  EXPECT_EQ(web_page_address(u"192.168.1.20"), u"http://192.168.1.20");
  EXPECT_EQ(web_page_address(u""), u"");
}

// ---------------------------------------------------------------------------
// Window texts: toolbar, context menu, list columns, pane and status bar

TEST_F(ShellTexts, ToolbarInEnglishAndCzech) {
  struct toolbar_case {
    const char* language;
    std::vector<std::u16string> texts;
  };
  // "Baudrate" stays the same in German; same_wording_allowed lists that case for the catalogue
  // check.
  const toolbar_case cases[] = {
      {"en", {u"Search", u"Assign IP", u"Baudrate", u"Open Web"}},
      {"cs", {u"Hledat", u"Přiřadit IP", u"Přenosová rychlost", u"Otevřít web"}},
      {"de", {u"Suchen", u"IP zuweisen", u"Baudrate", u"Web öffnen"}},
  };
  for (const toolbar_case& c : cases) {
    SCOPED_TRACE(c.language);
    use_language(c.language);
    std::vector<std::u16string> texts;
    for (const toolbar_button& b : toolbar_buttons()) texts.push_back(b.text);
    EXPECT_EQ(texts, c.texts);
  }
}

// The texts of a menu tree in order; "-" for a separator, ">" and "<" around
// a sub-menu's items.
std::vector<std::u16string> menu_texts(const std::vector<menu_entry>& entries) {
  // Flattens the menu tree depth-first; for example, an entry with two sub-items gives its text,
  // ">", the two texts and "<". A separator gives "-" and, having no items, adds nothing more.
  std::vector<std::u16string> texts;
  for (const menu_entry& e : entries) {
    texts.push_back(e.is_separator() ? u"-" : e.text);
    if (e.items.empty()) continue;
    texts.push_back(u">");
    // The recursion returns a new vector, so its strings can be moved out.
    for (std::u16string& t : menu_texts(e.items)) texts.push_back(std::move(t));
    texts.push_back(u"<");
  }
  return texts;
}

TEST_F(ShellTexts, MenusAreTranslated) {
  const std::vector<std::u16string> english_context = {
      u"Assign IP", u"-", u"Configure serial settings...", u"Configure special...", u">",
      u"Configure dev. info", u"Configure VQK6310", u"<", u"-", u"Open Web", u"Ping", u"-",
      u"Copy IP", u"Copy MAC", u"-", u"hide menu"};
  const std::vector<std::u16string> czech_context = {
      u"Přiřadit IP",           u"-",    u"Nastavit sériovou linku...",
      u"Zvláštní nastavení...", u">",    u"Nastavit údaje o zařízení",
      u"Nastavit VQK6310",      u"<",    u"-",
      u"Otevřít web",           u"Ping", u"-",
      u"Kopírovat IP",          u"Kopírovat MAC", u"-",
      u"skrýt nabídku"};
  use_language("en");
  EXPECT_EQ(menu_texts(context_menu()), english_context);
  // The main menu's English texts are only checked for their first title; they serve as the
  // reference for the positions compared in Czech.
  const std::vector<std::u16string> main_english = menu_texts(main_menu());
  EXPECT_EQ(main_english.front(), u"&File");
  use_language("cs");
  EXPECT_EQ(menu_texts(context_menu()), czech_context);
  const std::vector<std::u16string> main_czech = menu_texts(main_menu());
  EXPECT_EQ(main_czech.front(), u"&Soubor");
  // The same length, walked by the same rules, keeps the positions of the two lists matched up.
  ASSERT_EQ(main_czech.size(), main_english.size());
  for (std::size_t i = 0; i < main_czech.size(); ++i) {
    // Entries one character long are the "-", ">" and "<" markers, which never change; every
    // longer text must differ in Czech.
    if (main_english[i].size() > 1) {
      EXPECT_NE(main_czech[i], main_english[i]) << i;
    }
  }
}

// The key after '&' of each entry, folded; 0 for none.
char16_t mnemonic_of(const std::u16string& text) {
  // '&' as the last character, or no '&' at all, gives 0, which the test reports as a missing key.
  const std::size_t at = text.find(u'&');
  if (at == std::u16string::npos || at + 1 >= text.size()) return 0;
  const char16_t c = text[at + 1];
  // Only ASCII a to z are folded, by subtracting 32; for example 'f' (0x66) becomes 'F' (0x46).
  // Other characters, such as Czech letters with accents, are compared unchanged.
  return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
}

// In every language each entry of the main menu has a key of its own in
// its menu (and the menu titles among themselves), so Alt and a letter
// always reach exactly one command.
TEST_F(ShellTexts, MainMenuMnemonicsAreUniqueInEveryLanguage) {
  for (const char* language : {"en", "cs", "de"}) {
    SCOPED_TRACE(language);
    use_language(language);
    const std::vector<menu_entry> menu = main_menu();
    // The first group is the menu titles themselves; then each popup's direct items form a group.
    // Deeper sub-menus are not walked.
    std::vector<std::vector<menu_entry>> groups = {menu};
    for (const menu_entry& popup : menu) groups.push_back(popup.items);
    for (const std::vector<menu_entry>& group : groups) {
      std::set<char16_t> keys;
      for (const menu_entry& e : group) {
        if (e.is_separator()) continue;
        const char16_t key = mnemonic_of(e.text);
        EXPECT_NE(key, 0) << to_utf8(e.text);
        // set::insert reports false for a key already in the set, so a second entry with the same
        // key fails the test.
        EXPECT_TRUE(keys.insert(key).second) << "key used twice: " << to_utf8(e.text);
      }
    }
  }
}

TEST_F(ShellTexts, ColumnHeadersInEnglishAndCzech) {
  const char16_t* czech[] = {u"Zařízení", u"IP", u"MAC", u"ID", u"Poznámka"};
  // Ties the number of Czech headers to the number of columns, so adding a column without a Czech
  // header stops the build.
  static_assert(std::size(DEVICE_LIST_COLUMNS) == std::size(czech));
  use_language("en");
  for (const list_column& column : DEVICE_LIST_COLUMNS) {
    // With no catalogue, the wide lookup gives back the same text, so each English header shows
    // unchanged.
    EXPECT_EQ(tr_wide(column.header), column.header);
  }
  use_language("cs");
  for (std::size_t i = 0; i < std::size(czech); ++i) {
    const char16_t* header = tr_wide(DEVICE_LIST_COLUMNS[i].header);
    // A null result has to be caught before it is turned into a string.
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(std::u16string(header), czech[i]) << i;
  }
}

TEST_F(ShellTexts, ListAndPaneTextsInCzech) {
  use_language("cs");
  EXPECT_EQ(status_text(STATUS_ONLINE), u"Připojeno");
  EXPECT_EQ(status_text(STATUS_IN_USE), u"Obsazeno");
  EXPECT_EQ(status_text(STATUS_UNREACHABLE), u"Nedostupné!");
  EXPECT_EQ(status_text(7), u"???");
  // The count is inserted into the translated sentence; 3 gives "Nalezeno zařízení: 3.".
  EXPECT_EQ(found_text(3), u"Nalezeno zařízení: 3.");
  EXPECT_NE(no_device_advice_text(), std::u16string(u"No device found. Check network. Check "
                                                    u"firewall. Avoid to place device after a "
                                                    u"router. Maybe device is not ready yet."));
  EXPECT_FALSE(no_device_advice_text().empty());
}

// ---------------------------------------------------------------------------
// Completeness of the catalogues

// Every message id of a compiled catalogue (the .mo file the program
// reads), the header's empty id left out. Which ids the sources look up is
// checked against the catalogues by tests/po/catalogue_keys.sh; here each
// entry is checked for what a translation must keep.
std::set<std::string> catalogue_ids(const char* language) {
  // The path follows the catalogue layout under VOLM_LOCALE_DIR, with the domain name from
  // program_domain as the file name.
  const std::string path = std::string(VOLM_LOCALE_DIR) + "/" + language + "/LC_MESSAGES/volmcfg.mo";
  std::FILE* f = std::fopen(path.c_str(), "rb");
  std::set<std::string> ids;
  // A missing file gives an empty set; the completeness test then fails on its minimum count
  // rather than passing with nothing to check.
  if (!f) return ids;
  std::vector<unsigned char> bytes;
  for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(static_cast<unsigned char>(c));
  std::fclose(f);
  // Reads an unsigned 32-bit word in little-endian order; a word that would run past the end of
  // the file reads as 0, so a truncated file yields fewer ids instead of reading out of bounds.
  auto word = [&bytes](std::size_t at) -> std::uint32_t {
    if (at + 4 > bytes.size()) return 0;
    return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 |
           std::uint32_t{bytes[at + 2]} << 16 | std::uint32_t{bytes[at + 3]} << 24;
  };
  // In the GNU .mo format, offset 8 holds the number of strings and offset 12 the offset of the
  // table of original strings; each table entry is 8 bytes, a length followed by an offset.
  const std::uint32_t count = word(8);
  const std::uint32_t table = word(12);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t length = word(table + 8 * i);
    const std::uint32_t offset = word(table + 8 * i + 4);
    // The zero-length id is the header, and an entry that reaches past the end of the file is
    // skipped; the sum is done in size_t so it cannot wrap in 32 bits.
    if (length == 0 || std::size_t{offset} + length > bytes.size()) continue;
    ids.emplace(reinterpret_cast<const char*>(bytes.data() + offset), length);
  }
  return ids;
}

// Words that read the same in the language; they still need an entry, or
// the lookup would not even reach the catalogue.
bool same_wording_allowed(const char* language, const std::string& key) {
  // Keys are message ids as the catalogue stores them, so a change of wording in the sources, for
  // example of "MAC %s", needs a change here too.
  static const std::set<std::string> everywhere = {"IP",     "MAC",       "ID",    "DHCP", "Ping",
                                                   "MAC %s", "OK",        "SDATA:", "Firmware:"};
  static const std::set<std::string> german = {"Online", "Version:", "Baudrate", "&Ping",
                                               "Baudrate:"};
  static const std::set<std::string> czech = {"Model:"};
  // Each language accepts its own list plus the shared one; a language with no list accepts only
  // the shared words.
  if (std::strcmp(language, "cs") == 0 && czech.count(key)) return true;
  if (everywhere.count(key)) return true;
  return std::strcmp(language, "de") == 0 && german.count(key);
}

// The printf specifiers of a text, in order.
std::string specifiers_of(const std::string& text) {
  std::string found;
  // A '%' in the last position has nothing after it and is not counted. For example, "%lu of %s"
  // gives "%lu %s ", and "%%" is recorded as "%% ".
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '%') continue;
    std::size_t end = i + 1;
    while (end < text.size() && text[end] == 'l') ++end;
    if (end < text.size()) found += text.substr(i, end - i + 1) + " ";
    // Jumping to the conversion character keeps the second '%' of "%%" from starting a new
    // specifier.
    i = end;
  }
  return found;
}

TEST_F(ShellTexts, EveryCatalogueEntryIsTranslatedInBothLanguages) {
  // Sentinel compared by address: tr_text hands back this exact pointer only when the catalogue
  // has no entry, so no real translation can be mistaken for it.
  const char16_t* untranslated = u"\u0001 untranslated";
  for (const char* language : {"cs", "de"}) {
    use_language(language);
    // The union of both catalogues is used in each language, so an id present in only one of them
    // is reported as missing in the other.
    std::set<std::string> keys = catalogue_ids("cs");
    keys.merge(catalogue_ids("de"));
    // More than 70 ids guards against both files being missing or unreadable, which would leave
    // nothing to check.
    ASSERT_GT(keys.size(), 70u);
    for (const std::string& key_text : keys) {
      const char* key = key_text.c_str();
      SCOPED_TRACE(::testing::Message() << language << ": " << key);
      const char16_t* by_key = tr_text(key, untranslated);
      if (by_key == untranslated) {
        ADD_FAILURE() << "missing from the catalogue";
        continue;
      }
      const std::u16string wide_key = from_utf8(key);
      const char16_t* by_wide = tr_wide(wide_key.c_str());
      // The wide lookup of the same id must return the very same pointer as the narrow one.
      EXPECT_EQ(by_wide, by_key);
      const std::string translation = to_utf8(by_key);
      if (!same_wording_allowed(language, key)) {
        EXPECT_NE(translation, key);
      }
      // Specifiers must match in kind and order, because the arguments are supplied in the order
      // of the English text.
      EXPECT_EQ(specifiers_of(translation), specifiers_of(key));
      // Line breaks are part of the layout of the box.
      EXPECT_EQ(std::count(translation.begin(), translation.end(), '\n'),
                std::count(key, key + std::strlen(key), '\n'));
      EXPECT_EQ(std::count(translation.begin(), translation.end(), '\r'),
                std::count(key, key + std::strlen(key), '\r'));
    }
  }
}

// These texts are kept in English on purpose, so an entry for them in either catalogue would go
// unused and make the translated and untranslated cases look alike.
TEST_F(ShellTexts, TextsNeverLookedUpHaveNoEntry) {
  const char16_t* untranslated = u"\u0001 untranslated";
  for (const char* language : {"cs", "de"}) {
    use_language(language);
    for (const char* key : {"WinSock is not available!",
                            "Combination of 7 databits and no parity is not allowed!", "???"}) {
      SCOPED_TRACE(::testing::Message() << language << ": " << key);
      EXPECT_EQ(tr_text(key, untranslated), untranslated);
    }
  }
}

TEST_F(ShellTexts, PlainCLocaleShowsEnglishWhateverTheLanguageList) {
  // The locale this test program starts in, and that every test puts back.
  use_language("cs");
  ASSERT_EQ(no_device_found_message().caption, u"Zpráva");
  // Switching to plain "C" is enough: the LANGUAGE set by use_language is still set but has no
  // effect there, and TearDown puts back the saved locale.
  ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
  // Without this, gettext could keep returning the Czech caption it had cached before the switch.
  ++_nl_msg_cat_cntr;
  EXPECT_EQ(no_device_found_message().caption, u"Message");
  EXPECT_EQ(error_text(1460), u"Timeout.");
}

}  // namespace
}  // namespace volm
