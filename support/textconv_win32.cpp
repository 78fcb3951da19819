// The conversion core on the Windows code page functions.
//
// A conversion runs one character at a time: the source character is decoded
// to a code point, then encoded for the target. This gives the very rules of
// the iconv core on POSIX: illegal input is dropped one source code unit at a
// time, a character the target lacks is dropped whole, and a cut output ends
// after the last character that fitted.
//
// UTF-8 and UTF-16LE are decoded and encoded here, strictly (no overlong
// forms, no surrogates in UTF-8, no lone surrogates). Code pages go through
// MultiByteToWideChar and WideCharToMultiByte: with MB_ERR_INVALID_CHARS a
// byte sequence that is no character fails, and a character counts as
// expressible only when it converts back unchanged (best-fit replacements such
// as U+2103 to "C" do not). The Windows-125x code pages hand out their
// undefined bytes (0x81 in 1250, ...) as the C1 control of the same number;
// iconv knows them as illegal, and so do we.
#include <windows.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/textconv.h"

namespace volm {
namespace {

constexpr std::size_t initial_alloc_bytes = 100;
constexpr int longest_code_page_char = 4;  // GB18030
constexpr UINT GB18030_CODE_PAGE = 54936;
constexpr char32_t no_char = 0xFFFFFFFF;

enum class codec_kind { utf8, utf16le, code_page };

struct codec {
  codec_kind kind = codec_kind::utf8;
  UINT code_page = 0;
  std::size_t unit = 1;             // bytes of one code unit
  bool c1_is_undefined = false;     // a Windows-125x code page
};

bool same_name(const char* a, const char* b) { return _stricmp(a, b) == 0; }

// "CP1250", "WINDOWS-1250", "GB18030", "ISO-8859-2", ... The number is 0 when
// the name is none of these.
UINT code_page_named(const char* name) {
  auto number_after = [&](const char* prefix) -> UINT {
    const std::size_t n = std::strlen(prefix);
    if (_strnicmp(name, prefix, n) != 0 || name[n] == '\0') return 0;
    char* end = nullptr;
    const unsigned long value = std::strtoul(name + n, &end, 10);
    return *end == '\0' && value > 0 && value < 65536 ? static_cast<UINT>(value) : 0;
  };
  if (same_name(name, "GB18030")) return GB18030_CODE_PAGE;
  if (UINT cp = number_after("CP")) return cp;
  if (UINT cp = number_after("WINDOWS-")) return cp;
  if (UINT part = number_after("ISO-8859-")) return part <= 16 ? 28590 + part : 0;
  return 0;
}

bool codec_of(const char* name, codec* out) {
  if (same_name(name, "UTF-8") || same_name(name, "UTF8")) {
    *out = codec{codec_kind::utf8, CP_UTF8, 1, false};
    return true;
  }
  if (same_name(name, "UTF-16LE") || same_name(name, "UCS-2LE")) {
    *out = codec{codec_kind::utf16le, 0, 2, false};
    return true;
  }
  const UINT cp = code_page_named(name);
  if (cp == 0 || cp == CP_UTF8 || IsValidCodePage(cp) == 0) return false;
  *out = codec{codec_kind::code_page, cp, 1, cp >= 1250 && cp <= 1258};
  return true;
}

// --- Decoding: one character at the input, or no_char when it is illegal ----

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

char32_t decode_utf8(const unsigned char* s, std::size_t left, std::size_t* used) {
  const unsigned char lead = s[0];
  const std::size_t length = lead < 0x80                    ? 1
                             : lead >= 0xC2 && lead <= 0xDF ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 0;
  if (length == 0 || length > left) return no_char;
  static constexpr unsigned char lead_mask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t value = lead & lead_mask[length];
  for (std::size_t i = 1; i < length; ++i) {
    if (!is_continuation(s[i])) return no_char;
    value = (value << 6) | (s[i] & 0x3Fu);
  }
  static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return no_char;
  }
  *used = length;
  return value;
}

char16_t unit_at(const unsigned char* s) { return static_cast<char16_t>(s[0] | s[1] << 8); }

char32_t decode_utf16le(const unsigned char* s, std::size_t left, std::size_t* used) {
  if (left < 2) return no_char;
  const char32_t first = unit_at(s);
  if (first >= 0xDC00 && first <= 0xDFFF) return no_char;
  if (first < 0xD800 || first > 0xDBFF) {
    *used = 2;
    return first;
  }
  if (left < 4) return no_char;
  const char32_t second = unit_at(s + 2);
  if (second < 0xDC00 || second > 0xDFFF) return no_char;
  *used = 4;
  return 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00);
}

char32_t code_point_of(const wchar_t* w, int n) {
  if (n == 1) return static_cast<char16_t>(w[0]);
  if (n == 2 && w[0] >= 0xD800 && w[0] <= 0xDBFF && w[1] >= 0xDC00 && w[1] <= 0xDFFF) {
    return 0x10000 + ((static_cast<char32_t>(w[0]) - 0xD800) << 10) +
           (static_cast<char32_t>(w[1]) - 0xDC00);
  }
  return no_char;
}

// The shortest byte sequence at the input that is one whole character.
char32_t decode_code_page(const codec& c, const unsigned char* s, std::size_t left,
                          std::size_t* used) {
  const int most = left < longest_code_page_char ? static_cast<int>(left) : longest_code_page_char;
  for (int length = 1; length <= most; ++length) {
    wchar_t w[4] = {};
    const int n = MultiByteToWideChar(c.code_page, MB_ERR_INVALID_CHARS,
                                      reinterpret_cast<const char*>(s), length, w, 4);
    if (n <= 0) continue;
    const char32_t cp = code_point_of(w, n);
    if (cp == no_char) return no_char;
    if (c.c1_is_undefined && length == 1 && cp >= 0x80 && cp <= 0x9F) return no_char;
    *used = static_cast<std::size_t>(length);
    return cp;
  }
  return no_char;
}

char32_t decode(const codec& c, const unsigned char* s, std::size_t left, std::size_t* used) {
  switch (c.kind) {
    case codec_kind::utf8:
      return decode_utf8(s, left, used);
    case codec_kind::utf16le:
      return decode_utf16le(s, left, used);
    case codec_kind::code_page:
      return decode_code_page(c, s, left, used);
  }
  return no_char;
}

// --- Encoding: the bytes of one character, none when the target lacks it ---

struct encoded {
  unsigned char bytes[8] = {};
  std::size_t size = 0;
};

int wide_units(char32_t cp, wchar_t* w) {
  if (cp < 0x10000) {
    w[0] = static_cast<wchar_t>(cp);
    return 1;
  }
  cp -= 0x10000;
  w[0] = static_cast<wchar_t>(0xD800 + (cp >> 10));
  w[1] = static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
  return 2;
}

void encode_utf8(char32_t cp, encoded* e) {
  e->size = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
  static constexpr unsigned char lead_bits[] = {0, 0x00, 0xC0, 0xE0, 0xF0};
  for (std::size_t i = e->size - 1; i > 0; --i) {
    e->bytes[i] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    cp >>= 6;
  }
  e->bytes[0] = static_cast<unsigned char>(lead_bits[e->size] | cp);
}

void encode_utf16le(char32_t cp, encoded* e) {
  wchar_t w[2] = {};
  const int n = wide_units(cp, w);
  for (int i = 0; i < n; ++i) {
    e->bytes[2 * i] = static_cast<unsigned char>(w[i] & 0xFF);
    e->bytes[2 * i + 1] = static_cast<unsigned char>(w[i] >> 8);
  }
  e->size = static_cast<std::size_t>(n) * 2;
}

void encode_code_page(const codec& c, char32_t cp, encoded* e) {
  e->size = 0;
  if (c.c1_is_undefined && cp >= 0x80 && cp <= 0x9F) return;
  wchar_t w[2] = {};
  const int n = wide_units(cp, w);
  char bytes[sizeof e->bytes] = {};
  const int size =
      WideCharToMultiByte(c.code_page, 0, w, n, bytes, sizeof bytes, nullptr, nullptr);
  if (size <= 0) return;
  wchar_t back[4] = {};
  const int back_n = MultiByteToWideChar(c.code_page, MB_ERR_INVALID_CHARS, bytes, size, back, 4);
  if (back_n != n || std::memcmp(back, w, sizeof(wchar_t) * static_cast<std::size_t>(n)) != 0) {
    return;  // replaced by a default or best-fit character
  }
  std::memcpy(e->bytes, bytes, static_cast<std::size_t>(size));
  e->size = static_cast<std::size_t>(size);
}

void encode(const codec& c, char32_t cp, encoded* e) {
  switch (c.kind) {
    case codec_kind::utf8:
      encode_utf8(cp, e);
      return;
    case codec_kind::utf16le:
      encode_utf16le(cp, e);
      return;
    case codec_kind::code_page:
      encode_code_page(c, cp, e);
      return;
  }
}

// --- The run -------------------------------------------------------------------

// Calls put(bytes, size) for each converted character until the input is
// used up or put refuses (the output is full). True when the input was used
// up.
template <typename Put>
bool convert(const codec& from, const codec& to, const void* input, std::size_t input_bytes,
             Put put) {
  const auto* in = static_cast<const unsigned char*>(input);
  std::size_t left = input_bytes;
  while (left > 0) {
    std::size_t used = 0;
    const char32_t cp = decode(from, in, left, &used);
    if (cp == no_char) {
      used = from.unit < left ? from.unit : left;
    } else {
      encoded e;
      encode(to, cp, &e);
      if (e.size > 0 && !put(e.bytes, e.size)) return false;
    }
    in += used;
    left -= used;
  }
  return true;
}

int clamp_to_int(std::size_t n) { return n > INT_MAX ? INT_MAX : static_cast<int>(n); }

// A cut text ends at the last character boundary that leaves room for the
// terminator; the terminator goes there and the rest of the buffer is
// cleared, so no byte of its old content can be read as part of the text.
// Returns the bytes used, terminator included, or 0 when the buffer cannot
// even hold a terminator.
std::size_t terminate_cut(unsigned char* output, std::size_t output_bytes, std::size_t boundary,
                          std::size_t unit) {
  if (output_bytes < unit) {
    std::memset(output, 0, output_bytes);
    return 0;
  }
  std::memset(output + boundary, 0, output_bytes - boundary);
  return boundary + unit;
}

bool codecs_of(const char* from, const char* to, codec* source, codec* target) {
  return codec_of(from, source) && codec_of(to, target);
}

}  // namespace

int conv_fixed(const char* from, const char* to, const void* input, std::size_t input_bytes,
               void* output, std::size_t output_bytes) {
  if (!from || !to || !input || input_bytes == 0 || !output || output_bytes == 0) return 0;
  codec source;
  codec target;
  if (!codecs_of(from, to, &source, &target)) return 0;
  auto* out = static_cast<unsigned char*>(output);
  std::size_t written = 0;
  std::size_t boundary = 0;  // the last end of a character with room for a terminator
  const bool complete =
      convert(source, target, input, input_bytes, [&](const unsigned char* bytes, std::size_t n) {
        if (n > output_bytes - written) return false;
        std::memcpy(out + written, bytes, n);
        written += n;
        if (written + target.unit <= output_bytes) boundary = written;
        return true;
      });
  if (complete) return clamp_to_int(written);
  return -clamp_to_int(terminate_cut(out, output_bytes, boundary, target.unit));
}

int conv_alloc(const char* from, const char* to, const void* input, std::size_t input_bytes,
               void** result) {
  if (!from || !to || !input || input_bytes == 0 || !result) return 0;
  codec source;
  codec target;
  if (!codecs_of(from, to, &source, &target)) return 0;
  std::string produced;
  try {
    convert(source, target, input, input_bytes, [&](const unsigned char* bytes, std::size_t n) {
      produced.append(reinterpret_cast<const char*>(bytes), n);
      return true;
    });
  } catch (const std::bad_alloc&) {
    return 0;
  }
  if (produced.empty() || produced.size() > INT_MAX) return 0;
  void* buffer = std::malloc(produced.size() < initial_alloc_bytes ? initial_alloc_bytes
                                                                   : produced.size());
  if (!buffer) return 0;
  std::memcpy(buffer, produced.data(), produced.size());
  *result = buffer;
  return static_cast<int>(produced.size());
}

}  // namespace volm
