// What reaches a terminal from a unit: its control characters as escapes,
// everything printable as it was.
#include "cli/terminal_escape.h"

#include <gtest/gtest.h>

#include <string>

namespace volm {
namespace {

// One row of the table: the raw text, the line-break mode, and the exact text expected on the
// terminal; the name only labels failures.
struct escape_case {
  const char* name;
  std::string text;
  // Decides whether a line feed passes through (kept) or becomes \x0a (escaped); a carriage return
  // is escaped in both modes.
  line_breaks breaks;
  std::string shown;
};

TEST(TerminalEscape, ControlsAreShownAsEscapes) {
  const escape_case cases[] = {
      {"plain text", "SN000001 KVELO5-GW", line_breaks::escaped, "SN000001 KVELO5-GW"},
      {"clear screen, home, hidden", "\x1b[2J\x1b[HSN\x1b[8mhidden", line_breaks::escaped,
       "\\x1b[2J\\x1b[HSN\\x1b[8mhidden"},
      {"window title", "\x1b]0;owned\x07", line_breaks::escaped, "\\x1b]0;owned\\x07"},
      {"line feed in a field", "a\nb", line_breaks::escaped, "a\\x0ab"},
      {"line feed in a message", "a\nb", line_breaks::kept, "a\nb"},
      {"carriage return even in a message", "a\rb", line_breaks::kept, "a\\x0db"},
      {"tab, backspace, DEL", "a\tb\bc\x7f", line_breaks::escaped, "a\\x09b\\x08c\\x7f"},
      {"NUL inside", std::string("a\0b", 3), line_breaks::escaped, "a\\x00b"},
      {"C1 CSI as a character",
       "a\xc2\x9b"
       "2Jb",
       line_breaks::escaped, "a\\u009b2Jb"},
      {"C1 range ends at U+009F", "\xc2\x9f\xc2\xa0", line_breaks::escaped, "\\u009f\xc2\xa0"},
      {"stray 8-bit CSI byte",
       "a\x9b"
       "2J",
       line_breaks::escaped, "a\\x9b2J"},
      {"letters beyond ASCII kept", "\xc4\x9b\xc5\xa1 \xe2\x82\xac \xf0\x9f\x98\x80",
       line_breaks::escaped, "\xc4\x9b\xc5\xa1 \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"cut character", "ab\xe2\x82", line_breaks::escaped, "ab\\xe2\\x82"},
      {"overlong slash", "\xc0\xaf", line_breaks::escaped, "\\xc0\\xaf"},
      {"surrogate half", "\xed\xa0\x80", line_breaks::escaped, "\\xed\\xa0\\x80"},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", line_breaks::escaped, "\\xf4\\x90\\x80\\x80"},
      {"empty", "", line_breaks::escaped, ""},
  };
  for (const escape_case& c : cases) {
    // Names the row in any failure, so one mismatch does not hide which case it was and the loop
    // still checks the rest.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(terminal_escape(c.text, c.breaks), c.shown);
  }
}

}  // namespace
}  // namespace volm
