// Reading a unit's answer to a block request: where its header ends, what
// length it announces and what its body holds. Pure functions over the bytes
// received, so that the collecting loop and the block operations judge an
// answer the same way whatever arrived.
//
// Results: 0; 4317 for an answer that is not "HTTP/1.0 200 ", has no blank
// line or announces a Content-Length that is not a number; 13 for a body
// that is cut short of its Content-Length, never ended, or holds anything
// but hexadecimal digits followed by optional spaces, tabs and line breaks.
#pragma once

#include <cstddef>
#include <cstdint>

namespace volm {

inline constexpr std::size_t HTTP_NO_LENGTH = static_cast<std::size_t>(-1);

// What the header of a (possibly still incomplete) answer says.
struct http_header_info {
  bool complete = false;                        // the blank line has arrived
  std::size_t body_offset = 0;                  // first byte after the blank line
  std::size_t content_length = HTTP_NO_LENGTH;  // none announced
  bool malformed_length = false;                // announced, but not a number
};

// Looks for the blank line and, once found, reads Content-Length (name in
// any case, value of decimal digits with optional blanks around it).
http_header_info http_read_header(const char* data, std::size_t size);

// True while the bytes so far are a prefix of an accepted status line, or
// the whole of one: worth waiting for the rest.
bool http_status_accepted_so_far(const char* data, std::size_t size);

// How the collecting loop stopped.
enum class http_end { paused, closed, length_reached, time_limit };

// The body of a collected answer, checked and with trailing blanks and line
// breaks removed; data points into the answer.
struct http_body {
  const char* data = nullptr;
  std::size_t length = 0;
};

int http_response_body(const char* data, std::size_t size, http_end end, http_body* body);

// The 4-digit status word of a POST body, low byte first: 0 when it names the
// block, else the unit status mapped to a result.
int http_post_result(const http_body& body, unsigned block);

// Decodes a GET body into up to capacity bytes; *count receives body
// length / 2. A body of 4 digits or fewer is a unit status and never a
// success. An odd last digit is ignored.
int http_get_decode(const http_body& body, std::uint8_t* buffer, std::size_t capacity,
                    std::size_t* count);

}  // namespace volm
