#include "cli/terminal_escape.h"

#include <cstdint>
#include <cstdio>

namespace volm {
namespace {

void append_byte_escape(std::string& out, unsigned char byte) {
  char text[5];
  // The backslash, the x and two hex digits plus the terminator fill exactly five chars; for
  // example 0x1b gives "\x1b".
  std::snprintf(text, sizeof text, "\\x%02x", byte);
  out += text;
}

// Continuation bytes have the form 10xxxxxx, that is 0x80 to 0xBF.
bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the well-formed UTF-8 character at text[i] (shortest form, no
// surrogates, at most U+10FFFF) and its code point; 0 when there is none.
std::size_t utf8_character(std::string_view text, std::size_t i, std::uint32_t* code) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  std::uint32_t min = 0;
  // Lead bytes 0xC0 and 0xC1 are left out because they can only start overlong two-byte forms.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    min = 0x80;
    *code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    min = 0x800;
    *code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    min = 0x10000;
    *code = lead & 0x07u;
  } else {
    return 0;
  }
  // A character cut off by the end of the text is malformed, and this check also keeps the
  // continuation reads inside the view.
  if (i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if (!continuation(byte(k))) return 0;
    *code = (*code << 6) | (byte(k) & 0x3Fu);
  }
  // min rejects overlong forms: E0 80 80 decodes to 0, which is below 0x800. A lead of F4 followed
  // by 90 or more decodes above 0x10FFFF.
  if (*code < min || *code > 0x10FFFF || (*code >= 0xD800 && *code <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

std::string terminal_escape(std::string_view utf8, line_breaks breaks) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      const bool control = c < 0x20 || c == 0x7F;
      if (control && !(c == '\n' && breaks == line_breaks::kept)) {
        append_byte_escape(out, c);
      } else {
        out += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    std::uint32_t code = 0;
    const std::size_t length = utf8_character(utf8, i, &code);
    // Only the lead byte is escaped and the next byte is tried again, so a valid character after a
    // stray byte comes through intact.
    if (length == 0) {
      append_byte_escape(out, c);
      ++i;
    } else if (code <= 0x9F) {
      char text[8];
      std::snprintf(text, sizeof text, "\\u%04x", static_cast<unsigned>(code));
      out += text;
      i += length;
    } else {
      out.append(utf8.substr(i, length));
      i += length;
    }
  }
  return out;
}

}  // namespace volm
