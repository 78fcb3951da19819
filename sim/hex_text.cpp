/*
 * Converts bytes to upper-case hexadecimal text and parses such text back into bytes. word_text
 * passes hex_text a two-byte array holding the low byte first, so a 16-bit word comes out in that
 * byte order.
 */
#include "sim/hex_text.h"

namespace volm::sim {
namespace {

constexpr char DIGITS[] = "0123456789ABCDEF";

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string hex_text(const std::uint8_t* data, std::size_t size) {
  std::string text;
  text.reserve(2 * size);
  for (std::size_t i = 0; i < size; ++i) {
    // The high nibble indexes DIGITS first, so 0xA5 gives "A5".
    text += DIGITS[data[i] >> 4];
    text += DIGITS[data[i] & 0x0F];
  }
  return text;
}

bool bytes_of_hex(const char* text, std::size_t size, std::vector<std::uint8_t>* out) {
  if (size % 2 != 0) return false;
  // The bytes are built in a local vector and moved into *out only after every pair has parsed, so
  // a bad digit halfway leaves *out as it was.
  std::vector<std::uint8_t> bytes(size / 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const int hi = digit_value(text[2 * i]), lo = digit_value(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes[i] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  *out = std::move(bytes);
  return true;
}

std::string word_text(std::uint16_t word) {
  const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(word & 0xFF),
                                 static_cast<std::uint8_t>(word >> 8)};
  return hex_text(bytes, 2);
}

}  // namespace volm::sim
