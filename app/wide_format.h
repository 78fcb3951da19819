// printf-style formatting into wide text for the few patterns the shell
// uses ("%s", "%d", "%u", "%ld"); the format itself may come translated.
#pragma once

#include <string>
#include <vector>

namespace volm {

// One argument: a text or a number.
struct format_arg {
  format_arg(const char16_t* t) : text(t ? t : u"") {}
  format_arg(std::u16string t) : text(std::move(t)) {}
  format_arg(long long n) : text(number(n)) {}
  format_arg(int n) : text(number(n)) {}
  format_arg(unsigned n) : text(number(n)) {}
  format_arg(long n) : text(number(n)) {}
  std::u16string text;

 private:
  static std::u16string number(long long n);
};

// Replaces each "%s", "%d", "%u", "%ld" or "%lu" with the next argument and
// "%%" with "%"; a specifier without an argument is left out.
std::u16string format_wide(const char16_t* format, const std::vector<format_arg>& args);

// UTF-16 to UTF-8 and back for output and input of the command line.
std::string to_utf8(const std::u16string& text);
std::u16string from_utf8(const std::string& text);

}  // namespace volm
