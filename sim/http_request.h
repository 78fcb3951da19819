// Reading the HTTP/1.0 requests of the configuration blocks from a
// connection's buffer: "GET /E900.b2 HTTP/1.0", header lines, a blank line,
// and for a POST a body of Content-Length bytes. The parser looks at a
// pointer and a count only and never past it; the caller keeps the buffer
// bounded (a header that has not ended after HTTP_HEADER_LIMIT bytes is not
// waited for any longer).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace volm::sim {

// Request line and header lines together, blank line included.
inline constexpr std::size_t HTTP_HEADER_LIMIT = 8192;
// The largest body taken; a block is at most 2048 bytes, 4096 digits.
inline constexpr std::size_t HTTP_BODY_LIMIT = 4096;

struct http_request {
  std::string request_line;  // without its line end
  std::string method;        // "GET" or "POST"
  std::string target;        // "/E900.b2"
  bool is_block = false;     // the target names a block: "/" 4 upper-case digits ".b2"
  std::uint16_t block = 0;
  std::string host;      // the Host header, empty when absent
  std::string agent;     // the User-Agent header, empty when absent
  std::string body;      // exactly Content-Length bytes
  std::size_t size = 0;  // bytes of the buffer the whole request took
};

struct http_parse {
  enum { need_more, complete, bad } state = need_more;
  const char* problem = "";  // why bad: "request-line", "method", "version", "header", ...
  http_request request;      // filled when complete (the request line also when bad)
};

// Reads one request from the front of the buffer.
http_parse parse_http_request(const char* data, std::size_t size);

}  // namespace volm::sim
