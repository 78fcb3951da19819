// Text conversions on text from a unit: the first byte picks the
// conversion and the output capacity, the rest is the text. Every fixed
// conversion must leave a terminated text inside its capacity.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/textconv.h"

namespace {

// Fills one byte past the capacity with 'X' as a sentinel, so a conversion that writes beyond its
// capacity changes it and the run aborts. A nonzero result must also leave a NUL within the first
// capacity bytes; a zero result is not checked for a terminator.
void check_narrow(int (*convert)(const char*, char*, std::size_t), const std::string& text,
                  std::size_t capacity) {
  std::vector<char> out(capacity + 1, 'X');
  const int n = convert(text.c_str(), out.data(), capacity);
  if (out[capacity] != 'X') std::abort();  // written past the capacity
  if (n != 0 && std::memchr(out.data(), 0, capacity) == nullptr) std::abort();
}

// The same sentinel and terminator check for conversions into UTF-16 units, with u'X' as the
// sentinel.
void check_wide_out(int (*convert)(const char*, char16_t*, std::size_t), const std::string& text,
                    std::size_t capacity) {
  std::vector<char16_t> out(capacity + 1, u'X');
  const int n = convert(text.c_str(), out.data(), capacity);
  if (out[capacity] != u'X') std::abort();
  bool terminated = false;
  // Scans the whole capacity because memchr does not search char16_t units.
  for (std::size_t i = 0; i < capacity; ++i) terminated = terminated || out[i] == 0;
  if (n != 0 && !terminated) std::abort();
}

// The same checks for conversions whose input is UTF-16 text and whose output is narrow.
void check_wide_in(int (*convert)(const char16_t*, char*, std::size_t), const std::u16string& text,
                   std::size_t capacity) {
  std::vector<char> out(capacity + 1, 'X');
  const int n = convert(text.c_str(), out.data(), capacity);
  if (out[capacity] != 'X') std::abort();
  if (n != 0 && std::memchr(out.data(), 0, capacity) == nullptr) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The low six bits give a capacity of 1 to 64 and the top two bits pick the conversion, so one
  // byte sets both. For example, 0xC5 (197) gives 197 % 64 = 5, so the capacity is 6, and (197 >>
  // 6) & 3 = 3 selects the allocating conversions.
  const std::size_t capacity = 1 + data[0] % 64;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  // NULs end a C text; what a unit sends may hold them anywhere.
  const std::string c_text(text.c_str());
  std::u16string wide;
  // Pairs the bytes little-endian into UTF-16 units, so 0x41 0x00 becomes u'A'. A trailing odd
  // byte is dropped, and the first zero unit ends the text, as a NUL does for c_text.
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    const char16_t unit = static_cast<char16_t>(static_cast<unsigned char>(text[i]) |
                                                static_cast<unsigned char>(text[i + 1]) << 8);
    if (unit == 0) break;
    wide += unit;
  }
  switch ((data[0] >> 6) & 3) {
    case 0:
      check_narrow(volm::utf8_to_cp1250, c_text, capacity);
      check_narrow(volm::cp1250_to_utf8, c_text, capacity);
      break;
    case 1:
      check_wide_out(volm::utf8_to_wide, c_text, capacity);
      check_wide_out(volm::cp1250_to_wide, c_text, capacity);
      break;
    case 2:
      check_wide_in(volm::wide_to_utf8, wide, capacity);
      check_wide_in(volm::wide_to_cp1250, wide, capacity);
      break;
    default: {
      char16_t* w = nullptr;
      // The allocating conversions return a positive count when they handed out a buffer; only
      // then is it released with std::free.
      if (volm::utf8_to_wide_alloc(c_text.c_str(), &w) > 0) std::free(w);
      char* u = nullptr;
      if (volm::utf8_dup_from_wide(wide.c_str(), &u) > 0) std::free(u);
      char16_t* w2 = nullptr;
      if (volm::wide_dup_from_utf8(c_text.c_str(), &w2) > 0) std::free(w2);
      break;
    }
  }
  return 0;
}
