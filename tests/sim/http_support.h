// Helpers for the tests of the configuration blocks: the requests the
// program sends, a client that may speak from a chosen loopback address
// (logins are per client address), and the parts of an answer.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sim/hex_text.h"
#include "sim_test_support.h"

namespace volm::sim::test {

inline constexpr std::uint16_t HTTP_PORT = PORT_DEVICE_HTTP + TEST_TCP_OFFSET;

inline std::string get_request(const std::string& target, const std::string& host = "unit") {
  return "GET " + target + " HTTP/1.0\r\nHost: " + host + "\r\nUser-Agent: VOLMCfg v1.6\r\n\r\n";
}

inline std::string post_request(const std::string& target, const std::string& body) {
  return "POST " + target + " HTTP/1.0\r\nHost: unit\r\nUser-Agent: VOLMCfg v1.6\r\n" +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

inline std::string block_target(std::uint16_t block) {
  char text[16];
  std::snprintf(text, sizeof text, "/%04X.b2", static_cast<unsigned>(block));
  return text;
}

inline std::string hex_of(const std::vector<std::uint8_t>& bytes) {
  return hex_text(bytes.data(), bytes.size());
}

// 32 bytes: user and password, each NUL-padded to 16.
inline std::string login_body(const std::string& user, const std::string& password) {
  std::vector<std::uint8_t> body(32, 0);
  std::memcpy(body.data(), user.data(), std::min<std::size_t>(user.size(), 16));
  std::memcpy(body.data() + 16, password.data(), std::min<std::size_t>(password.size(), 16));
  return hex_of(body);
}

// One connection from `local` (an address of this host) to a unit.
class http_client {
 public:
  http_client(std::uint32_t unit, std::uint32_t local = loopback(),
              std::uint16_t port = HTTP_PORT) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = local;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = unit;
    to.sin_port = htons(port);
    connected_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0 &&
                 ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
  }
  ~http_client() { ::close(fd_); }
  http_client(const http_client&) = delete;
  http_client& operator=(const http_client&) = delete;

  bool connected() const { return connected_; }
  // Sends what it can; false when the peer refused some of it.
  bool send(const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::send(fd_, text.data() + done, text.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }
  // What arrives until the peer closes or timeout_ms pass; each receive's
  // size and time are kept to see how an answer was paced.
  std::string read_all(long timeout_ms) {
    std::string got;
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::milliseconds(timeout_ms);
    while (!closed_) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            end - std::chrono::steady_clock::now())
                            .count();
      if (left <= 0) break;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char buffer[8192];
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) {
        closed_ = true;
        break;
      }
      got.append(buffer, static_cast<std::size_t>(n));
      pieces_.push_back(static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now() - start)
                                              .count()));
    }
    return got;
  }
  bool closed() const { return closed_; }
  // The arrival time (ms after read_all began) of each piece received.
  const std::vector<long>& pieces() const { return pieces_; }

 private:
  int fd_ = -1;
  bool connected_ = false;
  bool closed_ = false;
  std::vector<long> pieces_;
};

struct http_answer {
  bool connected = false;
  bool closed = false;  // the unit ended the connection after answering
  std::string text;
  std::string status_line() const { return text.substr(0, text.find("\r\n")); }
  std::string body() const {
    const std::size_t end = text.find("\r\n\r\n");
    return end == std::string::npos ? "" : text.substr(end + 4);
  }
};

// One request on its own connection, as the program makes it.
inline http_answer http_exchange(std::uint32_t unit, const std::string& request,
                                 std::uint32_t local = loopback(), long timeout_ms = 1000) {
  http_answer a;
  http_client c(unit, local);
  a.connected = c.connected();
  if (!a.connected) return a;
  c.send(request);
  a.text = c.read_all(timeout_ms);
  a.closed = c.closed();
  return a;
}

inline std::string get_block(std::uint32_t unit, std::uint16_t block) {
  return http_exchange(unit, get_request(block_target(block))).body();
}

inline std::string post_block(std::uint32_t unit, std::uint16_t block, const std::string& hex,
                              std::uint32_t local = loopback()) {
  return http_exchange(unit, post_request(block_target(block), hex), local).body();
}

}  // namespace volm::sim::test
