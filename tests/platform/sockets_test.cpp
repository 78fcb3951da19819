// The sockets seam on loopback only, with the same expectations on every
// system: whatever the system's own sockets do, the seam reports the same.
#include "platform/sockets.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "platform/result_codes.h"

namespace volm::net {
namespace {

using namespace std::chrono_literals;

// Goes through the seam's own parser, so every test that uses loopback also exercises parse_ipv4.
// A parse failure is recorded as a test failure, and 0 is returned.
std::uint32_t loopback() {
  std::uint32_t addr = 0;
  EXPECT_TRUE(parse_ipv4("127.0.0.1", &addr));
  return addr;
}

// Closes the socket at the end of the test, whatever happened.
class owned_socket {
 public:
  // Takes ownership of s. Copying is deleted, so no second holder can close the same socket when
  // it is destroyed.
  explicit owned_socket(socket_t s) : s_(s) {}
  ~owned_socket() {
    if (s_ != no_socket) close_socket(s_);
  }
  owned_socket(const owned_socket&) = delete;
  owned_socket& operator=(const owned_socket&) = delete;
  socket_t get() const { return s_; }

 private:
  socket_t s_;
};

// A datagram socket bound to a port of loopback the system picked.
ipv4_endpoint bind_udp(const owned_socket& s) {
  // Uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning
  // void. On failure the test goes on with whatever local_endpoint filled in.
  EXPECT_NE(s.get(), no_socket);
  EXPECT_EQ(bind_ipv4(s.get(), {loopback(), 0}), 0) << socket_error();
  ipv4_endpoint local;
  EXPECT_EQ(local_endpoint(s.get(), &local), 0);
  // Port 0 in the bind lets the system choose. A nonzero port read back shows that a real port was
  // assigned.
  EXPECT_NE(local.port, 0);
  return local;
}

// Waits up to a second for the test to come true.
template <typename Test>
bool eventually(Test test) {
  // Checks every 2 ms until the deadline passes. It then checks once more, so a condition that
  // came true during the last sleep still counts.
  const auto deadline = std::chrono::steady_clock::now() + 1s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (test()) return true;
    std::this_thread::sleep_for(2ms);
  }
  return test();
}

class Sockets : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(startup()); }
  void TearDown() override { cleanup(); }
};

TEST_F(Sockets, DatagramComesBackWithItsSource) {
  owned_socket a(udp_socket());
  owned_socket b(udp_socket());
  const ipv4_endpoint to_a = bind_udp(a);
  const ipv4_endpoint to_b = bind_udp(b);
  EXPECT_EQ(send_to(b.get(), "hello", 5, to_a), 5);
  // The datagram reaches a's queue some time after send_to returns. Waiting for readability first
  // keeps the receive from meeting an empty queue.
  ASSERT_TRUE(eventually([&] { return poll_readable(a.get()) == 1; }));
  std::array<char, 16> buffer{};
  ipv4_endpoint source;
  EXPECT_EQ(receive_from(a.get(), buffer.data(), buffer.size(), &source), 5);
  EXPECT_EQ(std::string(buffer.data(), 5), "hello");
  // The source reported by receive_from must be b's bound endpoint, both address and port.
  EXPECT_EQ(source.addr, to_b.addr);
  EXPECT_EQ(source.port, to_b.port);
}

TEST_F(Sockets, EmptyReceiveWouldBlockWithoutWaiting) {
  owned_socket a(udp_socket());
  bind_udp(a);
  EXPECT_EQ(poll_readable(a.get()), 0);
  std::array<char, 4> buffer{};
  const auto start = std::chrono::steady_clock::now();
  // A null source pointer is accepted when the sender does not matter. On an empty queue the
  // receive must fail with -1 and the would-block code, and return well inside 200 ms rather than
  // wait for data.
  EXPECT_EQ(receive_from(a.get(), buffer.data(), buffer.size(), nullptr), -1);
  EXPECT_EQ(socket_error(), RC_WSA_WOULDBLOCK);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 200ms);
}

// A datagram longer than the buffer hands over its first bytes; the rest is
// gone, and the next datagram is received whole.
TEST_F(Sockets, LongDatagramIsCutToTheBuffer) {
  owned_socket a(udp_socket());
  owned_socket b(udp_socket());
  const ipv4_endpoint to_a = bind_udp(a);
  bind_udp(b);
  const std::string long_text(100, 'x');
  EXPECT_EQ(send_to(b.get(), long_text.data(), long_text.size(), to_a), 100);
  EXPECT_EQ(send_to(b.get(), "next", 4, to_a), 4);
  ASSERT_TRUE(eventually([&] { return poll_readable(a.get()) == 1; }));
  std::array<char, 10> buffer{};
  // The 10-byte buffer takes the first 10 of the 100 bytes. The expected result is 10, not 100 and
  // not an error.
  EXPECT_EQ(receive_from(a.get(), buffer.data(), buffer.size(), nullptr), 10);
  EXPECT_EQ(std::string(buffer.data(), 10), std::string(10, 'x'));
  // Readiness is checked again before the second receive, because "next" may not yet be queued
  // behind the cut datagram.
  ASSERT_TRUE(eventually([&] { return poll_readable(a.get()) == 1; }));
  EXPECT_EQ(receive_from(a.get(), buffer.data(), buffer.size(), nullptr), 4);
  EXPECT_EQ(std::string(buffer.data(), 4), "next");
}

// A datagram sent to a port nobody holds comes back as "port unreachable";
// that must not spoil the socket's next receive.
TEST_F(Sockets, UnreachablePortDoesNotFailTheNextReceive) {
  owned_socket a(udp_socket());
  owned_socket b(udp_socket());
  owned_socket gone(udp_socket());
  const ipv4_endpoint to_a = bind_udp(a);
  // Binding and then closing gone yields a loopback port that held a socket a moment ago and holds
  // none now.
  const ipv4_endpoint nobody = bind_udp(gone);
  close_socket(gone.get());
  bind_udp(b);
  EXPECT_EQ(send_to(a.get(), "lost", 4, nobody), 4);
  std::this_thread::sleep_for(20ms);  // the ICMP answer arrives
  EXPECT_EQ(send_to(b.get(), "real", 4, to_a), 4);
  ASSERT_TRUE(eventually([&] { return poll_readable(a.get()) == 1; }));
  std::array<char, 8> buffer{};
  long n = receive_from(a.get(), buffer.data(), buffer.size(), nullptr);
  // Only this one failure is tolerated on the first receive. Any other negative result falls
  // through to the check below, which prints the socket error.
  if (n < 0 && socket_error() == RC_WSA_WOULDBLOCK) {
    // Readiness was the error report; the datagram must still come.
    ASSERT_TRUE(eventually([&] {
      n = receive_from(a.get(), buffer.data(), buffer.size(), nullptr);
      return n >= 0;
    }));
  }
  EXPECT_EQ(n, 4) << socket_error();
  EXPECT_EQ(std::string(buffer.data(), 4), "real");
}

TEST_F(Sockets, NonBlockingConnectReachesAListenerAndCarriesBytes) {
  owned_socket listener(tcp_socket());
  ASSERT_EQ(bind_ipv4(listener.get(), {loopback(), 0}), 0);
  ASSERT_EQ(listen_on(listener.get(), 1), 0);
  ipv4_endpoint where;
  ASSERT_EQ(local_endpoint(listener.get(), &where), 0);

  owned_socket client(tcp_socket());
  // A non-blocking connect may finish immediately (returns 0) or still be under way. In the second
  // case the only error code accepted is would-block.
  ASSERT_EQ(set_nonblocking(client.get(), true), 0);
  if (connect_ipv4(client.get(), where) != 0) {
    EXPECT_EQ(socket_error(), RC_WSA_WOULDBLOCK);
  }
  // Waits for poll_connected to report 1 rather than assuming a loopback handshake is already done
  // when connect returns.
  ASSERT_TRUE(eventually([&] { return poll_connected(client.get()) == 1; }));

  ipv4_endpoint peer;
  owned_socket server(accept_connection(listener.get(), &peer));
  ASSERT_NE(server.get(), no_socket);
  // Only the peer address is checked, because the client's port was picked by the system.
  EXPECT_EQ(peer.addr, loopback());
  EXPECT_EQ(send_bytes(client.get(), "abc", 3), 3);
  ASSERT_TRUE(eventually([&] { return poll_readable(server.get()) == 1; }));
  std::array<char, 8> buffer{};
  EXPECT_EQ(receive_bytes(server.get(), buffer.data(), buffer.size()), 3);
  EXPECT_EQ(std::string(buffer.data(), 3), "abc");

  // The peer's close reads as 0 bytes.
  close_socket(client.get());
  ASSERT_TRUE(eventually([&] { return poll_readable(server.get()) == 1; }));
  // After the peer closes, readiness marks the end of the stream, and receive_bytes must return 0
  // rather than -1.
  EXPECT_EQ(receive_bytes(server.get(), buffer.data(), buffer.size()), 0);
}

// A port that is bound but not listening refuses the connection; the seam
// never calls that socket connected, however long one looks.
TEST_F(Sockets, RefusedConnectIsNeverReportedConnected) {
  owned_socket closed(tcp_socket());
  ASSERT_EQ(bind_ipv4(closed.get(), {loopback(), 0}), 0);
  ipv4_endpoint where;
  ASSERT_EQ(local_endpoint(closed.get(), &where), 0);

  owned_socket client(tcp_socket());
  ASSERT_EQ(set_nonblocking(client.get(), true), 0);
  if (connect_ipv4(client.get(), where) != 0) {
    EXPECT_EQ(socket_error(), RC_WSA_WOULDBLOCK);
  }
  // Samples poll_connected every 5 ms for 300 ms. A 1 at any sample fails at once; any other
  // result is allowed.
  const auto deadline = std::chrono::steady_clock::now() + 300ms;
  while (std::chrono::steady_clock::now() < deadline) {
    ASSERT_NE(poll_connected(client.get()), 1);
    std::this_thread::sleep_for(5ms);
  }
}

TEST_F(Sockets, BindingAPortInUseFailsWithItsCode) {
  owned_socket a(udp_socket());
  const ipv4_endpoint taken = bind_udp(a);
  owned_socket b(udp_socket());
  EXPECT_EQ(bind_ipv4(b.get(), taken), -1);
  EXPECT_EQ(socket_error(), 10048);  // address in use
}

// The no_socket value must be rejected with -1, not passed over silently.
TEST_F(Sockets, ClosingNoSocketFails) { EXPECT_EQ(close_socket(no_socket), -1); }

// One row of the parse table: the text, whether it should parse, and the four address bytes as
// they must lie in memory.
struct ipv4_text_case {
  const char* text;
  bool valid;
  std::array<unsigned char, 4> octets;
};

TEST(Ipv4Text, ParsesExactlyFourDecimalOctetsInNetworkOrder) {
  // Each octet is read as decimal: "010" is accepted as 10. A four-digit octet, an empty field, a
  // trailing blank, letters, and too few or too many parts are all rejected.
  const ipv4_text_case cases[] = {
      {"10.200.1.10", true, {10, 200, 1, 10}},
      {"0.0.0.0", true, {0, 0, 0, 0}},
      {"255.255.255.255", true, {255, 255, 255, 255}},
      {"010.1.1.1", true, {10, 1, 1, 1}},
      {"256.1.1.1", false, {}},
      {"1.2.3", false, {}},
      {"1.2.3.4.5", false, {}},
      {"1.2.3.4 ", false, {}},
      {"1..3.4", false, {}},
      {"0001.2.3.4", false, {}},
      {"", false, {}},
      {"a.b.c.d", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::uint32_t addr = 0xA5A5A5A5u;
    ASSERT_EQ(parse_ipv4(c.text, &addr), c.valid);
    if (!c.valid) continue;
    std::array<unsigned char, 4> octets{};
    std::memcpy(octets.data(), &addr, 4);
    EXPECT_EQ(octets, c.octets);
    char text[16];
    format_ipv4(addr, text, sizeof text);
    EXPECT_STREQ(text, c.text[0] == '0' && c.text[1] == '1' ? "10.1.1.1" : c.text);
  }
  std::uint32_t addr = 0;
  // A null text and a null output pointer must both make the parse return false.
  EXPECT_FALSE(parse_ipv4(nullptr, &addr));
  EXPECT_FALSE(parse_ipv4("1.2.3.4", nullptr));
}

TEST(Ipv4Text, FormatStaysInsideTheBuffer) {
  std::uint32_t addr = 0;
  ASSERT_TRUE(parse_ipv4("255.255.255.255", &addr));
  char text[8];
  std::memset(text, '#', sizeof text);
  // A limit of 5 bytes leaves room for "255." plus the terminator. text[5] still holding '#' shows
  // nothing was written past the limit.
  format_ipv4(addr, text, 5);
  EXPECT_STREQ(text, "255.");
  EXPECT_EQ(text[5], '#');
}

}  // namespace
}  // namespace volm::net
