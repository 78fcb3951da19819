/*
 * format_wide walks the format one character at a time, copying plain characters, folding "%%" to
 * "%" and putting the next argument, in order, in place of each known specifier. to_utf8 and
 * from_utf8 wrap the allocating converters, free their buffers and return empty text on failure.
 */
#include "app/wide_format.h"

#include <cstdlib>

#include "support/textconv.h"

namespace volm {

std::u16string format_arg::number(long long n) {
  // to_string gives only ASCII digits and '-', so widening each char is enough; -42 becomes
  // u"-42".
  std::string digits = std::to_string(n);
  return std::u16string(digits.begin(), digits.end());
}

namespace {

// Length of the specifier at p (after the '%'), 0 when it is none we know.
std::size_t specifier_length(const char16_t* p) {
  if (*p == u's' || *p == u'd' || *p == u'u') return 1;
  if (*p == u'l' && (p[1] == u'd' || p[1] == u'u')) return 2;
  return 0;
}

}  // namespace

std::u16string format_wide(const char16_t* format, const std::vector<format_arg>& args) {
  std::u16string out;
  std::size_t next = 0;
  // A null format gives an empty result.
  for (const char16_t* p = format; p && *p; ++p) {
    if (*p != u'%') {
      out += *p;
      continue;
    }
    if (p[1] == u'%') {
      out += u'%';
      ++p;
      continue;
    }
    std::size_t len = specifier_length(p + 1);
    // An unknown specifier keeps its '%'; the characters after it are copied on later rounds, so
    // "%x" stays "%x".
    if (len == 0) {
      out += *p;
      continue;
    }
    // A specifier past the last argument adds nothing: "%s=%d" with one argument "a" gives "a=".
    if (next < args.size()) out += args[next++].text;
    p += len;
  }
  return out;
}

std::string to_utf8(const std::u16string& text) {
  char* utf8 = nullptr;
  // A zero or negative count, or no buffer, gives empty text.
  if (wide_to_utf8_alloc(text.c_str(), &utf8) <= 0 || !utf8) return std::string();
  std::string out(utf8);
  std::free(utf8);
  return out;
}

std::u16string from_utf8(const std::string& text) {
  char16_t* wide = nullptr;
  if (utf8_to_wide_alloc(text.c_str(), &wide) <= 0 || !wide) return std::u16string();
  std::u16string out(wide);
  std::free(wide);
  return out;
}

}  // namespace volm
