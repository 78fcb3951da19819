// The conversion core on the C library's iconv.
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

}  // namespace volm
