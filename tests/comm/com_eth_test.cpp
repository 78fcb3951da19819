// The TCP client and the datagram calls against real sockets on loopback
// (127.0.0.1 only). The peer side is written with plain POSIX calls, since the
// seam has no listen or accept.
#include "comm/com_eth.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "common/fd_guard.h"

#include "platform/last_error.h"
#include "platform/result_codes.h"
#include "support/textconv.h"
#include "support/useful.h"

namespace volm {
namespace {

constexpr const char16_t* loopback = u"127.0.0.1";
constexpr std::uint32_t untouched = 77;  // a count no call below would produce

// ---------------------------------------------------------------------------
// Peer side helpers

using test::fd_guard;

sockaddr_in loopback_address(std::uint16_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return sa;
}

std::uint16_t local_port(int fd) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return 0;
  return ntohs(sa.sin_port);
}

// A socket of the given type bound to 127.0.0.1 on a port the system picks.
fd_guard bound_socket(int type, std::uint16_t* port) {
  fd_guard fd(::socket(AF_INET, type, 0));
  sockaddr_in sa = loopback_address(0);
  if (fd.get() < 0 || ::bind(fd.get(), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    ADD_FAILURE() << "cannot bind a loopback socket: " << std::strerror(errno);
    return fd_guard();
  }
  *port = local_port(fd.get());
  return fd;
}

fd_guard listener(int backlog, std::uint16_t* port) {
  fd_guard fd = bound_socket(SOCK_STREAM, port);
  if (fd.get() >= 0 && ::listen(fd.get(), backlog) != 0) ADD_FAILURE() << "listen failed";
  return fd;
}

// A port that refuses connections: the socket holds the port (so nobody
// else takes it meanwhile) but does not listen, so a SYN is answered by RST.
struct refused_port {
  std::uint16_t port = 0;
  fd_guard holder = bound_socket(SOCK_STREAM, &port);
};

// A listener that never answers a new connect: its accept queue (backlog 0)
// is already full with one connection nobody accepts, so further SYNs are
// dropped and the connect stays in progress.
struct silent_listener {
  std::uint16_t port = 0;
  fd_guard listening = listener(0, &port);
  fd_guard filler = connect_raw(port);

  static fd_guard connect_raw(std::uint16_t port) {
    fd_guard fd(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in sa = loopback_address(port);
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0)
      ADD_FAILURE() << "filler connect failed: " << std::strerror(errno);
    return fd;
  }
};

void reset_on_close(int fd) {
  linger lg{1, 0};
  ASSERT_EQ(::setsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg), 0);
}

// The descriptors open in this process, without the listing's own one.
std::set<int> open_descriptors() {
  std::set<int> fds;
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) {
    ADD_FAILURE() << "cannot list /proc/self/fd";
    return fds;
  }
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const int fd = std::atoi(entry->d_name);
    if (fd != ::dirfd(dir)) fds.insert(fd);
  }
  ::closedir(dir);
  return fds;
}

std::size_t open_descriptor_count() { return open_descriptors().size(); }

double elapsed_ms_since(long double start) { return static_cast<double>(clock_ms() - start); }

// ---------------------------------------------------------------------------
// Connecting

TEST(ComEthLayer, StartupAndCleanupReportSuccess) {
  EXPECT_EQ(com_eth_startup(), 1);
  EXPECT_EQ(com_eth_cleanup(), 1);
}

TEST(ComEthConnect, ConnectsToAListenerAndClosesCleanly) {
  std::uint16_t port = 0;
  fd_guard server = listener(4, &port);
  set_last_error(0);
  const net::socket_t s = com_eth_connect(loopback, port, 300);
  ASSERT_NE(s, net::no_socket);
  EXPECT_EQ(com_eth_valid(s), 1);
  EXPECT_EQ(last_error(), 0);
  EXPECT_EQ(com_eth_close(s), 1);
}

TEST(ComEthConnect, ProbeOfAListenerSucceedsAndLeavesNoSocketOpen) {
  std::uint16_t port = 0;
  fd_guard server = listener(4, &port);
  const std::size_t before = open_descriptor_count();
  EXPECT_EQ(com_eth_probe(loopback, port, 300), 1);
  EXPECT_EQ(open_descriptor_count(), before);
}

TEST(ComEthConnect, RefusedPortFailsOnlyAfterTheFullTimeout) {
  refused_port refused;
  const std::size_t before = open_descriptor_count();
  set_last_error(0);
  const long double start = clock_ms();
  EXPECT_EQ(com_eth_connect(loopback, refused.port, 300), net::no_socket);
  const double elapsed = elapsed_ms_since(start);
  EXPECT_EQ(last_error(), RC_NOT_CONNECTED);
  EXPECT_GE(elapsed, 300.0);
  EXPECT_LT(elapsed, 400.0);
  EXPECT_EQ(open_descriptor_count(), before);
}

TEST(ComEthConnect, ProbeOfARefusedPortFails) {
  refused_port refused;
  const std::size_t before = open_descriptor_count();
  EXPECT_EQ(com_eth_probe(loopback, refused.port, 100), 0);
  EXPECT_EQ(open_descriptor_count(), before);
}

// A peer that does not answer: the connect gives up at its time-out, never
// earlier, and never a whole poll period later.
struct silent_case {
  unsigned timeout_ms;
  double max_elapsed_ms;
};

class ComEthSilentPeer : public ::testing::TestWithParam<silent_case> {};

TEST_P(ComEthSilentPeer, GivesUpAtTheTimeout) {
  const silent_case c = GetParam();
  silent_listener peer;
  const std::size_t before = open_descriptor_count();
  set_last_error(0);
  const long double start = clock_ms();
  EXPECT_EQ(com_eth_connect(loopback, peer.port, c.timeout_ms), net::no_socket);
  const double elapsed = elapsed_ms_since(start);
  EXPECT_EQ(last_error(), RC_NOT_CONNECTED);
  EXPECT_GE(elapsed, static_cast<double>(c.timeout_ms));
  EXPECT_LT(elapsed, c.max_elapsed_ms);
  EXPECT_EQ(open_descriptor_count(), before);
}

// Time-outs that are not whole poll periods: a last sleep of a full period
// would end at 200 and 300 ms, past the limits below.
INSTANTIATE_TEST_SUITE_P(Timeouts, ComEthSilentPeer,
                         ::testing::Values(silent_case{0, 30.0},  // no polling, no sleep
                                           silent_case{150, 195.0}, silent_case{250, 295.0}));

net::ipv4_endpoint loopback_endpoint(std::uint16_t port) {
  net::ipv4_endpoint ep{};
  ep.addr = htonl(INADDR_LOOPBACK);
  ep.port = port;
  return ep;
}

// The descriptor a call opened, found by comparing the open descriptors
// before and after it; -1 unless exactly one appeared.
int new_descriptor(const std::set<int>& before) {
  int found = -1;
  for (int fd : open_descriptors()) {
    if (before.count(fd)) continue;
    if (found >= 0) return -1;
    found = fd;
  }
  return found;
}

bool is_nonblocking(int fd) { return (::fcntl(fd, F_GETFL, 0) & O_NONBLOCK) != 0; }

TEST(ComEthConnectTimeout, TimeoutKeepsTheInProgressError) {
  silent_listener peer;
  const net::socket_t s = net::tcp_socket();
  ASSERT_NE(s, net::no_socket);
  EXPECT_EQ(com_eth_connect_timeout(s, loopback_endpoint(peer.port), 0), -1);
  EXPECT_EQ(net::socket_error(), RC_WSA_WOULDBLOCK);
  EXPECT_EQ(com_eth_close(s), 1);
}

TEST(ComEthConnectTimeout, LeavesTheSocketInBlockingMode) {
  std::uint16_t port = 0;
  fd_guard server = listener(4, &port);
  refused_port refused;
  const struct {
    std::uint16_t port;
    int result;
  } cases[] = {{port, 0}, {refused.port, -1}};
  for (const auto& c : cases) {
    const std::set<int> before = open_descriptors();
    const net::socket_t s = net::tcp_socket();
    ASSERT_NE(s, net::no_socket);
    const int fd = new_descriptor(before);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(com_eth_connect_timeout(s, loopback_endpoint(c.port), 100), c.result);
    EXPECT_FALSE(is_nonblocking(fd)) << "port " << c.port;
    EXPECT_EQ(com_eth_close(s), 1);
  }
}

TEST(ComEthNonblocking, SwitchesTheMode) {
  const std::set<int> before = open_descriptors();
  const net::socket_t s = net::tcp_socket();
  ASSERT_NE(s, net::no_socket);
  const int fd = new_descriptor(before);
  ASSERT_GE(fd, 0);
  for (unsigned long mode : {1ul, 0ul, 1ul}) {
    EXPECT_EQ(com_eth_nonblocking(s, &mode), 0);
    EXPECT_EQ(is_nonblocking(fd), mode == 1);
  }
  EXPECT_EQ(com_eth_nonblocking(s, nullptr), -1);
  EXPECT_EQ(com_eth_close(s), 1);
}

class ComEthBadHost : public ::testing::TestWithParam<const char16_t*> {};

TEST_P(ComEthBadHost, IsNeverConnected) {
  std::uint16_t port = 0;
  fd_guard server = listener(4, &port);  // something to connect to, were it parsed
  const std::size_t before = open_descriptor_count();
  set_last_error(0);
  const long double start = clock_ms();
  EXPECT_EQ(com_eth_connect(GetParam(), port, 300), net::no_socket);
  EXPECT_EQ(last_error(), RC_NOT_CONNECTED);
  EXPECT_LT(elapsed_ms_since(start), 50.0);  // nothing was attempted
  EXPECT_EQ(open_descriptor_count(), before);
  EXPECT_EQ(com_eth_probe(GetParam(), port, 300), 0);
}

INSTANTIATE_TEST_SUITE_P(NotDottedDecimal, ComEthBadHost,
                         ::testing::Values(u"localhost", u"1.2.3", u"256.1.1.1", u"", u"127.0.0.1 ",
                                           u"127.0.0.1.1", u"127.0.0.-1", nullptr));

// Runs in a child process: with no descriptor allowed, no socket can be
// created. Exits with the last error of the failed connect. The text
// converter reads its tables from files on first use, so it is warmed up
// before the descriptors run out.
[[noreturn]] void connect_without_descriptors(std::uint16_t port) {
  char warm_up[32];
  wide_to_utf8(loopback, warm_up, sizeof warm_up);
  const rlimit none{0, 0};
  ::setrlimit(RLIMIT_NOFILE, &none);
  set_last_error(0);
  const net::socket_t s = com_eth_connect(loopback, port, 100);
  std::_Exit(s == net::no_socket ? last_error() : 100);
}

TEST(ComEthConnectDeathTest, NoSocketAvailableSetsLastError6) {
  std::uint16_t port = 0;
  fd_guard server = listener(4, &port);
  EXPECT_EXIT(connect_without_descriptors(port), ::testing::ExitedWithCode(RC_INVALID_HANDLE), "");
}

// ---------------------------------------------------------------------------
// An established connection

class ComEthConnection : public ::testing::Test {
 protected:
  void SetUp() override {
    std::uint16_t port = 0;
    server_ = listener(1, &port);
    client_ = com_eth_connect(loopback, port, 300);
    ASSERT_NE(client_, net::no_socket);
    peer_.reset(::accept(server_.get(), nullptr, nullptr));
    ASSERT_GE(peer_.get(), 0);
  }
  void TearDown() override {
    if (client_ != net::no_socket) com_eth_close(client_);
  }

  // Polls until something arrives or a second has gone by.
  std::uint32_t receive_within_a_second(char* buffer, std::uint32_t size) {
    const long double start = clock_ms();
    std::uint32_t count = 0;
    while (elapsed_ms_since(start) < 1000.0) {
      EXPECT_EQ(com_eth_recv(client_, buffer, size, &count), 0);
      if (count > 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return count;
  }

  // Waits until the peer's close or reset has reached our socket.
  void wait_until_readable() {
    const long double start = clock_ms();
    while (com_eth_readable(client_) != 1 && elapsed_ms_since(start) < 1000.0)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(com_eth_readable(client_), 1);
  }

  fd_guard server_;
  fd_guard peer_;
  net::socket_t client_ = net::no_socket;
};

TEST_F(ComEthConnection, NothingWaitingGivesZeroBytesAtOnce) {
  char buffer[16];
  std::uint32_t count = untouched;
  const long double start = clock_ms();
  EXPECT_EQ(com_eth_recv(client_, buffer, sizeof buffer, &count), 0);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(com_eth_readable(client_), 0);
  EXPECT_LT(elapsed_ms_since(start), 20.0);
}

TEST_F(ComEthConnection, DataTravelsBothWays) {
  const char request[] = "#DTr\n";
  std::uint32_t sent = untouched;
  ASSERT_EQ(com_eth_send(client_, request, 5, &sent), 0);
  EXPECT_EQ(sent, 5u);
  char got[16] = {};
  ASSERT_EQ(::recv(peer_.get(), got, sizeof got, 0), 5);
  EXPECT_EQ(std::string(got, 5), "#DTr\n");

  ASSERT_EQ(::send(peer_.get(), "reply-12", 8, 0), 8);
  char buffer[32] = {};
  // A buffer smaller than what waits takes only its size; the rest follows.
  std::uint32_t first = receive_within_a_second(buffer, 5);
  ASSERT_EQ(first, 5u);
  std::uint32_t rest = receive_within_a_second(buffer + first, sizeof buffer - first);
  EXPECT_EQ(std::string(buffer, first + rest), "reply-12");
  EXPECT_EQ(com_eth_send(client_, "ok", 2, nullptr), 0);  // the count may be null
  EXPECT_EQ(com_eth_purge(client_), 0);
}

TEST_F(ComEthConnection, PeerCloseReadsAsZeroBytesAndStaysReadable) {
  peer_.reset();
  ASSERT_NO_FATAL_FAILURE(wait_until_readable());
  for (int round = 0; round < 3; ++round) {
    char buffer[16];
    std::uint32_t count = untouched;
    EXPECT_EQ(com_eth_recv(client_, buffer, sizeof buffer, &count), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(com_eth_readable(client_), 1);
  }
}

TEST_F(ComEthConnection, SendAfterResetFailsWithoutKillingTheProcess) {
  reset_on_close(peer_.get());
  peer_.reset();
  ASSERT_NO_FATAL_FAILURE(wait_until_readable());
  // The first send meets the reset, the later ones a broken pipe; with the
  // default SIGPIPE action any of them would end this process if raised.
  for (int round = 0; round < 3; ++round) {
    std::uint32_t sent = untouched;
    EXPECT_EQ(com_eth_send(client_, "data", 4, &sent), RC_TIMEOUT) << "round " << round;
    EXPECT_EQ(sent, 0u);
  }
}

TEST_F(ComEthConnection, ReceiveAfterResetFailsAndKeepsTheCount) {
  reset_on_close(peer_.get());
  peer_.reset();
  ASSERT_NO_FATAL_FAILURE(wait_until_readable());
  char buffer[16];
  std::uint32_t count = untouched;
  EXPECT_EQ(com_eth_recv(client_, buffer, sizeof buffer, &count), RC_TIMEOUT);
  EXPECT_EQ(count, untouched);
}

// A socket value that names no open descriptor: every test on it fails.
TEST(ComEthBadSocket, EveryOperationReportsTheFailure) {
  const net::socket_t bogus = 999999;
  char buffer[4];
  std::uint32_t count = untouched;
  EXPECT_EQ(com_eth_readable(bogus), -1);
  EXPECT_EQ(com_eth_recv(bogus, buffer, sizeof buffer, &count), RC_TIMEOUT);
  EXPECT_EQ(count, untouched);
  EXPECT_EQ(com_eth_send(bogus, buffer, sizeof buffer, &count), RC_TIMEOUT);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(com_eth_close(bogus), 0);
  unsigned long mode = 1;
  EXPECT_EQ(com_eth_nonblocking(bogus, &mode), -1);
  EXPECT_EQ(com_eth_valid(bogus), 1);
  EXPECT_EQ(com_eth_valid(net::no_socket), 0);
  EXPECT_EQ(com_eth_purge(net::no_socket), 0);
}

// ---------------------------------------------------------------------------
// Programming errors stop the program, naming the expression

struct fatal_case {
  const char* name;
  void (*call)();
  const char* message;
};

void close_none() { com_eth_close(net::no_socket); }
void send_none() { com_eth_send(net::no_socket, "x", 1, nullptr); }
void recv_none() {
  char b[4];
  std::uint32_t n = 0;
  com_eth_recv(net::no_socket, b, sizeof b, &n);
}
void readable_none() { com_eth_readable(net::no_socket); }
void recv_without_count() {
  std::uint16_t port = 0;
  fd_guard server = listener(1, &port);
  const net::socket_t s = com_eth_connect(loopback, port, 300);
  if (s == net::no_socket) std::_Exit(3);
  char b[4];
  com_eth_recv(s, b, sizeof b, nullptr);
}
void udp_send_none() { com_eth_udp_send(net::no_socket, "x", 1, net::ipv4_endpoint{}); }
void udp_recv_none() {
  char b[4];
  std::uint32_t n = 0;
  com_eth_udp_recv(net::no_socket, b, sizeof b, &n, nullptr);
}
void udp_recv_without_count() {
  net::socket_t s = net::no_socket;
  if (com_eth_udp_open("127.0.0.1", 0, 0, &s) != 0) std::_Exit(3);
  char b[4];
  com_eth_udp_recv(s, b, sizeof b, nullptr, nullptr);
}

class ComEthDeathTest : public ::testing::TestWithParam<fatal_case> {};

TEST_P(ComEthDeathTest, StopsWithTheNamedExpression) {
  EXPECT_DEATH(GetParam().call(), std::string("Assertion failed: ") + GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(NullArguments, ComEthDeathTest,
                         ::testing::Values(fatal_case{"close", close_none, "hSocket"},
                                           fatal_case{"send", send_none, "hSocket"},
                                           fatal_case{"recv", recv_none, "hSocket"},
                                           fatal_case{"readable", readable_none, "hSocket"},
                                           fatal_case{"recv_count", recv_without_count, "bread"},
                                           fatal_case{"udp_send", udp_send_none, "hSocket"},
                                           fatal_case{"udp_recv", udp_recv_none, "hSocket"},
                                           fatal_case{"udp_recv_count", udp_recv_without_count,
                                                      "bread"}),
                         [](const ::testing::TestParamInfo<fatal_case>& param_info) {
                           return std::string(param_info.param.name);
                         });

// ---------------------------------------------------------------------------
// Datagrams

// A free loopback UDP port: bound by the system, read back, released.
std::uint16_t free_udp_port() {
  std::uint16_t port = 0;
  bound_socket(SOCK_DGRAM, &port);
  return port;
}

struct udp_socket {
  std::uint16_t port = free_udp_port();
  net::socket_t s = net::no_socket;
  int open_result = com_eth_udp_open("127.0.0.1", port, 4096, &s);
  ~udp_socket() {
    if (s != net::no_socket) com_eth_udp_close(s);
  }
};

// Receives one datagram, polling for up to a second.
std::string receive_datagram(net::socket_t s, net::ipv4_endpoint* source) {
  char buffer[512];
  std::uint32_t count = 0;
  const long double start = clock_ms();
  while (elapsed_ms_since(start) < 1000.0) {
    EXPECT_EQ(com_eth_udp_recv(s, buffer, sizeof buffer, &count, source), 0);
    if (count > 0) return std::string(buffer, count);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return {};
}

TEST(ComEthUdp, DatagramsArriveWithTheirSource) {
  udp_socket receiver, first, second;
  ASSERT_EQ(receiver.open_result, 0);
  ASSERT_EQ(first.open_result, 0);
  ASSERT_EQ(second.open_result, 0);

  char buffer[16];
  std::uint32_t count = untouched;
  EXPECT_EQ(com_eth_udp_recv(receiver.s, buffer, sizeof buffer, &count, nullptr), 0);
  EXPECT_EQ(count, 0u);  // nothing waiting yet, and no wait for it

  const struct {
    const udp_socket* sender;
    const char* text;
  } sends[] = {{&first, "from first"}, {&second, "from second"}, {&first, "again"}};
  for (const auto& send : sends)
    ASSERT_EQ(com_eth_udp_send(send.sender->s, send.text,
                               static_cast<std::uint32_t>(std::strlen(send.text)),
                               loopback_endpoint(receiver.port)),
              0);
  for (const auto& send : sends) {
    net::ipv4_endpoint source{};
    EXPECT_EQ(receive_datagram(receiver.s, &source), send.text);
    EXPECT_EQ(source.addr, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(source.port, send.sender->port);
  }
}

TEST(ComEthUdp, OpenRejectsBadArgumentsWithoutLeaking) {
  const std::size_t before = open_descriptor_count();
  net::socket_t s = 5;
  EXPECT_EQ(com_eth_udp_open("localhost", 0, 0, &s), RC_INVALID_PARAMETER);
  EXPECT_EQ(s, net::no_socket);
  EXPECT_EQ(com_eth_udp_open(nullptr, 0, 0, &s), RC_INVALID_PARAMETER);
  EXPECT_EQ(com_eth_udp_open("127.0.0.1", 0, 0, nullptr), RC_INVALID_PARAMETER);
  EXPECT_EQ(open_descriptor_count(), before);
}

TEST(ComEthUdp, PortHeldWithoutReuseIsReportedAsInUse) {
  std::uint16_t port = 0;
  fd_guard holder = bound_socket(SOCK_DGRAM, &port);  // no SO_REUSEADDR on this one
  const std::size_t before = open_descriptor_count();
  net::socket_t s = 5;
  EXPECT_EQ(com_eth_udp_open("127.0.0.1", port, 0, &s), 10048);
  EXPECT_EQ(s, net::no_socket);
  EXPECT_EQ(open_descriptor_count(), before);
}

}  // namespace
}  // namespace volm
