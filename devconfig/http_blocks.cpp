#include "devconfig/http_blocks.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "comm/com_eth.h"
#include "devconfig/http_response.h"
#include "platform/result_codes.h"
#include "protocol/dev_frame.h"
#include "support/textconv.h"
#include "support/useful.h"

namespace volm {
namespace {

constexpr unsigned connect_timeout_ms = 3000;
constexpr long double collect_limit_ms = 2500.0L;
constexpr auto poll_pause = std::chrono::milliseconds(5);
// The response buffer starts at this size, always keeps this much room free
// for the next receive and grows by it.
constexpr std::size_t response_step = 1024;
// Once more than this many bytes have arrived, a pause in the data ends the
// response: a unit answers in one piece and may keep the connection open.
constexpr std::size_t settled_response_bytes = 15;
// How long the data must pause to count as ended. Longer than the gaps of a
// unit that keeps streaming in small pieces, which would otherwise pass for
// a whole answer however endless it is.
constexpr long double settle_pause_ms = 50.0L;
// Room for the request line and headers: the fixed text is under 100 bytes,
// the host text at most host_text_bytes.
constexpr std::size_t request_header_room = 256;
constexpr std::size_t host_text_bytes = 128;
constexpr std::size_t login_field_bytes = 16;

constexpr char agent_name[] = "VOLMCfg";
constexpr char agent_version[] = "1.6";
constexpr char blank_line[] = "\r\n\r\n";
constexpr std::size_t blank_line_length = sizeof blank_line - 1;

struct free_deleter {
  void operator()(char* p) const { std::free(p); }
};
using malloc_ptr = std::unique_ptr<char, free_deleter>;

// The request text; allocated so that a large payload costs no stack.
struct request_text {
  malloc_ptr data;
  std::size_t length = 0;
};

// The bytes of one response as they arrive. The capacity never passes
// BLOCK_RESPONSE_LIMIT.
class response_buffer {
 public:
  bool start() { return resize(response_step); }

  // Keeps at least one step of room, growing up to the limit; false when
  // memory runs out.
  bool keep_room() {
    if (capacity_ - size_ >= response_step || capacity_ == BLOCK_RESPONSE_LIMIT) return true;
    return resize(std::min(capacity_ + response_step, BLOCK_RESPONSE_LIMIT));
  }

  bool full() const { return size_ == capacity_; }
  char* end() { return data_.get() + size_; }
  std::size_t room() const { return capacity_ - size_; }
  void added(std::size_t n) { size_ += n; }
  const char* data() const { return data_.get(); }
  std::size_t size() const { return size_; }

 private:
  bool resize(std::size_t capacity) {
    void* grown = std::realloc(data_.get(), capacity);
    if (grown == nullptr) return false;
    static_cast<void>(data_.release());
    data_.reset(static_cast<char*>(grown));
    capacity_ = capacity;
    return true;
  }

  malloc_ptr data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// Closes the connection on every path out of an exchange.
class connection {
 public:
  explicit connection(net::socket_t s) : s_(s) {}
  connection(const connection&) = delete;
  connection& operator=(const connection&) = delete;
  ~connection() {
    if (s_ != net::no_socket) com_eth_close(s_);
  }
  net::socket_t get() const { return s_; }

 private:
  net::socket_t s_;
};

// Formats the request line and headers, then the payload as hexadecimal
// digits. GET requests carry neither a Content-Length nor a body.
int build_request(const char* method, unsigned block, const char* host, const std::uint8_t* payload,
                  std::size_t length, bool with_body, request_text* out) {
  // The whole request goes out in one send, whose length is 32-bit.
  const std::size_t max_length =
      (std::numeric_limits<std::uint32_t>::max() - request_header_room) / 2;
  if (length > max_length) return RC_OUTOFMEMORY;
  const std::size_t capacity = 2 * length + request_header_room;
  malloc_ptr text(static_cast<char*>(std::malloc(capacity)));
  if (!text) return RC_OUTOFMEMORY;

  int header = 0;
  if (with_body) {
    header = std::snprintf(text.get(), capacity,
                           "%s /%04X.b2 HTTP/1.0\r\nHost: %s\r\nUser-Agent: %s v%s\r\n"
                           "Content-Length: %zu\r\n\r\n",
                           method, block, host, agent_name, agent_version, 2 * length);
  } else {
    header = std::snprintf(text.get(), capacity,
                           "%s /%04X.b2 HTTP/1.0\r\nHost: %s\r\nUser-Agent: %s v%s\r\n\r\n", method,
                           block, host, agent_name, agent_version);
  }
  // Cannot happen with a host text of host_text_bytes, but a cut header
  // must never be sent.
  if (header < 0 || static_cast<std::size_t>(header) + 2 * length >= capacity) {
    return RC_OUTOFMEMORY;
  }
  static const char digits[] = "0123456789ABCDEF";
  char* body = text.get() + header;
  for (std::size_t i = 0; i < length; ++i) {
    body[2 * i] = digits[payload[i] >> 4];
    body[2 * i + 1] = digits[payload[i] & 0x0F];
  }
  out->length = static_cast<std::size_t>(header) + 2 * length;
  out->data = std::move(text);
  return RC_SUCCESS;
}

// A pause of 50 ms in the data ends an answer once more than 15 bytes are in: a
// unit answers in one piece and may keep the connection open. Only an
// answer whose header announced a length is waited for until it is whole.
bool settled(const response_buffer& response, const http_header_info& header,
             long double quiet_ms) {
  if (response.size() <= settled_response_bytes || quiet_ms < settle_pause_ms) return false;
  return !header.complete || header.content_length == HTTP_NO_LENGTH;
}

// Gathers the unit's answer. It ends when the announced Content-Length
// has arrived, when the unit closes the connection, after 2500 ms, or - when
// no length was announced - at the first 50 ms pause after more than 15
// bytes, so an answer sent in pieces after its header is read whole. A unit
// that sends more than BLOCK_RESPONSE_LIMIT bytes gives 111 as soon as the
// limit is passed.
int collect_response(net::socket_t s, response_buffer* response, http_end* end) {
  const long double start = clock_ms();
  http_header_info header;
  std::size_t scanned = 0;  // bytes searched for the blank line, less its length
  long double last_data = start;
  for (;;) {
    if (!response->keep_room()) return RC_OUTOFMEMORY;
    const int readable = com_eth_readable(s);
    if (readable < 0) return RC_TIMEOUT;
    if (readable > 0) {
      std::uint32_t received = 0;
      if (response->full()) {
        // One byte more than the limit is enough to know it was passed.
        char extra = 0;
        if (com_eth_recv(s, &extra, 1, &received) != RC_SUCCESS) return RC_TIMEOUT;
        if (received > 0) return RC_BUFFER_OVERFLOW;
      } else {
        const auto room = static_cast<std::uint32_t>(response->room());
        if (com_eth_recv(s, response->end(), room, &received) != RC_SUCCESS) return RC_TIMEOUT;
        response->added(received);
      }
      if (received == 0) {  // readable with nothing to read: the unit closed
        *end = http_end::closed;
        return response->size() > 0 ? RC_SUCCESS : RC_TIMEOUT;
      }
      if (!header.complete) {
        // Only the new bytes (and the tail a blank line could straddle) are
        // searched, so a dripping unit costs no rescans.
        const char* from = response->data() + scanned;
        const char* to = response->data() + response->size();
        if (std::search(from, to, blank_line, blank_line + blank_line_length) != to) {
          header = http_read_header(response->data(), response->size());
        } else if (response->size() >= blank_line_length) {
          scanned = response->size() - (blank_line_length - 1);
        }
      }
      if (header.complete && header.content_length != HTTP_NO_LENGTH &&
          response->size() - header.body_offset >= header.content_length) {
        *end = http_end::length_reached;
        return RC_SUCCESS;
      }
      last_data = clock_ms();
    } else if (settled(*response, header, clock_ms() - last_data)) {
      *end = http_end::paused;
      return RC_SUCCESS;
    } else {
      std::this_thread::sleep_for(poll_pause);
    }
    if (clock_ms() - start >= collect_limit_ms) {
      *end = http_end::time_limit;
      return response->size() > 0 ? RC_SUCCESS : RC_TIMEOUT;
    }
  }
}

// Connects, sends the request in one send, collects the response and closes.
int exchange(const char16_t* host, std::uint16_t port, const request_text& request,
             response_buffer* response, http_end* end) {
  connection link(com_eth_connect(host, port, connect_timeout_ms));
  if (link.get() == net::no_socket) return RC_FILE_NOT_FOUND;
  const auto length = static_cast<std::uint32_t>(request.length);
  if (com_eth_send(link.get(), request.data.get(), length, nullptr) != RC_SUCCESS) {
    return RC_TIMEOUT;
  }
  return collect_response(link.get(), response, end);
}

// Host text, request and response buffers, connection and response checks
// shared by both methods. On success the body points into the response.
int block_request(const char16_t* host, std::uint16_t port, const char* method, unsigned block,
                  const std::uint8_t* payload, std::size_t length, bool with_body,
                  response_buffer* response, http_body* body) {
  char host_text[host_text_bytes] = {};
  // A host too long for the buffer cannot be a dotted-decimal address.
  if (wide_to_utf8(host, host_text, sizeof host_text) <= 0) return RC_FILE_NOT_FOUND;
  request_text request;
  const int built = build_request(method, block, host_text, payload, length, with_body, &request);
  if (built != RC_SUCCESS) return built;
  if (!response->start()) return RC_OUTOFMEMORY;
  http_end end = http_end::paused;
  if (const int result = exchange(host, port, request, response, &end); result != RC_SUCCESS) {
    return result;
  }
  return http_response_body(response->data(), response->size(), end, body);
}

// Length of a text up to limit + 1 characters, so an overlong text is
// never walked to its end.
std::size_t bounded_length(const char* text, std::size_t limit) {
  std::size_t n = 0;
  while (n <= limit && text[n] != '\0') ++n;
  return n;
}

}  // namespace

int block_get(const char16_t* host, unsigned block, void* buffer, std::size_t capacity,
              std::size_t* count, std::uint16_t port) {
  if (count != nullptr) *count = 0;
  if (host == nullptr || (buffer == nullptr && capacity > 0)) return RC_INVALID_HANDLE;
  response_buffer response;
  http_body body;
  const int result = block_request(host, port, "GET", block, nullptr, 0, false, &response, &body);
  if (result != RC_SUCCESS) return result;
  return http_get_decode(body, static_cast<std::uint8_t*>(buffer), capacity, count);
}

int block_get_whole(const char16_t* host, unsigned block, void* buffer, std::size_t size,
                    std::uint16_t port) {
  if (host == nullptr || (buffer == nullptr && size > 0)) return RC_INVALID_HANDLE;
  // Decoded aside first: a short block must leave the caller's bytes as
  // they were.
  std::vector<std::uint8_t> bytes(size);
  std::size_t count = 0;
  const int result = block_get(host, block, bytes.data(), size, &count, port);
  if (result != RC_SUCCESS) return result;
  if (count < size) return RC_INVALID_DATA;
  std::copy(bytes.begin(), bytes.end(), static_cast<std::uint8_t*>(buffer));
  return RC_SUCCESS;
}

int block_post(const char16_t* host, unsigned block, const void* payload, std::size_t length,
               std::uint16_t port) {
  if (host == nullptr || (payload == nullptr && length > 0)) return RC_INVALID_HANDLE;
  response_buffer response;
  http_body body;
  const int result =
      block_request(host, port, "POST", block, static_cast<const std::uint8_t*>(payload), length,
                    true, &response, &body);
  if (result != RC_SUCCESS) return result;
  return http_post_result(body, block);
}

int block_login(const char16_t* host, const char* user, const char* password, std::uint16_t port) {
  if (host == nullptr || user == nullptr || password == nullptr) return RC_INVALID_HANDLE;
  const std::size_t user_length = bounded_length(user, login_field_bytes);
  const std::size_t password_length = bounded_length(password, login_field_bytes);
  if (user_length > login_field_bytes || password_length > login_field_bytes) {
    return RC_FILENAME_EXCED_RANGE;
  }
  std::uint8_t body[2 * login_field_bytes] = {};
  std::memcpy(body, user, user_length);
  std::memcpy(body + login_field_bytes, password, password_length);
  const int result = block_post(host, BLOCK_LOGIN, body, sizeof body, port);
  // The unit says "invalid parameter" for wrong credentials.
  return result == RC_INVALID_PARAMETER ? RC_ACCESS_DENIED : result;
}

int block_logout(const char16_t* host, std::uint16_t port) {
  return block_login(host, "", "", port);
}

}  // namespace volm
