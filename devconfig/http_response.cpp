/*
 * Judges the bytes collected from a unit: finds the blank line that ends the header, reads
 * Content-Length from the header lines, then checks and trims the body and decodes it as either a
 * status word or hexadecimal byte pairs. The collecting loop calls http_read_header on partial
 * data, and http_response_body calls it again on the whole answer, so both judge the header the
 * same way. No state is kept; every function works only on the bytes it is given.
 */
#include "devconfig/http_response.h"

#include <algorithm>
#include <cstring>

#include "platform/result_codes.h"
#include "protocol/dev_frame.h"
#include "support/useful.h"

namespace volm {
namespace {

// Matched byte for byte, trailing space included, so "HTTP/1.1 200 " or a lower-case status line
// is refused.
constexpr char accepted_status[] = "HTTP/1.0 200 ";
constexpr std::size_t accepted_status_length = sizeof accepted_status - 1;
constexpr char blank_line[] = "\r\n\r\n";
constexpr std::size_t blank_line_length = sizeof blank_line - 1;
constexpr char line_end[] = "\r\n";
constexpr char length_name[] = "content-length";
constexpr std::size_t length_name_length = sizeof length_name - 1;
constexpr std::size_t status_body_length = 4;
// More digits than any length we could ever collect; it also keeps the
// value far from overflowing.
constexpr std::size_t longest_length_digits = 12;

// Returns the first occurrence or null. A text longer than the data is refused before the loop, so
// size - length is never taken.
const char* find_text(const char* data, std::size_t size, const char* text, std::size_t length) {
  if (size < length) return nullptr;
  for (std::size_t i = 0; i + length <= size; ++i) {
    if (std::memcmp(data + i, text, length) == 0) return data + i;
  }
  return nullptr;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool blank(char c) { return c == ' ' || c == '\t'; }

// The name is compared without regard to case, but the colon must follow it at once:
// "Content-Length : 5" is not recognised.
bool names_content_length(const char* line, std::size_t length) {
  if (length < length_name_length + 1) return false;
  for (std::size_t i = 0; i < length_name_length; ++i) {
    if (lower(line[i]) != length_name[i]) return false;
  }
  return line[length_name_length] == ':';
}

// The value of one Content-Length line; false when it is not a number.
bool length_value(const char* text, std::size_t length, std::size_t* value) {
  std::size_t i = 0;
  while (i < length && blank(text[i])) ++i;
  std::size_t digits = 0;
  std::size_t n = 0;
  for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
    // A thirteenth digit refuses the value, so n never takes more than twelve digits.
    if (digits == longest_length_digits) return false;
    n = n * 10 + static_cast<std::size_t>(text[i] - '0');
  }
  while (i < length && blank(text[i])) ++i;
  // At least one digit is required, with only blanks around it: "", " " and "12a" all fail.
  if (digits == 0 || i != length) return false;
  *value = n;
  return true;
}

// Walks the header lines after the status line. A second Content-Length
// that disagrees with the first makes the length unknowable.
void read_content_length(const char* header, std::size_t size, http_header_info* info) {
  const char* end = header + size;
  // The first CR LF ends the status line, so the walk starts at the second line. The header passed
  // in ends with a CR LF, so the loop stops when line reaches end - 2.
  const char* line = find_text(header, size, line_end, 2);
  while (line != nullptr && line + 2 < end) {
    line += 2;
    const char* next = find_text(line, static_cast<std::size_t>(end - line), line_end, 2);
    const std::size_t length = static_cast<std::size_t>((next ? next : end) - line);
    if (names_content_length(line, length)) {
      std::size_t value = 0;
      const char* text = line + length_name_length + 1;
      const std::size_t text_length = length - length_name_length - 1;
      // A repeated Content-Length with the same value is accepted. Any differing or non-numeric
      // value marks the header malformed and stops the walk.
      if (!length_value(text, text_length, &value) ||
          (info->content_length != HTTP_NO_LENGTH && info->content_length != value)) {
        info->malformed_length = true;
        return;
      }
      info->content_length = value;
    }
    line = next;
  }
}

int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool all_hex_digits(const char* text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    if (hex_digit_value(text[i]) < 0) return false;
  }
  return true;
}

bool trailing_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Units send their 16-bit words low byte first, as hexadecimal text.
unsigned swap_word_bytes(unsigned word) { return ((word & 0xFFu) << 8) | ((word >> 8) & 0xFFu); }

unsigned status_word(const http_body& body) {
  return swap_word_bytes(hex_to_uint_n(body.data, body.length));
}

}  // namespace

http_header_info http_read_header(const char* data, std::size_t size) {
  http_header_info info;
  const char* blank_at = find_text(data, size, blank_line, blank_line_length);
  if (blank_at == nullptr) return info;
  info.complete = true;
  info.body_offset = static_cast<std::size_t>(blank_at - data) + blank_line_length;
  // The blank line's first CR LF ends the last header line.
  read_content_length(data, static_cast<std::size_t>(blank_at - data) + 2, &info);
  return info;
}

bool http_status_accepted_so_far(const char* data, std::size_t size) {
  const std::size_t n = std::min(size, accepted_status_length);
  // Nothing yet is a prefix of anything (and may come without a buffer).
  return n == 0 || std::memcmp(data, accepted_status, n) == 0;
}

int http_response_body(const char* data, std::size_t size, http_end end, http_body* body) {
  // The length check is needed because http_status_accepted_so_far also accepts a prefix such as
  // "HTTP/1.0".
  if (size < accepted_status_length || !http_status_accepted_so_far(data, size)) {
    return RC_INVALID_OPERATION;
  }
  const http_header_info header = http_read_header(data, size);
  if (!header.complete || header.malformed_length) return RC_INVALID_OPERATION;
  // Bytes past the announced length are dropped. For example, Content-Length 6 with the body
  // "0A0B0C\r\nXY" keeps only "0A0B0C".
  std::size_t length = size - header.body_offset;
  if (header.content_length != HTTP_NO_LENGTH) {
    if (length < header.content_length) return RC_INVALID_DATA;  // cut short
    length = header.content_length;
  } else if (end == http_end::time_limit) {
    return RC_INVALID_DATA;  // still coming when time ran out: it never ended
  }
  const char* text = data + header.body_offset;
  while (length > 0 && trailing_space(text[length - 1])) --length;
  if (!all_hex_digits(text, length)) return RC_INVALID_DATA;
  body->data = text;
  body->length = length;
  return RC_SUCCESS;
}

int http_post_result(const http_body& body, unsigned block) {
  // Worked case: after posting block 0xE813, four digits that read as 0x13E8 swap to 0xE813, which
  // matches the block and gives success.
  if (body.length != status_body_length) return RC_INVALID_DATA;
  const unsigned word = status_word(body);
  return word == block ? RC_SUCCESS : dev_status_to_result(word);
}

int http_get_decode(const http_body& body, std::uint8_t* buffer, std::size_t capacity,
                    std::size_t* count) {
  if (count != nullptr) *count = 0;
  // On this path the buffer is untouched and *count stays 0.
  if (body.length <= status_body_length) return dev_status_to_result(status_word(body));
  // An odd digit count drops the last digit: 7 digits give 3 bytes.
  const std::size_t pairs = body.length / 2;
  const std::size_t stored = std::min(capacity, pairs);
  // This relies on the body having passed http_response_body, which checked every digit, so
  // hex_digit_value gives no -1 here.
  for (std::size_t i = 0; i < stored; ++i) {
    buffer[i] = static_cast<std::uint8_t>(hex_digit_value(body.data[2 * i]) * 16 +
                                          hex_digit_value(body.data[2 * i + 1]));
  }
  // Set to all pairs even when capacity stored fewer, so the caller can see that the buffer was
  // too small.
  if (count != nullptr) *count = pairs;
  return RC_SUCCESS;
}

}  // namespace volm
