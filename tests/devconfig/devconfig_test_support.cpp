#include "devconfig_test_support.h"

#include <chrono>
#include <utility>

#include <gtest/gtest.h>

#include "devconfig/framed_exchange.h"
#include "devconfig/text_dialogue.h"
#include "platform/result_codes.h"
#include "support/useful.h"

namespace volm::test {
namespace {

// The longest wait of any operation is the 4000 ms of the baud read; the
// unit gives up well after that.
constexpr long double accept_limit_ms = 3000.0L;
// The limit on one whole session, counted from the accept; it keeps a stuck client from holding a
// test for ever.
constexpr long double session_limit_ms = 8000.0L;
constexpr auto poll_pause = std::chrono::milliseconds(1);

// The loopback address in the form net::parse_ipv4 writes.
std::uint32_t loopback_addr() {
  std::uint32_t addr = 0;
  net::parse_ipv4("127.0.0.1", &addr);
  return addr;
}

// A TCP socket bound to 127.0.0.1 at a port the system picks.
net::socket_t bound_loopback_socket(std::uint16_t* port) {
  // Binding to port 0 lets the system pick a free port, and the chosen port is then read back with
  // local_endpoint. On any failure, the test is marked failed and no socket is returned.
  const net::socket_t s = net::tcp_socket();
  net::ipv4_endpoint local{loopback_addr(), 0};
  if (s == net::no_socket || net::bind_ipv4(s, local) != 0 || net::local_endpoint(s, &local) != 0) {
    ADD_FAILURE() << "cannot bind a socket on 127.0.0.1";
    if (s != net::no_socket) net::close_socket(s);
    return net::no_socket;
  }
  *port = local.port;
  return s;
}

void put16(bytes* out, std::uint16_t v, bool big_endian) {
  const auto hi = static_cast<std::uint8_t>(v >> 8);
  const auto lo = static_cast<std::uint8_t>(v);
  out->push_back(big_endian ? hi : lo);
  out->push_back(big_endian ? lo : hi);
}

// Writes the four bytes of v, most significant first when big_endian is set.
void put32(bytes* out, std::uint32_t v, bool big_endian) {
  for (int i = 0; i < 4; ++i) {
    const int shift = big_endian ? 24 - 8 * i : 8 * i;
    out->push_back(static_cast<std::uint8_t>(v >> shift));
  }
}

}  // namespace

bytes text_bytes(const std::string& text) { return bytes(text.begin(), text.end()); }

bytes concat(std::initializer_list<bytes> parts) {
  bytes all;
  for (const bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

std::string hex_upper(const bytes& data) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (std::uint8_t b : data) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 0xF]);
  }
  return out;
}

// An MSB-first CRC-32 with polynomial 0x04C11DB7, initial value 0xFFFFFFFF, no reflection and no
// final XOR (the MPEG-2 variant).
std::uint32_t crc_mpeg2(const std::uint8_t* data, std::size_t count) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < count; ++i) {
    crc ^= static_cast<std::uint32_t>(data[i]) << 24;
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
  }
  return crc;
}

// A little-endian header (magic, 0, payload length, command), then the payload. The CRC is
// computed over a copy with the bytes of each 4-byte word reversed. Trailing bytes beyond the last
// whole word are left out: with a 5-byte payload, 12 of the 13 bytes are covered. The CRC is
// appended little-endian.
bytes dev_frame_bytes(std::uint16_t magic, std::uint16_t command, const bytes& payload) {
  bytes f;
  put16(&f, magic, false);
  put16(&f, 0, false);
  put16(&f, static_cast<std::uint16_t>(payload.size()), false);
  put16(&f, command, false);
  f.insert(f.end(), payload.begin(), payload.end());
  bytes word_reversed;
  for (std::size_t w = 0; w + 4 <= f.size(); w += 4) {
    for (std::size_t k = 4; k-- > 0;) word_reversed.push_back(f[w + k]);
  }
  put32(&f, crc_mpeg2(word_reversed.data(), word_reversed.size()), false);
  return f;
}

// A big-endian header with the length before the zero word, then the payload. The CRC covers
// everything after the 2-byte magic and is appended big-endian.
bytes net_frame_bytes(std::uint16_t magic, std::uint16_t command, const bytes& payload) {
  bytes f;
  put16(&f, magic, true);
  put16(&f, static_cast<std::uint16_t>(payload.size()), true);
  put16(&f, 0, true);
  put16(&f, command, true);
  f.insert(f.end(), payload.begin(), payload.end());
  put32(&f, crc_mpeg2(f.data() + 2, f.size() - 2), true);
  return f;
}

// --- scripted_peer -----------------------------------------------------------

scripted_peer::scripted_peer(std::vector<peer_step> script) : script_(std::move(script)) {
  // The thread is started last. When binding or listening fails, there is no thread, and finish()
  // returns nothing.
  net::startup();
  listener_ = bound_loopback_socket(&port_);
  if (listener_ == net::no_socket) return;
  if (net::listen_on(listener_, 4) != 0) {
    ADD_FAILURE() << "cannot listen on 127.0.0.1";
    return;
  }
  thread_ = std::thread([this] { serve(); });
}

scripted_peer::~scripted_peer() {
  // stop_ is set before the join so that serve() and read_until leave their poll loops instead of
  // running to their time limits.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (connection_ != net::no_socket) net::close_socket(connection_);
  if (listener_ != net::no_socket) net::close_socket(listener_);
}

// Blocks until serve() has run its script and read until the client closes, or until a time limit
// passes.
bytes scripted_peer::finish() {
  if (thread_.joinable()) thread_.join();
  return received_;
}

// Reads until `total` bytes have arrived in all; false at the client's
// close, at the deadline or when asked to stop.
bool scripted_peer::read_until(std::size_t total, long double deadline) {
  std::uint8_t buffer[4096];
  // SIZE_MAX means keep reading until the client closes, stop_ is set or the deadline passes.
  while (received_.size() < total || total == SIZE_MAX) {
    if (stop_ || clock_ms() >= deadline) return false;
    const int readable = net::poll_readable(connection_);
    if (readable < 0) return false;
    if (readable == 0) {
      std::this_thread::sleep_for(poll_pause);
      continue;
    }
    const long n = net::receive_bytes(connection_, buffer, sizeof buffer);
    if (n <= 0) {
      // A client that lets go with our answer still unread resets the
      // connection instead of closing it; either way it is not left open.
      closed_ = n == 0 || net::socket_error() == RC_WSA_CONNRESET;
      return false;
    }
    received_.insert(received_.end(), buffer, buffer + n);
  }
  return true;
}

void scripted_peer::serve() {
  const long double start = clock_ms();
  // Polls for a connection for up to accept_limit_ms. When no client connects, serve() returns and
  // the peer records nothing.
  while (!stop_ && net::poll_readable(listener_) != 1) {
    if (clock_ms() - start >= accept_limit_ms) return;
    std::this_thread::sleep_for(poll_pause);
  }
  if (stop_) return;
  net::ipv4_endpoint client{};
  connection_ = net::accept_connection(listener_, &client);
  if (connection_ == net::no_socket) return;
  const long double deadline = clock_ms() + session_limit_ms;
  std::size_t expected = 0;
  // request_bytes counts the bytes each step expects. The running sum makes every read wait for
  // all bytes requested up to and including that step.
  for (const peer_step& step : script_) {
    expected += step.request_bytes;
    if (!read_until(expected, deadline)) return;
    // A step with an empty reply only consumes bytes. A short send ends the session.
    if (!step.reply.empty() && net::send_bytes(connection_, step.reply.data(), step.reply.size()) !=
                                   static_cast<long>(step.reply.size())) {
      return;
    }
  }
  read_until(SIZE_MAX, deadline);  // everything else, up to the close
}

// --- refusing_port -----------------------------------------------------------

refusing_port::refusing_port() {
  // The socket is bound but never listens, so the port it holds has no listener.
  net::startup();
  socket_ = bound_loopback_socket(&port_);
}

refusing_port::~refusing_port() {
  if (socket_ != net::no_socket) net::close_socket(socket_);
}

// --- operations --------------------------------------------------------------

const char* op_name(op o) {
  // Values outside the enumeration fall through to "?".
  switch (o) {
    case op::ozu_set_ip:
      return "ozu_set_ip";
    case op::ozu_read_baud:
      return "ozu_read_baud";
    case op::mota7_set_ip:
      return "mota7_set_ip";
    case op::plx4_set_ip:
      return "plx4_set_ip";
    case op::mota7_get_baud:
      return "mota7_get_baud";
    case op::mota7_set_baud:
      return "mota7_set_baud";
  }
  return "?";
}

ip_settings example_settings() {
  ip_settings s{};
  s.dhcp = 0;
  const std::uint8_t ip[4] = {192, 168, 1, 50};
  const std::uint8_t mask[4] = {255, 255, 255, 0};
  const std::uint8_t gateway[4] = {192, 168, 1, 1};
  for (int i = 0; i < 4; ++i) {
    s.ip[i] = ip[i];
    s.mask[i] = mask[i];
    s.gateway[i] = gateway[i];
  }
  return s;
}

// The same host and IP settings are used for every operation; the record is used only by the baud
// operations.
int call_operation(op o, std::uint16_t port, serial_settings* record) {
  const char16_t* host = u"127.0.0.1";
  const ip_settings s = example_settings();
  switch (o) {
    case op::ozu_set_ip:
      return ozu_set_ip(host, port, &s);
    case op::ozu_read_baud:
      return ozu_read_baud(host, port, record);
    case op::mota7_set_ip:
      return mota7_set_ip(host, port, &s);
    case op::plx4_set_ip:
      return plx4_set_ip(host, port, &s);
    case op::mota7_get_baud:
      return mota7_get_baud(host, port, record);
    case op::mota7_set_baud:
      return mota7_set_baud(host, port, record);
  }
  return -1;
}

void PrintTo(const op_case& c, std::ostream* os) { *os << op_name(c.operation) << "/" << c.name; }

std::string case_name(const ::testing::TestParamInfo<op_case>& param) { return param.param.name; }

// The peer starts before the call, and only the call itself is timed. finish() joins the peer
// before the received bytes are read.
outcome run_case(const op_case& c) {
  scripted_peer peer(c.script);
  outcome o;
  o.record = c.record_in;
  const long double start = clock_ms();
  o.result = call_operation(c.operation, peer.port(), &o.record);
  o.elapsed_ms = static_cast<double>(clock_ms() - start);
  o.received = peer.finish();
  o.client_closed = peer.client_closed();
  return o;
}

// Both sides are compared as hex, so a mismatch shows up as readable digits. Each serial field is
// compared one by one.
void check_outcome(const op_case& c, const outcome& o) {
  EXPECT_EQ(o.result, c.expected_result);
  EXPECT_EQ(hex_upper(o.received), hex_upper(c.expected_request));
  EXPECT_TRUE(o.client_closed) << "the connection was left open";
  EXPECT_EQ(o.record.marker, c.record_out.marker);
  EXPECT_EQ(o.record.baud_index, c.record_out.baud_index);
  EXPECT_EQ(o.record.line_format, c.record_out.line_format);
  EXPECT_EQ(o.record.zero, c.record_out.zero);
}

}  // namespace volm::test
