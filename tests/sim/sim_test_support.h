// Helpers shared by the simulator's tests: unit addresses on loopback that
// other test processes do not use, a client socket that sends a request and
// collects what comes back, and a simulator core running on its own thread.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "protocol/byte_order.h"
#include "protocol/dev_frame.h"
#include "sim/sim_server.h"

namespace volm::sim::test {

// TCP ports of the tests' units sit this far above the real ones, away from
// anything a developer may run on 10001.
inline constexpr int TEST_TCP_OFFSET = 23000;

// 127.77.<per process>.<host>: all of 127/8 is local on Linux, and the
// process id keeps test programs that run side by side apart.
inline std::uint32_t test_address(unsigned host) {
  const unsigned third = 20 + static_cast<unsigned>(getpid()) % 200;
  return htonl(127u << 24 | 77u << 16 | third << 8 | host);
}

inline std::uint32_t loopback() { return htonl(INADDR_LOOPBACK); }

inline std::vector<std::uint8_t> request_frame(std::uint16_t command,
                                               std::vector<std::uint8_t> payload = {}) {
  std::vector<std::uint8_t> frame(payload.size() + DEV_FRAME_OVERHEAD, 0);
  detail::put_le16(frame.data() + DEV_FRAME_OFFSET_MAGIC, DEV_FRAME_MAGIC_REQUEST);
  detail::put_le16(frame.data() + DEV_FRAME_OFFSET_LENGTH,
                   static_cast<std::uint16_t>(payload.size()));
  detail::put_le16(frame.data() + DEV_FRAME_OFFSET_COMMAND, command);
  std::copy(payload.begin(), payload.end(), frame.begin() + DEV_FRAME_OFFSET_PAYLOAD);
  frame_seal(frame.data());
  return frame;
}

struct datagram {
  std::vector<std::uint8_t> bytes;
  std::uint32_t source = 0;
  std::uint16_t source_port = 0;
  long at_ms = 0;  // after the request was sent
};

// A UDP socket on loopback playing the PC's side.
class pc_socket {
 public:
  explicit pc_socket(std::uint32_t local = loopback()) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = local;
    bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
  }
  ~pc_socket() { ::close(fd_); }
  pc_socket(const pc_socket&) = delete;
  pc_socket& operator=(const pc_socket&) = delete;

  bool bound() const { return bound_; }

  void send(const std::vector<std::uint8_t>& bytes, std::uint32_t to, std::uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = to;
    sa.sin_port = htons(port);
    start_ = std::chrono::steady_clock::now();
    ASSERT_EQ(
        ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa),
        static_cast<ssize_t>(bytes.size()));
  }

  // Everything that arrives within window_ms of the last send.
  std::vector<datagram> collect(long window_ms) {
    std::vector<datagram> got;
    const auto end = start_ + std::chrono::milliseconds(window_ms);
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            end - std::chrono::steady_clock::now())
                            .count();
      if (left <= 0) return got;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      datagram d;
      d.bytes.resize(4096);
      sockaddr_in from{};
      socklen_t len = sizeof from;
      const ssize_t n = ::recvfrom(fd_, d.bytes.data(), d.bytes.size(), 0,
                                   reinterpret_cast<sockaddr*>(&from), &len);
      if (n < 0) continue;
      d.bytes.resize(static_cast<std::size_t>(n));
      d.source = from.sin_addr.s_addr;
      d.source_port = ntohs(from.sin_port);
      d.at_ms = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now() - start_)
                                      .count());
      got.push_back(std::move(d));
    }
  }

 private:
  int fd_ = -1;
  bool bound_ = false;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// A TCP connection playing the PC's side of the command port.
class tcp_client {
 public:
  tcp_client(std::uint32_t address, std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = address;
    sa.sin_port = htons(port);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
  }
  ~tcp_client() { ::close(fd_); }
  tcp_client(const tcp_client&) = delete;
  tcp_client& operator=(const tcp_client&) = delete;

  bool connected() const { return connected_; }

  bool send(const void* data, std::size_t size) {
    return ::send(fd_, data, size, MSG_NOSIGNAL) == static_cast<ssize_t>(size);
  }
  bool send(const std::string& text) { return send(text.data(), text.size()); }
  bool send(const std::vector<std::uint8_t>& bytes) { return send(bytes.data(), bytes.size()); }

  // What arrives until `count` bytes are there, the peer closes or
  // timeout_ms pass; peer_closed() tells which.
  std::vector<std::uint8_t> read(std::size_t count, long timeout_ms) {
    std::vector<std::uint8_t> got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (got.size() < count && !peer_closed_) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            end - std::chrono::steady_clock::now())
                            .count();
      if (left <= 0) break;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      std::uint8_t buffer[8192];
      const ssize_t n = ::recv(fd_, buffer, std::min(sizeof buffer, count - got.size()), 0);
      if (n <= 0) {
        peer_closed_ = true;
        break;
      }
      got.insert(got.end(), buffer, buffer + n);
    }
    return got;
  }
  std::string read_text(std::size_t count, long timeout_ms) {
    const auto bytes = read(count, timeout_ms);
    return std::string(bytes.begin(), bytes.end());
  }
  // True when the peer ends the connection within timeout_ms; bytes that
  // still arrive before the end are dropped.
  bool closed_within(long timeout_ms) {
    read(1u << 20, timeout_ms);
    return peer_closed_;
  }
  bool peer_closed() const { return peer_closed_; }

 private:
  int fd_ = -1;
  bool connected_ = false;
  bool peer_closed_ = false;
};

inline bool accepts_tcp(std::uint32_t address, std::uint16_t port) {
  tcp_client c(address, port);
  return c.connected();
}

inline std::vector<std::string> read_lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline std::vector<std::string> lines_starting(const std::string& path, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& l : read_lines(path))
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

// The log lines starting with prefix, waiting up to timeout_ms for at least
// `count` of them (the server writes some lines after it has answered).
inline std::vector<std::string> wait_for_lines(const std::string& path, const std::string& prefix,
                                               std::size_t count, long timeout_ms = 2000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    auto lines = lines_starting(path, prefix);
    if (lines.size() >= count || std::chrono::steady_clock::now() >= end) return lines;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// True when some line starting with prefix contains every part.
inline bool has_line(const std::string& path, const std::string& prefix,
                     const std::vector<std::string>& parts) {
  for (const std::string& line : lines_starting(path, prefix)) {
    bool all = true;
    for (const std::string& part : parts) all = all && line.find(part) != std::string::npos;
    if (all) return true;
  }
  return false;
}

inline int next_log_number() {
  static int number = 0;
  return ++number;
}

inline std::string temp_path(const std::string& name) {
  return ::testing::TempDir() + "volmsim_" + std::to_string(getpid()) + "_" + name;
}

// The simulator core serving on its own thread for the life of the object.
class running_sim {
 public:
  running_sim(std::vector<sim_unit> units, sim_server_options options = {})
      : log_path_(temp_path("log" + std::to_string(next_log_number()) + ".txt")) {
    log_.open(log_path_.c_str());
    if (options.udp_port == PORT_DEVICE_DISCOVERY) options.udp_port = 0;
    if (options.tcp_port_offset == 0) options.tcp_port_offset = TEST_TCP_OFFSET;
    server_ = std::make_unique<sim_server>(std::move(units), default_modules(), log_, options);
    opened_ = server_->open(&error_) == 0;
    if (opened_) thread_ = std::thread([this] { server_->run(); });
  }
  ~running_sim() {
    stop();
    std::remove(log_path_.c_str());
  }
  running_sim(const running_sim&) = delete;
  running_sim& operator=(const running_sim&) = delete;

  void stop() {
    if (thread_.joinable()) {
      server_->request_stop();
      thread_.join();
    }
  }
  bool opened() const { return opened_; }
  const std::string& error() const { return error_; }
  std::uint16_t port() const { return server_->udp_port(); }
  const std::string& log_path() const { return log_path_; }

 private:
  std::string log_path_;
  sim_log log_;
  std::unique_ptr<sim_server> server_;
  std::string error_;
  bool opened_ = false;
  std::thread thread_;
};

}  // namespace volm::sim::test
