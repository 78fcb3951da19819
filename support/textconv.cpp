// The conversion wrappers, shared by every system, and direct UTF-8/UTF-16
// copies. The conversion core (conv_fixed, conv_alloc) is the system's:
// iconv on POSIX, the code page functions on Windows.
#include "support/textconv.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace volm {
namespace {

// Lets a unique_ptr own a malloc'd buffer, so every early return in the copy functions frees it
// and only release() hands it to the caller, who frees it with free().
struct free_deleter {
  void operator()(void* p) const { std::free(p); }
};
using malloc_ptr = std::unique_ptr<void, free_deleter>;

}  // namespace

// Counts code units, not characters: a surrogate pair counts as 2.
std::size_t wide_length(const char16_t* text) {
  if (!text) return 0;
  std::size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

// ---------------------------------------------------------------------------
// Wrappers: measure the source with its terminator and name the encodings.

namespace {

// The sizes include the terminator so the core converts it too: "ab" gives 3 bytes, u"ab" gives 6.
std::size_t text_bytes(const char* text) { return std::strlen(text) + 1; }
std::size_t text_bytes(const char16_t* text) { return (wide_length(text) + 1) * sizeof(char16_t); }

// Turns a capacity in wide characters into bytes, 10 into 20, and saturates at SIZE_MAX rather
// than wrapping on overflow.
std::size_t wide_capacity_bytes(std::size_t chars) {
  return chars > SIZE_MAX / sizeof(char16_t) ? SIZE_MAX : chars * sizeof(char16_t);
}

template <typename Src>
int fixed(text_encoding from, text_encoding to, const Src* src, void* out, std::size_t out_bytes) {
  // Checked before measuring, since strlen and wide_length cannot measure a null text as a real
  // one.
  if (!src) return 0;
  return conv_fixed(encoding_names[from], encoding_names[to], src, text_bytes(src), out, out_bytes);
}

// *result is written only for a positive count, so on failure the caller's pointer keeps its old
// value.
template <typename Src, typename Out>
int allocated(text_encoding from, text_encoding to, const Src* src, Out** result) {
  if (!src || !result) return 0;
  void* buffer = nullptr;
  int n = conv_alloc(encoding_names[from], encoding_names[to], src, text_bytes(src), &buffer);
  if (n > 0) *result = static_cast<Out*>(buffer);
  return n;
}

}  // namespace

int utf8_to_wide(const char* src, char16_t* out, std::size_t capacity_chars) {
  return fixed(ENC_UTF8, ENC_WCHAR_T, src, out, wide_capacity_bytes(capacity_chars));
}
int wide_to_utf8(const char16_t* src, char* out, std::size_t capacity_bytes) {
  return fixed(ENC_WCHAR_T, ENC_UTF8, src, out, capacity_bytes);
}
int utf8_to_cp1250(const char* src, char* out, std::size_t capacity_bytes) {
  return fixed(ENC_UTF8, ENC_CP1250, src, out, capacity_bytes);
}
int cp1250_to_utf8(const char* src, char* out, std::size_t capacity_bytes) {
  return fixed(ENC_CP1250, ENC_UTF8, src, out, capacity_bytes);
}
int wide_to_cp1250(const char16_t* src, char* out, std::size_t capacity_bytes) {
  return fixed(ENC_WCHAR_T, ENC_CP1250, src, out, capacity_bytes);
}
int cp1250_to_wide(const char* src, char16_t* out, std::size_t capacity_chars) {
  return fixed(ENC_CP1250, ENC_WCHAR_T, src, out, wide_capacity_bytes(capacity_chars));
}

int utf8_to_wide_alloc(const char* src, char16_t** result) {
  return allocated(ENC_UTF8, ENC_WCHAR_T, src, result);
}
int wide_to_utf8_alloc(const char16_t* src, char** result) {
  return allocated(ENC_WCHAR_T, ENC_UTF8, src, result);
}
int utf8_to_cp1250_alloc(const char* src, char** result) {
  return allocated(ENC_UTF8, ENC_CP1250, src, result);
}
int cp1250_to_utf8_alloc(const char* src, char** result) {
  return allocated(ENC_CP1250, ENC_UTF8, src, result);
}
int wide_to_cp1250_alloc(const char16_t* src, char** result) {
  return allocated(ENC_WCHAR_T, ENC_CP1250, src, result);
}
int cp1250_to_wide_alloc(const char* src, char16_t** result) {
  return allocated(ENC_CP1250, ENC_WCHAR_T, src, result);
}

// ---------------------------------------------------------------------------
// Direct UTF-8 <-> UTF-16 copies. Anything malformed becomes U+FFFD so that a
// text always comes through, the way the desktop's own conversions behave.

namespace {

constexpr char32_t replacement = 0xFFFD;

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Decodes one character of NUL-terminated UTF-8; returns the bytes it took.
// Never reads past a NUL, since a NUL is no continuation byte.
std::size_t decode_utf8(const unsigned char* s, char32_t& cp) {
  unsigned char lead = s[0];
  // 0x80 to 0xC1 are continuation bytes or leads that could only start overlong forms, and 0xF5
  // and above would go past U+10FFFF; both get length 0.
  std::size_t length = lead < 0x80                    ? 1
                       : lead >= 0xC2 && lead <= 0xDF ? 2
                       : lead >= 0xE0 && lead <= 0xEF ? 3
                       : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                      : 0;
  // One invalid lead byte is consumed and gives one U+FFFD.
  if (length == 0) {
    cp = replacement;
    return 1;
  }
  // Keeps only the lead's payload bits: 0xC3 & 0x1F = 0x03.
  static constexpr unsigned char lead_mask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t value = lead & lead_mask[length];
  for (std::size_t i = 1; i < length; ++i) {
    // The byte that is not a continuation is left unread here, so it starts the next decode:
    // "\xC3A" gives U+FFFD and then 'A'.
    if (!is_continuation(s[i])) {
      cp = replacement;
      return i;
    }
    // C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
    value = (value << 6) | (s[i] & 0x3Fu);
  }
  static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  // Rejects overlong forms (E0 80 80 decodes to 0, under 0x800), values past U+10FFFF and
  // surrogates (ED A0 80 is 0xD800).
  bool valid = value >= smallest[length] && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF);
  cp = valid ? value : replacement;
  // A rejected sequence consumes only its lead, so each of its continuation bytes then fails as a
  // lead: E0 80 80 gives three U+FFFD.
  return valid ? length : 1;
}

// Decodes one character of NUL-terminated UTF-16; returns the units it took.
std::size_t decode_utf16(const char16_t* s, char32_t& cp) {
  char32_t first = s[0];
  // s[1] is read only after a high surrogate; a terminator there fails the low range, so the walk
  // stops at the NUL. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
  if (first >= 0xD800 && first <= 0xDBFF && s[1] >= 0xDC00 && s[1] <= 0xDFFF) {
    cp = 0x10000 + ((first - 0xD800) << 10) + (static_cast<char32_t>(s[1]) - 0xDC00);
    return 2;
  }
  // A lone surrogate takes one unit and becomes U+FFFD.
  cp = first >= 0xD800 && first <= 0xDFFF ? replacement : first;
  return 1;
}

std::size_t utf8_length(char32_t cp) {
  return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
}

char* encode_utf8(char32_t cp, char* out) {
  std::size_t length = utf8_length(cp);
  static constexpr unsigned char lead_bits[] = {0, 0x00, 0xC0, 0xE0, 0xF0};
  // Fills continuation bytes from the back, six bits each, and the lead takes what is left: 0xE9
  // gives A9, then C3.
  for (std::size_t i = length - 1; i > 0; --i) {
    out[i] = static_cast<char>(0x80 | (cp & 0x3F));
    cp >>= 6;
  }
  out[0] = static_cast<char>(lead_bits[length] | cp);
  return out + length;
}

char16_t* encode_utf16(char32_t cp, char16_t* out) {
  if (cp < 0x10000) {
    *out = static_cast<char16_t>(cp);
    return out + 1;
  }
  // U+1F600 less 0x10000 is 0xF600, giving 0xD83D and 0xDE00.
  cp -= 0x10000;
  out[0] = static_cast<char16_t>(0xD800 + (cp >> 10));
  out[1] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  return out + 2;
}

}  // namespace

int utf8_dup_from_wide(const char16_t* src, char** result) {
  if (!src || !result) return 0;
  // Starts at 1 for the terminator; the first pass only measures, so the buffer is allocated at
  // its exact size.
  std::size_t bytes = 1;
  char32_t cp = 0;
  for (const char16_t* s = src; *s != 0;) {
    s += decode_utf16(s, cp);
    bytes += utf8_length(cp);
  }
  // The count is returned as an int, so a larger text is refused.
  if (bytes > INT_MAX) return 0;
  malloc_ptr buffer(std::malloc(bytes));
  if (!buffer) return 0;
  char* out = static_cast<char*>(buffer.get());
  // The second pass decodes the same units the same way, so it writes exactly the measured bytes.
  for (const char16_t* s = src; *s != 0;) {
    s += decode_utf16(s, cp);
    out = encode_utf8(cp, out);
  }
  *out = 0;
  *result = static_cast<char*>(buffer.release());
  return static_cast<int>(bytes);
}

int wide_dup_from_utf8(const char* src, char16_t** result) {
  if (!src || !result) return 0;
  const auto* text = reinterpret_cast<const unsigned char*>(src);
  std::size_t units = 1;
  char32_t cp = 0;
  for (const unsigned char* s = text; *s != 0;) {
    s += decode_utf8(s, cp);
    // Code points from U+10000 take a surrogate pair; U+FFFD takes one unit.
    units += cp < 0x10000 ? 1 : 2;
  }
  // Same int limit as the byte count of the other direction.
  if (units > INT_MAX) return 0;
  malloc_ptr buffer(std::malloc(units * sizeof(char16_t)));
  if (!buffer) return 0;
  char16_t* out = static_cast<char16_t*>(buffer.get());
  for (const unsigned char* s = text; *s != 0;) {
    s += decode_utf8(s, cp);
    out = encode_utf16(cp, out);
  }
  *out = 0;
  *result = static_cast<char16_t*>(buffer.release());
  return static_cast<int>(units);
}

}  // namespace volm
