// Renderings of byte strings for the communication log, hexadecimal parsing
// of device replies, multi-string navigation, the device-name wildcard filter
// and the backward byte search used to find reply terminators.
#include "support/useful.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/result_codes.h"

namespace volm {

namespace {

constexpr char upper_hex_digits[] = "0123456789ABCDEF";

// -1 (or any negative length) means "the input is a NUL-terminated text".
std::size_t input_length(const void* bytes, std::ptrdiff_t length) {
  if (length < 0) return std::strlen(static_cast<const char*>(bytes));
  return static_cast<std::size_t>(length);
}

char hex_digit(unsigned nibble) { return upper_hex_digits[nibble & 0xFu]; }

// The letter that follows the backslash for the bytes with a short escape,
// or 0 when the byte has none.
char short_escape(unsigned char byte) {
  switch (byte) {
    case 7:
      return 'a';
    case 8:
      return 'b';
    case 9:
      return 't';
    case 10:
      return 'n';
    case 11:
      return 'v';
    case 12:
      return 'f';
    case 13:
      return 'r';
    case '"':
      return '"';
    case '\'':
      return '\'';
    case '\\':
      return '\\';
    default:
      return 0;
  }
}

std::size_t escaped_width(unsigned char byte) {
  if (short_escape(byte) != 0) return 2;
  if (byte < 32) return 4;
  return 1;
}

char* write_escaped(char* out, unsigned char byte) {
  if (char letter = short_escape(byte); letter != 0) {
    *out++ = '\\';
    *out++ = letter;
  } else if (byte < 32) {
    *out++ = '\\';
    *out++ = 'x';
    *out++ = hex_digit(byte >> 4u);
    *out++ = hex_digit(byte);
  } else {
    *out++ = static_cast<char>(byte);
  }
  return out;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::size_t text_length(const char16_t* text) {
  std::size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

bool has_wildcard(const char16_t* pattern) {
  for (; *pattern != 0; ++pattern) {
    if (*pattern == u'*' || *pattern == u'?') return true;
  }
  return false;
}

bool is_wildcard(char16_t c) { return c == u'*' || c == u'?'; }

bool same_units(const char16_t* a, const char16_t* b, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

bool equal_texts(const char16_t* a, const char16_t* b) {
  for (; *a != 0 && *a == *b; ++a, ++b) {
  }
  return *a == *b;
}

// One walk of the wildcard matcher: the text, how far it has been consumed
// and whether the next literal segment may float (it followed a "*").
struct match_walk {
  const char16_t* text;
  std::size_t length;
  std::size_t place;
  bool floating;
};

// Places one literal segment. A floating segment takes its first occurrence
// from the current place on; the last segment of a pattern that does not end
// in "*" is tied to the end of the text; any other segment must stand right
// here. Nothing found earlier is ever reconsidered.
bool place_segment(match_walk& walk, const char16_t* segment, std::size_t size, bool is_last) {
  const std::size_t left = walk.length - walk.place;
  if (size > left) return false;
  if (is_last && walk.floating) {
    const std::size_t at = walk.length - size;
    if (!same_units(walk.text + at, segment, size)) return false;
    walk.place = walk.length;
    return true;
  }
  if (!walk.floating) {
    if (!same_units(walk.text + walk.place, segment, size)) return false;
    walk.place += size;
    return true;
  }
  for (std::size_t at = walk.place; at + size <= walk.length; ++at) {
    if (same_units(walk.text + at, segment, size)) {
      walk.place = at + size;
      return true;
    }
  }
  return false;
}

int match_segments(const char16_t* pattern, const char16_t* text) {
  match_walk walk{text, text_length(text), 0, false};
  const char16_t* p = pattern;
  bool ends_in_star = false;
  while (*p != 0) {
    ends_in_star = false;
    if (*p == u'*') {
      walk.floating = true;
      ends_in_star = true;
      ++p;
    } else if (*p == u'?') {
      if (walk.place == walk.length) return 0;
      ++walk.place;
      walk.floating = false;
      ++p;
    } else {
      const char16_t* segment = p;
      while (*p != 0 && !is_wildcard(*p)) ++p;
      const auto size = static_cast<std::size_t>(p - segment);
      if (!place_segment(walk, segment, size, *p == 0)) return 0;
      walk.floating = false;
    }
  }
  return (ends_in_star || walk.place == walk.length) ? 1 : 0;
}

}  // namespace

int hex_encode_alloc(const void* bytes, std::ptrdiff_t length, char** result) {
  if (result != nullptr) *result = nullptr;
  if (bytes == nullptr || result == nullptr) return RC_INVALID_HANDLE;
  const std::size_t count = input_length(bytes, length);
  if (count > (SIZE_MAX - 1) / 2) return RC_OUTOFMEMORY;
  auto* out = static_cast<char*>(std::malloc(2 * count + 1));
  if (out == nullptr) return RC_OUTOFMEMORY;
  const auto* in = static_cast<const unsigned char*>(bytes);
  for (std::size_t i = 0; i < count; ++i) {
    out[2 * i] = hex_digit(in[i] >> 4u);
    out[2 * i + 1] = hex_digit(in[i]);
  }
  out[2 * count] = '\0';
  *result = out;
  return RC_SUCCESS;
}

int escape_alloc(const void* bytes, std::ptrdiff_t length, char** result) {
  if (result != nullptr) *result = nullptr;
  if (bytes == nullptr || result == nullptr) return RC_INVALID_HANDLE;
  const std::size_t count = input_length(bytes, length);
  const auto* in = static_cast<const unsigned char*>(bytes);
  // Sized exactly before writing, so the buffer is never grown or overrun.
  std::size_t size = 1;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t width = escaped_width(in[i]);
    if (size > SIZE_MAX - width) return RC_OUTOFMEMORY;
    size += width;
  }
  auto* out = static_cast<char*>(std::malloc(size));
  if (out == nullptr) return RC_OUTOFMEMORY;
  char* end = out;
  for (std::size_t i = 0; i < count; ++i) end = write_escaped(end, in[i]);
  *end = '\0';
  *result = out;
  return RC_SUCCESS;
}

unsigned hex_to_uint(const char* text) {
  // The first character that is neither a space nor a digit ends the walk,
  // and the terminator is such a character, so no length is needed.
  return hex_to_uint_n(text, SIZE_MAX);
}

unsigned hex_to_uint_n(const char* text, std::size_t length) {
  if (text == nullptr) return 0;
  std::size_t i = 0;
  while (i < length && text[i] == ' ') ++i;
  std::uint32_t value = 0;
  for (; i < length; ++i) {
    const int digit = hex_value(text[i]);
    if (digit < 0) break;
    value = (value << 4u) | static_cast<std::uint32_t>(digit);
  }
  return value;
}

const char16_t* multistring_at(const char16_t* list, unsigned n) {
  if (list == nullptr) return nullptr;
  const char16_t* p = list;
  for (unsigned i = 0; i < n && *p != 0; ++i) p += text_length(p) + 1;
  return p;
}

int wildcard_match(const char16_t* pattern, const char16_t* text) {
  if (pattern == nullptr || text == nullptr) return 0;
  if (!has_wildcard(pattern)) return equal_texts(pattern, text) ? 1 : 0;
  return match_segments(pattern, text);
}

const unsigned char* find_last_byte(const void* buffer, int byte, std::size_t length) {
  if (buffer == nullptr) return nullptr;
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  const auto wanted = static_cast<unsigned char>(byte);
  for (std::size_t i = length; i > 0; --i) {
    if (bytes[i - 1] == wanted) return bytes + i - 1;
  }
  return nullptr;
}

}  // namespace volm
