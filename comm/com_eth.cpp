#include "comm/com_eth.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <thread>
#include <utility>

#include "platform/check.h"
#include "platform/last_error.h"
#include "platform/result_codes.h"
#include "support/textconv.h"
#include "support/useful.h"

namespace volm {
namespace {

// The connect is noticed at most this late; it bounds the wake-ups of a
// waiting connect to ten a second.
constexpr long double connect_poll_period_ms = 100.0L;
// Dotted-decimal hosts are short; a longer text cannot be one anyway.
constexpr std::size_t host_buffer_bytes = 128;

// Closes a socket we opened unless it was handed on to the caller, so that no
// failure path can leave one open.
class socket_owner {
 public:
  explicit socket_owner(net::socket_t s) : s_(s) {}
  socket_owner(const socket_owner&) = delete;
  socket_owner& operator=(const socket_owner&) = delete;
  ~socket_owner() {
    if (s_ != net::no_socket) net::close_socket(s_);
  }
  net::socket_t get() const { return s_; }
  net::socket_t release() { return std::exchange(s_, net::no_socket); }

 private:
  net::socket_t s_;
};

bool host_to_address(const char16_t* host, std::uint32_t* addr) {
  // Zero-filled, so a text that cannot be converted stays empty and fails
  // to parse rather than reading stale bytes.
  char text[host_buffer_bytes] = {};
  wide_to_utf8(host, text, sizeof text);
  return net::parse_ipv4(text, addr);
}

void sleep_ms(long double ms) {
  std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(static_cast<double>(ms)));
}

// Waits for a connect in progress. Returns 0 once connected, -1 at the
// time-out or when the test fails; *needs_timeout_error is set when the test
// failed without a sockets error of its own.
int poll_until_connected(net::socket_t s, unsigned timeout_ms, bool* needs_timeout_error) {
  const long double start = clock_ms();
  const auto limit = static_cast<long double>(timeout_ms);
  for (;;) {
    const long double elapsed = clock_ms() - start;
    if (elapsed >= limit) return -1;
    const int connected = net::poll_connected(s);
    if (connected < 0) {
      *needs_timeout_error = net::socket_error() == 0;
      return -1;
    }
    if (connected == 1) return 0;
    // Never sleep past the time-out: a short time-out must not cost a
    // whole poll period more than asked for.
    sleep_ms(std::min(connect_poll_period_ms, limit - elapsed));
  }
}

int connect_blocking(net::socket_t s, const net::ipv4_endpoint& remote) {
  const int result = net::connect_ipv4(s, remote);
  if (result == -1 && net::socket_error() == 0) net::set_socket_error(RC_WSA_TIMEDOUT);
  return result;
}

}  // namespace

int com_eth_startup() { return net::startup() ? 1 : 0; }

int com_eth_cleanup() {
  net::cleanup();
  return 1;
}

net::socket_t com_eth_connect(const char16_t* host, std::uint16_t port, unsigned timeout_ms) {
  net::ipv4_endpoint remote{};
  remote.port = port;
  if (!host_to_address(host, &remote.addr)) {
    set_last_error(RC_NOT_CONNECTED);
    return net::no_socket;
  }
  socket_owner owner(net::tcp_socket());
  if (owner.get() == net::no_socket) {
    set_last_error(RC_INVALID_HANDLE);
    return net::no_socket;
  }
  if (com_eth_connect_timeout(owner.get(), remote, timeout_ms) == -1) {
    set_last_error(RC_NOT_CONNECTED);
    return net::no_socket;  // the owner closes the socket
  }
  return owner.release();
}

int com_eth_connect_timeout(net::socket_t s, const net::ipv4_endpoint& remote,
                            unsigned timeout_ms) {
  // Without non-blocking mode there is no way to bound the wait: connect in
  // blocking mode and leave the socket's mode alone.
  if (net::set_nonblocking(s, true) != 0) return connect_blocking(s, remote);

  int result = net::connect_ipv4(s, remote);
  const int error = net::socket_error();
  bool needs_timeout_error = false;
  if (result == -1 && error == RC_WSA_WOULDBLOCK) {
    result = poll_until_connected(s, timeout_ms, &needs_timeout_error);
  } else {
    needs_timeout_error = result == -1 && error == 0;
  }
  net::set_nonblocking(s, false);
  if (needs_timeout_error) net::set_socket_error(RC_WSA_TIMEDOUT);
  return result;
}

int com_eth_probe(const char16_t* host, std::uint16_t port, unsigned timeout_ms) {
  const net::socket_t s = com_eth_connect(host, port, timeout_ms);
  if (s == net::no_socket) return 0;
  com_eth_close(s);
  return 1;
}

int com_eth_send(net::socket_t s, const void* data, std::uint32_t length, std::uint32_t* count) {
  VOLM_CHECK_NAMED(s != net::no_socket, "hSocket");
  const long sent = net::send_bytes(s, data, length);
  if (sent < 0) {
    if (count) *count = 0;
    return RC_TIMEOUT;
  }
  if (count) *count = static_cast<std::uint32_t>(sent);
  return RC_SUCCESS;
}

int com_eth_recv(net::socket_t s, void* buffer, std::uint32_t size, std::uint32_t* count) {
  VOLM_CHECK_NAMED(s != net::no_socket, "hSocket");
  VOLM_CHECK_NAMED(count != nullptr, "bread");
  const int readable = net::poll_readable(s);
  if (readable < 0) return RC_TIMEOUT;
  if (readable == 0) {
    *count = 0;
    return RC_SUCCESS;
  }
  const long received = net::receive_bytes(s, buffer, size);
  if (received < 0) return RC_TIMEOUT;
  *count = static_cast<std::uint32_t>(received);
  return RC_SUCCESS;
}

int com_eth_readable(net::socket_t s) {
  VOLM_CHECK_NAMED(s != net::no_socket, "hSocket");
  return net::poll_readable(s);
}

int com_eth_close(net::socket_t s) {
  VOLM_CHECK_NAMED(s != net::no_socket, "hSocket");
  return net::close_socket(s) == 0 ? 1 : 0;
}

int com_eth_valid(net::socket_t s) { return s != net::no_socket ? 1 : 0; }

int com_eth_nonblocking(net::socket_t s, const unsigned long* mode) {
  if (mode == nullptr) {
    net::set_socket_error(10014);  // bad address, as the platform reports it
    return -1;
  }
  return net::set_nonblocking(s, *mode != 0);
}

int com_eth_purge(net::socket_t) { return RC_SUCCESS; }

int com_eth_udp_open(const char* local_addr, std::uint16_t port, int receive_buffer_bytes,
                     net::socket_t* out) {
  if (out == nullptr) return RC_INVALID_PARAMETER;
  *out = net::no_socket;
  net::ipv4_endpoint local{};
  local.port = port;
  if (!net::parse_ipv4(local_addr, &local.addr)) return RC_INVALID_PARAMETER;

  socket_owner owner(net::udp_socket());
  if (owner.get() == net::no_socket) return RC_INVALID_HANDLE;
  const net::socket_t s = owner.get();
  const bool failed =
      net::set_broadcast(s, true) != 0 || net::set_reuse_address(s, true) != 0 ||
      (receive_buffer_bytes > 0 && net::set_receive_buffer(s, receive_buffer_bytes) != 0) ||
      net::bind_ipv4(s, local) != 0;
  if (failed) {
    const int error = net::socket_error();
    return error != 0 ? error : RC_OPEN_FAILED;
  }
  *out = owner.release();
  return RC_SUCCESS;
}

int com_eth_udp_send(net::socket_t s, const void* data, std::uint32_t length,
                     net::ipv4_endpoint remote) {
  VOLM_CHECK_NAMED(s != net::no_socket, "hSocket");
  return net::send_to(s, data, length, remote) < 0 ? RC_TIMEOUT : RC_SUCCESS;
}

int com_eth_udp_recv(net::socket_t s, void* buffer, std::uint32_t size, std::uint32_t* count,
                     net::ipv4_endpoint* source) {
  VOLM_CHECK_NAMED(s != net::no_socket, "hSocket");
  VOLM_CHECK_NAMED(count != nullptr, "bread");
  const int readable = net::poll_readable(s);
  if (readable < 0) return RC_TIMEOUT;
  if (readable == 0) {
    *count = 0;
    return RC_SUCCESS;
  }
  const long received = net::receive_from(s, buffer, size, source);
  if (received < 0) return RC_TIMEOUT;
  *count = static_cast<std::uint32_t>(received);
  return RC_SUCCESS;
}

int com_eth_udp_close(net::socket_t s) { return com_eth_close(s); }

}  // namespace volm
