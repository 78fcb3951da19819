#include "unit_fakes.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include <gtest/gtest.h>

#include "support/useful.h"

namespace volm::test::fakes {
namespace {

// Every serve loop sleeps this long when nothing is readable, so a destructor waits about one
// pause for the thread to see stop_.
constexpr auto poll_pause = std::chrono::milliseconds(1);
// A request that has not fully arrived by then never will.
constexpr long double request_limit_ms = 2000.0L;

// Little-endian: bytes {0x34, 0x12} at at give 0x1234; the caller must ensure at + 1 is in range.
std::uint16_t le16(const bytes& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// Port 0 lets the system pick a free port, which local_endpoint then reads back; on failure the
// test is marked failed and *port is left unchanged.
net::socket_t bound_socket(bool udp, std::uint16_t* port) {
  const net::socket_t s = udp ? net::udp_socket() : net::tcp_socket();
  net::ipv4_endpoint local{loopback(), 0};
  if (s == net::no_socket || net::bind_ipv4(s, local) != 0 || net::local_endpoint(s, &local) != 0) {
    ADD_FAILURE() << "cannot bind a socket on 127.0.0.1";
    if (s != net::no_socket) net::close_socket(s);
    return net::no_socket;
  }
  *port = local.port;
  return s;
}

// The header is 8 bytes, with the payload length at offset 4 and the command at 6; a shorter
// datagram gives command 0 and no payload.
datagram parse_datagram(const bytes& raw) {
  datagram d;
  if (raw.size() < 8) return d;
  d.command = le16(raw, 6);
  // The length field is clamped to what arrived, e.g. 20 bytes with a length of 100 keep 12
  // payload bytes.
  const std::size_t end = std::min<std::size_t>(raw.size(), 8 + le16(raw, 4));
  d.payload.assign(raw.begin() + 8, raw.begin() + static_cast<std::ptrdiff_t>(end));
  return d;
}

// Content-Length of a request head, 0 when there is none.
std::size_t content_length(const std::string& head) {
  const std::string key = "Content-Length: ";
  const std::size_t at = head.find(key);
  if (at == std::string::npos) return 0;
  // The key must match exactly; strtoul stops at the "\r", and a value that is not a number reads
  // as 0.
  return static_cast<std::size_t>(std::strtoul(head.c_str() + at + key.size(), nullptr, 10));
}

http_request parse_request(const std::string& text, std::size_t head_end) {
  http_request r;
  const std::size_t space = text.find(' ');
  r.method = text.substr(0, space);
  if (space != std::string::npos && text.size() > space + 5) {
    // Skips the space and the "/" and reads four hex digits, e.g. "POST /01A0.b2 HTTP/1.0" gives
    // block 0x01A0; a request line too short leaves block 0.
    r.block = static_cast<unsigned>(std::strtoul(text.substr(space + 2, 4).c_str(), nullptr, 16));
  }
  // Everything after the blank line, including any bytes beyond Content-Length that arrived in the
  // same reads.
  r.body = text.substr(head_end + 4);
  // Stamped when the request became complete, not when its first byte came.
  r.at_ms = clock_ms();
  return r;
}

}  // namespace

std::uint32_t loopback() {
  std::uint32_t addr = 0;
  net::parse_ipv4("127.0.0.1", &addr);
  return addr;
}

// --- udp_unit ------------------------------------------------------------------

udp_unit::udp_unit(responder answer) : answer_(std::move(answer)) {
  net::startup();
  socket_ = bound_socket(true, &port_);
  // Without a bound socket no thread runs, so received() stays empty and nothing is answered.
  if (socket_ != net::no_socket) thread_ = std::thread([this] { serve(); });
}

udp_unit::~udp_unit() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (socket_ != net::no_socket) net::close_socket(socket_);
}

std::vector<datagram> udp_unit::received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

void udp_unit::serve() {
  std::uint8_t buffer[4096];
  while (!stop_) {
    if (net::poll_readable(socket_) != 1) {
      std::this_thread::sleep_for(poll_pause);
      continue;
    }
    net::ipv4_endpoint source{};
    const long n = net::receive_from(socket_, buffer, sizeof buffer, &source);
    if (n <= 0) continue;
    const datagram d = parse_datagram(bytes(buffer, buffer + n));
    std::size_t index = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // The index is taken under the same lock as the push, so it equals the datagram's position
      // in received_.
      index = received_.size();
      received_.push_back(d);
    }
    const bytes reply = answer_(d, index);
    // An empty reply leaves the datagram unanswered, which lets a test make the operation wait for
    // its time-out.
    if (!reply.empty()) net::send_to(socket_, reply.data(), reply.size(), source);
  }
}

bytes unit_reply(std::uint16_t command, const bytes& payload) {
  return dev_frame_bytes(0x98E1, command, payload);
}

// --- http_unit -----------------------------------------------------------------

http_unit::http_unit(responder answer) : answer_(std::move(answer)) {
  net::startup();
  listener_ = bound_socket(false, &port_);
  if (listener_ == net::no_socket) return;
  // On failure no thread is started, so connections are never accepted.
  if (net::listen_on(listener_, 8) != 0) {
    ADD_FAILURE() << "cannot listen on 127.0.0.1";
    return;
  }
  thread_ = std::thread([this] { serve(); });
}

http_unit::~http_unit() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (listener_ != net::no_socket) net::close_socket(listener_);
}

std::vector<http_request> http_unit::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

// Each connection is read, answered and closed before the next accept, so requests are handled
// strictly one after another.
void http_unit::serve() {
  while (!stop_) {
    if (net::poll_readable(listener_) != 1) {
      std::this_thread::sleep_for(poll_pause);
      continue;
    }
    net::ipv4_endpoint client{};
    const net::socket_t connection = net::accept_connection(listener_, &client);
    if (connection == net::no_socket) continue;
    handle(connection);
    net::close_socket(connection);
  }
}

// Reads one whole request (head and Content-Length body), answers it.
void http_unit::handle(net::socket_t connection) {
  std::string text;
  // A request still incomplete after request_limit_ms is dropped without being recorded or
  // answered.
  const long double deadline = clock_ms() + request_limit_ms;
  char buffer[2048];
  for (;;) {
    const std::size_t head_end = text.find("\r\n\r\n");
    // Complete once the blank line and the whole body are in, e.g. head_end 40 and Content-Length
    // 6 need 50 bytes.
    if (head_end != std::string::npos && text.size() >= head_end + 4 + content_length(text)) {
      http_request r = parse_request(text, head_end);
      std::size_t index = 0;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        index = requests_.size();
        requests_.push_back(r);
      }
      const std::string response = answer_(r, index);
      net::send_bytes(connection, response.data(), response.size());
      return;
    }
    // Checked after the completeness test, so a request that is whole is still answered even when
    // stop_ is set or the deadline has passed.
    if (stop_ || clock_ms() >= deadline) return;
    if (net::poll_readable(connection) != 1) {
      std::this_thread::sleep_for(poll_pause);
      continue;
    }
    const long n = net::receive_bytes(connection, buffer, sizeof buffer);
    // The client closed the connection or the read failed; the partial request is discarded.
    if (n <= 0) return;
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

// No Content-Length is sent; the body ends where serve closes the connection.
std::string http_ok(const std::string& body) {
  return "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n" + body;
}

std::string http_word(unsigned word) {
  // Low byte first, e.g. 0x01A0 is sent as the bytes A0 then 01.
  return http_ok(
      hex_upper({static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8)}));
}

std::string http_bytes(const bytes& data) { return http_ok(hex_upper(data)); }

std::vector<std::string> request_lines(const std::vector<http_request>& requests) {
  std::vector<std::string> lines;
  for (const http_request& r : requests) {
    char line[32];
    // e.g. "GET 01A0"; the 32-byte buffer truncates an overlong method.
    std::snprintf(line, sizeof line, "%s %04X", r.method.c_str(), r.block);
    lines.emplace_back(line);
  }
  return lines;
}

// --- late_listener -------------------------------------------------------------

late_listener::late_listener(long after_ms) : after_ms_(after_ms) {
  net::startup();
  // Stamped before binding, so after_ms counts from construction.
  started_ = clock_ms();
  // Bound but not yet listening: connects are refused until listen.
  socket_ = bound_socket(false, &port_);
  if (socket_ != net::no_socket) thread_ = std::thread([this] { serve(); });
}

late_listener::~late_listener() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (socket_ != net::no_socket) net::close_socket(socket_);
}

std::vector<long double> late_listener::accepted_at() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return accepted_;
}

std::vector<long double> late_listener::wait_for_accepts(std::size_t n,
                                                         long double limit_ms) const {
  const long double start = clock_ms();
  std::vector<long double> got = accepted_at();
  while (got.size() < n && clock_ms() - start < limit_ms) {
    std::this_thread::sleep_for(poll_pause);
    got = accepted_at();
  }
  return got;
}

void late_listener::serve() {
  // A negative delay never listens, so the bound port refuses every connect for the object's whole
  // life.
  if (after_ms_ < 0) return;
  while (!stop_ && clock_ms() - started_ < static_cast<long double>(after_ms_)) {
    std::this_thread::sleep_for(poll_pause);
  }
  if (stop_) return;
  // Recorded before listen_on, so it is never later than the moment connects start to succeed.
  listening_from_ = static_cast<double>(clock_ms());
  if (net::listen_on(socket_, 8) != 0) return;
  while (!stop_) {
    if (net::poll_readable(socket_) != 1) {
      std::this_thread::sleep_for(poll_pause);
      continue;
    }
    net::ipv4_endpoint peer{};
    const net::socket_t connection = net::accept_connection(socket_, &peer);
    if (connection == net::no_socket) continue;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // The time is taken when the connection is accepted, and the connection is then closed
      // without sending anything.
      accepted_.push_back(clock_ms());
    }
    net::close_socket(connection);
  }
}

}  // namespace volm::test::fakes
