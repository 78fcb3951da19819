// The few POSIX socket calls the simulator needs beyond the sockets seam:
// one datagram socket that learns each request's destination address
// (IP_PKTINFO) and answers from any of the units' addresses, listening
// stream sockets, and a descriptor owner. The simulator is a Linux test
// tool, so these are not part of the portable seam.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/sockets.h"

namespace volm::sim {

// Owns one file descriptor; -1 is none.
class unique_fd {
 public:
  unique_fd() = default;
  explicit unique_fd(int fd) : fd_(fd) {}
  ~unique_fd() { reset(); }
  unique_fd(unique_fd&& other) noexcept : fd_(other.release()) {}
  unique_fd& operator=(unique_fd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  unique_fd(const unique_fd&) = delete;
  unique_fd& operator=(const unique_fd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

// "a.b.c.d:port".
std::string endpoint_text(net::ipv4_endpoint ep);

// A datagram socket on 0.0.0.0:port (0 = any free port) that receives
// broadcasts and reports each datagram's destination address. On failure an
// invalid descriptor and the reason in *error.
unique_fd open_discovery_socket(std::uint16_t port, std::string* error);

// The port a socket is bound to, 0 when unknown.
std::uint16_t bound_port(int fd);

// Receives one datagram without waiting. The byte count (possibly cut to
// capacity), or -1 when nothing was there or the receive failed.
long receive_datagram(int fd, std::uint8_t* buffer, std::size_t capacity,
                      net::ipv4_endpoint* source, std::uint32_t* destination,
                      int* interface_index = nullptr);

// Sends a datagram whose source address is `from` (a local address of this
// host), out of the given interface (0: as routed). 0, or -1 with the
// reason in *error.
int send_datagram_from(int fd, std::uint32_t from, net::ipv4_endpoint to, const std::uint8_t* data,
                       std::size_t size, std::string* error, int interface_index = 0);

// The same from from:port, through a socket of its own for this one send.
int send_datagram_from_port(std::uint32_t from, std::uint16_t port, net::ipv4_endpoint to,
                            const std::uint8_t* data, std::size_t size, std::string* error,
                            int interface_index = 0);

// A non-blocking listening stream socket on address:port.
unique_fd open_listener(std::uint32_t address, std::uint16_t port, std::string* error);

// Accepts one pending connection as a non-blocking socket; invalid when
// none is pending.
unique_fd accept_pending(int listener, net::ipv4_endpoint* peer);

// A pipe whose read end wakes poll() when a byte is written to the other.
bool open_wake_pipe(unique_fd* read_end, unique_fd* write_end);

}  // namespace volm::sim
