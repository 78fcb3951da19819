// Text conversions on the C library's iconv, and direct UTF-8/UTF-16 copies.
//
// glibc's iconv stops with EILSEQ both at illegal input and at a valid
// character the target cannot express, and it has no switch that discards
// exactly one of them in a predictable way. So the loop below asks a second
// converter (source to UTF-32) whether the input at the stop is a whole
// character: if so the character is dropped whole, otherwise one code unit of
// the source is dropped. Dropping a code unit rather than a byte keeps a
// UTF-16 source aligned after a lone surrogate.
#include "support/textconv.h"

#include <iconv.h>
#include <strings.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace volm {
namespace {

constexpr std::size_t initial_alloc_bytes = 100;
constexpr std::size_t longest_probe_bytes = 16;
const iconv_t no_converter = reinterpret_cast<iconv_t>(-1);
constexpr std::size_t iconv_failed = static_cast<std::size_t>(-1);

struct free_deleter {
  void operator()(void* p) const { std::free(p); }
};
using malloc_ptr = std::unique_ptr<void, free_deleter>;

// Bytes of one code unit of the named encoding; it decides how much of an
// illegal source is dropped at a time and how much of a cut output is zeroed.
std::size_t unit_bytes(const char* name) {
  static constexpr struct {
    const char* prefix;
    std::size_t bytes;
  } families[] = {{"UTF-16", 2}, {"UCS-2", 2}, {"UNICODE", 2},
                  {"UTF-32", 4}, {"UCS-4", 4}, {"WCHAR_T", 4}};
  for (const auto& family : families) {
    if (strncasecmp(name, family.prefix, std::strlen(family.prefix)) == 0) return family.bytes;
  }
  return 1;
}

int clamp_to_int(std::size_t n) { return n > INT_MAX ? INT_MAX : static_cast<int>(n); }

// Input still to convert and output space still free.
struct cursor {
  char* in;
  std::size_t in_left;
  char* out;
  std::size_t out_left;
};

enum class run_end { input_done, output_full, failed };

class converter {
 public:
  converter(const char* from, const char* to)
      : from_(from), cd_(iconv_open(to, from)), source_unit_(unit_bytes(from)) {}
  ~converter() {
    if (cd_ != no_converter) iconv_close(cd_);
    if (probe_ != no_converter) iconv_close(probe_);
  }
  converter(const converter&) = delete;
  converter& operator=(const converter&) = delete;

  bool ok() const { return cd_ != no_converter; }

  // Back to the initial shift state, for a second run over the same input.
  void reset() { iconv(cd_, nullptr, nullptr, nullptr, nullptr); }

  // Converts until the input is used up or the output is full, dropping what
  // cannot be converted on the way.
  run_end run(cursor& c) {
    for (;;) {
      if (iconv(cd_, &c.in, &c.in_left, &c.out, &c.out_left) != iconv_failed) {
        return run_end::input_done;
      }
      if (errno == E2BIG) return run_end::output_full;
      if (errno != EILSEQ && errno != EINVAL) return run_end::failed;
      std::size_t drop = bytes_to_drop(c.in, c.in_left);
      c.in += drop;
      c.in_left -= drop;
      if (c.in_left == 0) return run_end::input_done;
    }
  }

 private:
  // Length of the whole character at the input when it is one (the target
  // lacks it), else one code unit (the input is illegal there).
  std::size_t bytes_to_drop(char* in, std::size_t in_left) {
    std::size_t unit = source_unit_ < in_left ? source_unit_ : in_left;
    if (probe_ == no_converter) probe_ = iconv_open("UTF-32LE", from_);
    if (probe_ == no_converter) return unit;
    std::size_t limit = in_left < longest_probe_bytes ? in_left : longest_probe_bytes;
    for (std::size_t length = unit; length <= limit; length += unit) {
      iconv(probe_, nullptr, nullptr, nullptr, nullptr);
      char scratch[4 * longest_probe_bytes];
      char* probe_in = in;
      std::size_t probe_in_left = length;
      char* probe_out = scratch;
      std::size_t probe_out_left = sizeof scratch;
      if (iconv(probe_, &probe_in, &probe_in_left, &probe_out, &probe_out_left) != iconv_failed) {
        return length;
      }
      if (errno != EINVAL) break;  // illegal, not merely incomplete
    }
    return unit;
  }

  const char* from_;
  iconv_t cd_;
  iconv_t probe_ = no_converter;
  std::size_t source_unit_;
};

cursor make_cursor(const void* input, std::size_t input_bytes, void* output,
                   std::size_t output_bytes) {
  // iconv's input parameter is not const-qualified but it only reads it.
  return {const_cast<char*>(static_cast<const char*>(input)), input_bytes,
          static_cast<char*>(output), output_bytes};
}

// The converter only ever writes whole characters, so where it stopped is a
// character boundary. The terminator goes there and whatever room is left
// behind it is cleared, so no byte of the buffer's old content can be read as
// part of the text. When not even the terminator fits behind the last whole
// character, the conversion is run again into a buffer one code unit shorter,
// which drops that character whole. Returns the bytes used, terminator
// included, or 0 when the buffer cannot even hold a terminator.
std::size_t terminate_cut(converter& conv, const void* input, std::size_t input_bytes, void* output,
                          std::size_t output_bytes, std::size_t unit, cursor& c) {
  char* begin = static_cast<char*>(output);
  if (output_bytes < unit) {
    std::memset(begin, 0, output_bytes);
    return 0;
  }
  if (c.out_left < unit) {
    conv.reset();
    c = make_cursor(input, input_bytes, output, output_bytes - unit);
    if (conv.run(c) == run_end::failed) c.out = begin;
    c.out_left += unit;
  }
  std::memset(c.out, 0, c.out_left);
  return static_cast<std::size_t>(c.out - begin) + unit;
}

}  // namespace

int conv_fixed(const char* from, const char* to, const void* input, std::size_t input_bytes,
               void* output, std::size_t output_bytes) {
  if (!from || !to || !input || input_bytes == 0 || !output || output_bytes == 0) return 0;
  converter conv(from, to);
  if (!conv.ok()) return 0;
  cursor c = make_cursor(input, input_bytes, output, output_bytes);
  run_end end = conv.run(c);
  std::size_t written = output_bytes - c.out_left;
  switch (end) {
    case run_end::input_done:
      return clamp_to_int(written);
    case run_end::output_full:
      return -clamp_to_int(
          terminate_cut(conv, input, input_bytes, output, output_bytes, unit_bytes(to), c));
    case run_end::failed:
      break;
  }
  return 0;
}

int conv_alloc(const char* from, const char* to, const void* input, std::size_t input_bytes,
               void** result) {
  if (!from || !to || !input || input_bytes == 0 || !result) return 0;
  converter conv(from, to);
  if (!conv.ok()) return 0;
  std::size_t size = initial_alloc_bytes;
  malloc_ptr buffer(std::malloc(size));
  if (!buffer) return 0;
  cursor c = make_cursor(input, input_bytes, buffer.get(), size);
  for (;;) {
    run_end end = conv.run(c);
    if (end == run_end::failed) return 0;
    if (end == run_end::input_done) break;
    std::size_t produced = size - c.out_left;
    if (size > SIZE_MAX / 2) return 0;
    void* grown = std::realloc(buffer.get(), size * 2);
    if (!grown) return 0;  // the old buffer is still owned and released
    static_cast<void>(buffer.release());
    buffer.reset(grown);
    c.out = static_cast<char*>(grown) + produced;
    c.out_left = size * 2 - produced;
    size *= 2;
  }
  std::size_t produced = size - c.out_left;
  if (produced == 0 || produced > INT_MAX) return 0;
  *result = buffer.release();
  return static_cast<int>(produced);
}

std::size_t wide_length(const char16_t* text) {
  if (!text) return 0;
  std::size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

// ---------------------------------------------------------------------------
// Wrappers: measure the source with its terminator and name the encodings.

namespace {

std::size_t text_bytes(const char* text) { return std::strlen(text) + 1; }
std::size_t text_bytes(const char16_t* text) { return (wide_length(text) + 1) * sizeof(char16_t); }

std::size_t wide_capacity_bytes(std::size_t chars) {
  return chars > SIZE_MAX / sizeof(char16_t) ? SIZE_MAX : chars * sizeof(char16_t);
}

template <typename Src>
int fixed(text_encoding from, text_encoding to, const Src* src, void* out, std::size_t out_bytes) {
  if (!src) return 0;
  return conv_fixed(encoding_names[from], encoding_names[to], src, text_bytes(src), out, out_bytes);
}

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
  std::size_t length = lead < 0x80                    ? 1
                       : lead >= 0xC2 && lead <= 0xDF ? 2
                       : lead >= 0xE0 && lead <= 0xEF ? 3
                       : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                      : 0;
  if (length == 0) {
    cp = replacement;
    return 1;
  }
  static constexpr unsigned char lead_mask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t value = lead & lead_mask[length];
  for (std::size_t i = 1; i < length; ++i) {
    if (!is_continuation(s[i])) {
      cp = replacement;
      return i;
    }
    value = (value << 6) | (s[i] & 0x3Fu);
  }
  static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  bool valid = value >= smallest[length] && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF);
  cp = valid ? value : replacement;
  return valid ? length : 1;
}

// Decodes one character of NUL-terminated UTF-16; returns the units it took.
std::size_t decode_utf16(const char16_t* s, char32_t& cp) {
  char32_t first = s[0];
  if (first >= 0xD800 && first <= 0xDBFF && s[1] >= 0xDC00 && s[1] <= 0xDFFF) {
    cp = 0x10000 + ((first - 0xD800) << 10) + (static_cast<char32_t>(s[1]) - 0xDC00);
    return 2;
  }
  cp = first >= 0xD800 && first <= 0xDFFF ? replacement : first;
  return 1;
}

std::size_t utf8_length(char32_t cp) {
  return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
}

char* encode_utf8(char32_t cp, char* out) {
  std::size_t length = utf8_length(cp);
  static constexpr unsigned char lead_bits[] = {0, 0x00, 0xC0, 0xE0, 0xF0};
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
  cp -= 0x10000;
  out[0] = static_cast<char16_t>(0xD800 + (cp >> 10));
  out[1] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  return out + 2;
}

}  // namespace

int utf8_dup_from_wide(const char16_t* src, char** result) {
  if (!src || !result) return 0;
  std::size_t bytes = 1;
  char32_t cp = 0;
  for (const char16_t* s = src; *s != 0;) {
    s += decode_utf16(s, cp);
    bytes += utf8_length(cp);
  }
  if (bytes > INT_MAX) return 0;
  malloc_ptr buffer(std::malloc(bytes));
  if (!buffer) return 0;
  char* out = static_cast<char*>(buffer.get());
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
    units += cp < 0x10000 ? 1 : 2;
  }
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
