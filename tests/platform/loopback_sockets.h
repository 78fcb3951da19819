// Small helpers for the sockets seam's loopback tests: dotted text to an
// address, a socket closed at the end of its scope, the port it was bound to.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/sockets.h"

namespace volm::net {

inline std::uint32_t addr_of(const char* text) {
  std::uint32_t a = 0;
  EXPECT_TRUE(parse_ipv4(text, &a)) << text;
  return a;
}

struct owned {
  socket_t s;
  explicit owned(socket_t v) : s(v) {}
  ~owned() {
    if (s != no_socket) close_socket(s);
  }
  owned(const owned&) = delete;
  owned& operator=(const owned&) = delete;
};

inline std::uint16_t port_of(socket_t s) {
  ipv4_endpoint bound;
  EXPECT_EQ(local_endpoint(s, &bound), 0);
  return bound.port;
}

}  // namespace volm::net
