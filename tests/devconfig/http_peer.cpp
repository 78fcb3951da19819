#include "http_peer.h"

#include <chrono>
#include <cstdlib>
#include <utility>

#include <gtest/gtest.h>

#include "platform/result_codes.h"
#include "support/useful.h"

namespace volm::test {
namespace {

// The longest client wait is the 2500 ms collection; the server gives up
// well after that, so a faulty client cannot hang a test.
constexpr long double accept_limit_ms = 4000.0L;
// Counted from the accept, this one deadline bounds reading the request, streaming filler and the
// final read.
constexpr long double session_limit_ms = 8000.0L;
// A streaming unit stops by itself after this much, far past any bound.
constexpr std::size_t stream_cap_bytes = 64u * 1024u * 1024u;
constexpr std::size_t stream_chunk_bytes = 16 * 1024;
constexpr auto poll_pause = std::chrono::milliseconds(1);
constexpr char header_end[] = "\r\n\r\n";
// The leading CR LF anchors the match at the start of a header line, so the request line cannot
// match; the name and spacing must be exact.
constexpr char length_header[] = "\r\nContent-Length: ";

// Binding port 0 lets the system choose a free port, which local_endpoint reads back for port().
net::socket_t bound_loopback_listener(std::uint16_t* port) {
  std::uint32_t addr = 0;
  net::parse_ipv4("127.0.0.1", &addr);
  const net::socket_t s = net::tcp_socket();
  net::ipv4_endpoint local{addr, 0};
  if (s == net::no_socket || net::bind_ipv4(s, local) != 0 || net::local_endpoint(s, &local) != 0 ||
      net::listen_on(s, 4) != 0) {
    // Marks the test failed without ending it; returning no_socket makes the constructor skip the
    // server thread.
    ADD_FAILURE() << "cannot listen on 127.0.0.1";
    if (s != net::no_socket) net::close_socket(s);
    return net::no_socket;
  }
  *port = local.port;
  return s;
}

// Body length a request announces; 0 without a Content-Length header.
std::size_t announced_body_length(const std::string& headers) {
  const std::size_t at = headers.find(length_header);
  if (at == std::string::npos) return 0;
  // strtoul stops at the first non-digit, so "8\r\n" yields 8 and a header without digits yields
  // 0; sizeof minus one skips the NUL.
  return std::strtoul(headers.c_str() + at + sizeof length_header - 1, nullptr, 10);
}

}  // namespace

http_peer::http_peer(http_behaviour behaviour) : behaviour_(std::move(behaviour)) {
  net::startup();
  listener_ = bound_loopback_listener(&port_);
  // With no thread, the joinable checks in finish and stop return at once.
  if (listener_ != net::no_socket) thread_ = std::thread([this] { serve(); });
}

http_peer::~http_peer() {
  // Joining first means the server thread no longer touches the sockets when they are closed.
  stop();
  // close_after has already closed this socket and set it to no_socket, so it is not closed twice.
  if (connection_ != net::no_socket) net::close_socket(connection_);
  if (listener_ != net::no_socket) net::close_socket(listener_);
}

std::string http_peer::finish() {
  // Unlike stop, this leaves stop_ unset, so the session runs until the client closes or a
  // deadline passes.
  if (thread_.joinable()) thread_.join();
  return received_;
}

void http_peer::stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

bool http_peer::client_connected() const {
  // A connection still waiting in the listen queue also counts, for when the session ended before
  // accepting it.
  return accepted_ || (listener_ != net::no_socket && net::poll_readable(listener_) == 1);
}

// Appends whatever arrives next; false at the client's close, at the
// deadline or when asked to stop.
bool http_peer::wait_for_bytes(long double deadline) {
  char buffer[4096];
  for (;;) {
    if (stop_ || clock_ms() >= deadline) return false;
    const int readable = net::poll_readable(connection_);
    if (readable < 0) return false;
    if (readable == 1) break;
    std::this_thread::sleep_for(poll_pause);
  }
  const long n = net::receive_bytes(connection_, buffer, sizeof buffer);
  // Zero is an orderly close and a negative count an error; both end the session as closed.
  if (n <= 0) {
    closed_ = true;
    return false;
  }
  received_.append(buffer, static_cast<std::size_t>(n));
  return true;
}

bool http_peer::read_request(long double deadline) {
  std::size_t end = std::string::npos;
  while ((end = received_.find(header_end)) == std::string::npos) {
    if (!wait_for_bytes(deadline)) return false;
  }
  // Take a request "POST E813 HTTP/1.0\r\nContent-Length: 8\r\n\r\n" plus 8 bytes: total is the
  // offset of the blank line, plus 4, plus 8. The slice ends with the last header's CR LF, so a
  // Content-Length inside the body is never read.
  const std::size_t total =
      end + sizeof header_end - 1 + announced_body_length(received_.substr(0, end + 2));
  while (received_.size() < total) {
    if (!wait_for_bytes(deadline)) return false;
  }
  return true;
}

// Keeps the client's receive queue full until it goes away; sends never
// block, so a client that neither reads nor closes cannot hang the test.
void http_peer::stream_filler(long double deadline) {
  const std::string chunk(stream_chunk_bytes, '0');
  // Non-blocking sends let the loop check stop_ and the deadline between chunks.
  net::set_nonblocking(connection_, true);
  while (!stop_ && clock_ms() < deadline && sent_ < stream_cap_bytes) {
    const long n = net::send_bytes(connection_, chunk.data(), chunk.size());
    if (n > 0) {
      sent_ += static_cast<std::size_t>(n);
    } else if (net::socket_error() == RC_WSA_WOULDBLOCK) {
      std::this_thread::sleep_for(poll_pause);
    } else {
      closed_ = true;  // reset by the client's close
      return;
    }
  }
}

void http_peer::read_until_close(long double deadline) {
  while (wait_for_bytes(deadline)) {
  }
}

void http_peer::serve() {
  const long double start = clock_ms();
  // Polling rather than a blocking accept lets stop and the 4000 ms accept limit end the wait.
  while (!stop_ && net::poll_readable(listener_) != 1) {
    if (clock_ms() - start >= accept_limit_ms) return;
    std::this_thread::sleep_for(poll_pause);
  }
  if (stop_) return;
  net::ipv4_endpoint client{};
  connection_ = net::accept_connection(listener_, &client);
  if (connection_ == net::no_socket) return;
  accepted_ = true;
  const long double deadline = clock_ms() + session_limit_ms;
  // An incomplete request gets no reply at all.
  if (!read_request(deadline)) return;
  const std::string& reply = behaviour_.reply;
  if (!reply.empty()) {
    const long n = net::send_bytes(connection_, reply.data(), reply.size());
    // A send that moves fewer bytes than the whole reply ends the session.
    if (n != static_cast<long>(reply.size())) return;
    sent_ += reply.size();
  }
  for (const auto& [pause_ms, piece] : behaviour_.later) {
    std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
    const long n = net::send_bytes(connection_, piece.data(), piece.size());
    if (n != static_cast<long>(piece.size())) return;
    sent_ += piece.size();
  }
  if (behaviour_.close_after) {
    net::close_socket(std::exchange(connection_, net::no_socket));
    return;
  }
  if (behaviour_.stream) stream_filler(deadline);
  // This drain is what finish waits for when the client keeps the connection open.
  if (!closed_) read_until_close(deadline);
}

}  // namespace volm::test
