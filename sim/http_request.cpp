/*
 * Reads one HTTP request from the front of a buffer. parse_http_request waits for the blank line
 * and checks the header size. It hands the request line to read_request_line and the header lines
 * to read_headers, then waits until the stated body is there. The result is need_more until
 * headers and body are complete, bad with a named problem at the first rule broken, or complete.
 */
#include "sim/http_request.h"

#include <string_view>

namespace volm::sim {
namespace {

constexpr std::string_view LINE_END = "\r\n";
constexpr std::string_view HEADER_END = "\r\n\r\n";

bool upper_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// Only called after upper_hex has accepted c, so only 0-9 and A-F reach it.
int hex_value(char c) { return c <= '9' ? c - '0' : c - 'A' + 10; }

// "/" + four upper-case hexadecimal digits + ".b2": the program formats the
// name with %04X, so anything else is some other resource.
bool block_of_target(std::string_view target, std::uint16_t* block) {
  // Eight characters are the slash, four digits and ".b2": "/E900.b2" gives block 0xE900, while
  // "/e900.b2" is no block.
  if (target.size() != 8 || target[0] != '/' || target.substr(5) != ".b2") return false;
  unsigned value = 0;
  for (char c : target.substr(1, 4)) {
    if (!upper_hex(c)) return false;
    value = value << 4 | static_cast<unsigned>(hex_value(c));
  }
  *block = static_cast<std::uint16_t>(value);
  return true;
}

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Only ASCII letters are folded, by adding 32, so "content-length" matches "Content-Length".
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string_view trimmed(std::string_view v) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
  return v;
}

// Digits only, at most HTTP_BODY_LIMIT.
bool read_length(std::string_view v, std::size_t* out) {
  // At most six digits keeps n far from overflow before the limit check: "4096" passes, while
  // "4097", "", "+5" and "12a" fail.
  if (v.empty() || v.size() > 6) return false;
  std::size_t n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  if (n > HTTP_BODY_LIMIT) return false;
  *out = n;
  return true;
}

bool read_request_line(std::string_view line, http_parse* p) {
  http_request& r = p->request;
  const std::size_t first = line.find(' ');
  const std::size_t second = first == line.npos ? line.npos : line.find(' ', first + 1);
  // Exactly two spaces are allowed, so a doubled space or a target containing a space is refused
  // as "request-line".
  if (second == line.npos || line.find(' ', second + 1) != line.npos) {
    p->problem = "request-line";
    return false;
  }
  r.method = line.substr(0, first);
  r.target = line.substr(first + 1, second - first - 1);
  const std::string_view version = line.substr(second + 1);
  if (r.method != "GET" && r.method != "POST") {
    p->problem = "method";
    return false;
  }
  if (version != "HTTP/1.0" && version != "HTTP/1.1") {
    p->problem = "version";
    return false;
  }
  r.is_block = block_of_target(r.target, &r.block);
  return true;
}

// The header lines after the request line; *length is set when the request
// states a Content-Length.
bool read_headers(std::string_view lines, http_parse* p, bool* has_length, std::size_t* length) {
  while (!lines.empty()) {
    const std::size_t end = lines.find(LINE_END);
    const std::string_view line = lines.substr(0, end);
    // The header part stops before the final blank line, so the last line has no line end and is
    // taken whole.
    lines = end == lines.npos ? std::string_view() : lines.substr(end + LINE_END.size());
    const std::size_t colon = line.find(':');
    if (colon == line.npos || colon == 0) {
      p->problem = "header";
      return false;
    }
    const std::string_view name = line.substr(0, colon), value = trimmed(line.substr(colon + 1));
    if (same_name(name, "Content-Length")) {
      std::size_t n = 0;
      // A repeated Content-Length passes only when it states the same value as before.
      if (!read_length(value, &n) || (*has_length && n != *length)) {
        p->problem = "content-length";
        return false;
      }
      *has_length = true;
      *length = n;
    } else if (same_name(name, "Host")) {
      p->request.host = value;
    } else if (same_name(name, "User-Agent")) {
      p->request.agent = value;
    }
  }
  return true;
}

}  // namespace

http_parse parse_http_request(const char* data, std::size_t size) {
  http_parse p;
  const std::string_view buffer(data, size);
  const std::size_t header_end = buffer.find(HEADER_END);
  // Without a blank line the state stays need_more, whatever the bytes are.
  if (header_end == buffer.npos) return p;
  const std::size_t line_end = buffer.find(LINE_END);
  // The request line is kept even when the request turns out bad, so the log can show it.
  p.request.request_line = buffer.substr(0, line_end);
  p.state = http_parse::bad;
  // The limit counts the request line, the header lines and the blank line together.
  if (header_end + HEADER_END.size() > HTTP_HEADER_LIMIT) {
    p.problem = "header-size";
    return p;
  }
  if (!read_request_line(p.request.request_line, &p)) return p;
  bool has_length = false;
  std::size_t length = 0;
  const std::size_t headers_at = line_end + LINE_END.size();
  // With no header lines the first line end is the start of the blank line, so headers_at lands
  // past header_end and the header part is empty.
  const std::string_view headers =
      headers_at < header_end ? buffer.substr(headers_at, header_end - headers_at) : "";
  if (!read_headers(headers, &p, &has_length, &length)) return p;
  // A GET without Content-Length takes a body length of 0, while a GET that states one waits for
  // that body too.
  if (p.request.method == "POST" && !has_length) {
    p.problem = "content-length";
    return p;
  }
  const std::size_t body_at = header_end + HEADER_END.size();
  // body_at never exceeds size because the blank line was found inside the buffer, so the
  // subtraction cannot wrap.
  if (size - body_at < length) {
    p.state = http_parse::need_more;
    return p;
  }
  p.request.body = buffer.substr(body_at, length);
  p.request.size = body_at + length;
  p.state = http_parse::complete;
  return p;
}

}  // namespace volm::sim
