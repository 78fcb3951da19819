// Waiting on several sockets at once, on loopback, the same on every system.
#include "platform/sockets.h"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/loopback_sockets.h"

namespace volm::net {
namespace {

// Each test brackets its work with startup() and cleanup(). If SetUp fails its assertion, the test
// body is skipped, but TearDown still runs.
class PollSockets : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(startup()); }
  void TearDown() override { cleanup(); }
};

TEST_F(PollSockets, ReadableOnesAreMarkedOthersWaitTheTimeOut) {
  owned a(udp_socket()), b(udp_socket()), sender(udp_socket());
  ASSERT_EQ(bind_ipv4(a.s, {addr_of("127.0.0.1"), 0}), 0);
  ASSERT_EQ(bind_ipv4(b.s, {addr_of("127.0.0.1"), 0}), 0);
  // Only two of the three entries get a socket. entries[2] keeps its default-constructed state,
  // and every poll below is expected to leave it not ready.
  poll_entry entries[3];
  entries[0].s = a.s;
  entries[1].s = b.s;  // entries[2] holds no socket: never ready

  const auto start = std::chrono::steady_clock::now();
  // With nothing sent, the poll is expected to find no entry ready and to use up its timeout. The
  // check below asks for at least 70 of the 80 ms, leaving 10 ms of slack for timer granularity.
  EXPECT_EQ(poll_sockets(entries, 3, 80), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(70));

  const char byte = 'x';
  ASSERT_EQ(send_to(sender.s, &byte, 1, {addr_of("127.0.0.1"), port_of(b.s)}), 1);
  // Only b was sent to, so the count of ready entries must be 1. That count must agree with the
  // three ready flags checked next.
  EXPECT_EQ(poll_sockets(entries, 3, 1000), 1);
  EXPECT_FALSE(entries[0].ready);
  EXPECT_TRUE(entries[1].ready);
  EXPECT_FALSE(entries[2].ready);
}

TEST_F(PollSockets, ConnectDoneIsReadyRefusedOrNot) {
  owned listener(tcp_socket());
  ASSERT_EQ(bind_ipv4(listener.s, {addr_of("127.0.0.1"), 0}), 0);
  ASSERT_EQ(listen_on(listener.s, 4), 0);
  owned closed(tcp_socket());
  ASSERT_EQ(bind_ipv4(closed.s, {addr_of("127.0.0.1"), 0}), 0);  // bound, never listening
  const std::uint16_t open_port = port_of(listener.s), shut_port = port_of(closed.s);
  // Each case pairs a target port with the poll_connected result expected once the connect has
  // finished: 1 for the listener, 0 for the socket that is bound but not listening.
  const struct {
    std::uint16_t port;
    int connected;
  } cases[] = {{open_port, 1}, {shut_port, 0}};
  for (const auto& c : cases) {
    owned s(tcp_socket());
    ASSERT_EQ(set_nonblocking(s.s, true), 0);
    // The return value is not checked. On a non-blocking socket the connect may finish at once or
    // still be pending, and the poll below settles either way.
    connect_ipv4(s.s, {addr_of("127.0.0.1"), c.port});
    poll_entry e;
    e.s = s.s;
    // want_connect asks the poll to report the end of the connect attempt. Success and refusal
    // must both mark the entry ready, leaving poll_connected to tell them apart.
    e.want_connect = true;
    EXPECT_EQ(poll_sockets(&e, 1, 3000), 1) << c.port;  // Windows retries a refused SYN
    EXPECT_TRUE(e.ready);
    EXPECT_EQ(poll_connected(s.s), c.connected) << c.port;
  }
}

}  // namespace
}  // namespace volm::net
