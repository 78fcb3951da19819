// The connection tests of the search on loopback: each unit at its own
// 127.78.0.x address listens on the main port, the second port, both or
// neither.
#include "protocol/probe_pool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/sockets.h"
#include "protocol/device_record.h"

namespace volm {
namespace {

std::uint32_t addr_of(const std::string& text) {
  std::uint32_t a = 0;
  EXPECT_TRUE(net::parse_ipv4(text.c_str(), &a)) << text;
  return a;
}

struct listener {
  net::socket_t s = net::no_socket;
  listener(const std::string& addr, std::uint16_t port) {
    s = net::tcp_socket();
    EXPECT_EQ(net::bind_ipv4(s, {addr_of(addr), port}), 0) << addr << ":" << port;
    EXPECT_EQ(net::listen_on(s, 64), 0);
  }
  ~listener() { net::close_socket(s); }
  listener(const listener&) = delete;
  listener& operator=(const listener&) = delete;
};

std::uint16_t free_port() {
  listener probe("127.78.0.1", 0);
  net::ipv4_endpoint bound;
  net::local_endpoint(probe.s, &bound);
  return bound.port;
}

struct unit_case {
  bool main;
  bool alt;
  bool both_busy;
  int status;
};

// Every combination, many times over, through a pool allowed only a few
// attempts at once: the statuses come out by id whatever the order.
TEST(ProbePool, StatusOfEachUnitWithFewAttemptsAtOnce) {
  const unit_case kinds[] = {{true, false, false, STATUS_ONLINE},
                             {true, true, true, STATUS_IN_USE},
                             {true, false, true, STATUS_IN_USE},
                             {false, true, false, STATUS_IN_USE},
                             {false, false, false, STATUS_UNREACHABLE}};
  probe_ports ports;
  ports.main = free_port();
  ports.alt = free_port();
  ports.timeout_ms = 200;
  std::vector<std::unique_ptr<listener>> listeners;
  std::vector<int> expected;
  for (int i = 0; i < 40; ++i) {
    const unit_case& k = kinds[i % 5];
    const std::string addr = "127.78.1." + std::to_string(10 + i);
    if (k.main) listeners.push_back(std::make_unique<listener>(addr, ports.main));
    if (k.alt) listeners.push_back(std::make_unique<listener>(addr, ports.alt));
    expected.push_back(k.status);
  }
  probe_pool pool(ports, 3);
  for (int i = 0; i < 40; ++i) {
    pool.submit(static_cast<std::size_t>(i), addr_of("127.78.1." + std::to_string(10 + i)),
                kinds[i % 5].both_busy);
  }
  EXPECT_EQ(pool.finish(), expected);
}

// Nothing submitted: nothing to wait for. An id never submitted stays not
// evaluated.
TEST(ProbePool, EmptyAndGaps) {
  {
    probe_pool pool(probe_ports{});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(pool.finish().empty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  }
  probe_ports ports;
  ports.main = free_port();
  ports.alt = free_port();
  listener l("127.78.2.1", ports.main);
  probe_pool pool(ports);
  pool.submit(2, addr_of("127.78.2.1"), false);
  EXPECT_EQ(pool.finish(), (std::vector<int>{STATUS_NOT_EVALUATED, STATUS_NOT_EVALUATED,
                                             STATUS_ONLINE}));
}

}  // namespace
}  // namespace volm
