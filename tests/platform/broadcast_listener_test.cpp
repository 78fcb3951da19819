// The broadcast listener of the sockets seam (Linux: a wildcard socket tied
// to one interface), on loopback.
#include "platform/sockets.h"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/loopback_sockets.h"

namespace volm::net {
namespace {

// Tied to the loopback interface, the listener hears datagrams sent there
// to its port; the socket bound to the unicast address keeps its own.
TEST(BroadcastListener, HearsItsInterfaceAndSharesThePort) {
  owned unicast(udp_socket());
  ASSERT_EQ(set_reuse_address(unicast.s, true), 0);
  ASSERT_EQ(bind_ipv4(unicast.s, {addr_of("127.0.0.1"), 0}), 0);
  const std::uint16_t port = port_of(unicast.s);
  owned listener(open_broadcast_listener(addr_of("127.0.0.1"), port));
  ASSERT_NE(listener.s, no_socket) << socket_error();

  owned sender(udp_socket());
  const char to_unicast = 'u', to_other = 'o';
  ASSERT_EQ(send_to(sender.s, &to_unicast, 1, {addr_of("127.0.0.1"), port}), 1);
  ASSERT_EQ(send_to(sender.s, &to_other, 1, {addr_of("127.0.0.2"), port}), 1);
  poll_entry entries[2];
  entries[0].s = unicast.s;
  entries[1].s = listener.s;
  char got = 0;
  int received = 0;
  while (received < 2 && poll_sockets(entries, 2, 1000) > 0) {
    if (entries[0].ready) {
      ASSERT_EQ(receive_from(unicast.s, &got, 1, nullptr), 1);
      EXPECT_EQ(got, 'u');
      ++received;
    }
    if (entries[1].ready) {
      ASSERT_EQ(receive_from(listener.s, &got, 1, nullptr), 1);
      EXPECT_EQ(got, 'o');
      ++received;
    }
  }
  EXPECT_EQ(received, 2);
  EXPECT_EQ(poll_readable(unicast.s), 0);
  EXPECT_EQ(poll_readable(listener.s), 0);
}

TEST(BroadcastListener, AnAddressNoInterfaceOwnsGetsNone) {
  EXPECT_EQ(open_broadcast_listener(addr_of("203.0.113.77"), 0), no_socket);
  EXPECT_EQ(socket_error(), 10049);
}

}  // namespace
}  // namespace volm::net
