// The communication interface over TCP, against peers on 127.0.0.1 played
// by the tests with plain POSIX sockets, plus the buffer set-up and the port
// label, which need no connection at all.
#include "comm/comfce.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "common/fd_guard.h"

#include "comfce_test_support.h"
#include "platform/result_codes.h"
#include "support/useful.h"

namespace volm {
namespace {

using test::copy_wide;
using test::scoped_temp_log;

// Used both as the record's default timeout and as the explicit timeout of reads meant to fail.
// Tests expecting RC_TIMEOUT check that at least this much time passed.
constexpr std::uint32_t short_timeout_ms = 40;

// ---------------------------------------------------------------------------
// The peer: a listener on 127.0.0.1 and the one connection it accepts.

using test::fd_guard;

// Port 0 lets bind pick any free port, which getsockname then reads back.
sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return sa;
}

// A stream socket bound to 127.0.0.1 on a port the system picks; listening
// when asked, otherwise it just holds a port that refuses connections.
fd_guard bound_stream_socket(bool listening, std::uint16_t* port) {
  // On any failure the test is marked failed and an empty guard is returned, with *port untouched.
  // The listen backlog is 4.
  fd_guard fd(::socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in sa = loopback(0);
  socklen_t len = sizeof sa;
  // Without listen the port is bound but refuses connections, which the failed-open test needs.
  if (fd.get() < 0 || ::bind(fd.get(), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
      ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&sa), &len) != 0 ||
      (listening && ::listen(fd.get(), 4) != 0)) {
    ADD_FAILURE() << "cannot set up a loopback socket: " << std::strerror(errno);
    return fd_guard();
  }
  *port = ntohs(sa.sin_port);
  return fd;
}

class tcp_peer {
 public:
  // port_ is declared before listener_, so its default of 0 is applied first and
  // bound_stream_socket's write to it is kept. The reverse order would reset the port to 0.
  tcp_peer() : listener_(bound_stream_socket(true, &port_)) {}

  std::uint16_t port() const { return port_; }

  // The record's connect has completed in the kernel already, so this
  // does not wait.
  void accept() { connection_.reset(::accept(listener_.get(), nullptr, nullptr)); }

  // One send, so that the bytes arrive together.
  void send(const std::string& bytes) {
    // MSG_NOSIGNAL makes a send on a dead connection return an error instead of raising SIGPIPE.
    ASSERT_EQ(::send(connection_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }

  // Sends what the connection takes now, without waiting.
  void try_send(const std::string& bytes) {
    (void)::send(connection_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  }

  // Everything that has arrived so far.
  std::string received() {
    // Reads without blocking until recv returns 0 or -1, which covers nothing left, EAGAIN and a
    // closed connection.
    std::string all;
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::recv(connection_.get(), buffer, sizeof buffer, MSG_DONTWAIT);
      if (n <= 0) break;
      all.append(buffer, static_cast<std::size_t>(n));
    }
    return all;
  }

  // Waits (bounded) until `count` bytes have arrived and returns them.
  std::string receive(std::size_t count) {
    // Accumulates for up to one second. It may return fewer bytes than count on timeout, or more
    // if extra bytes came in the same read.
    std::string all;
    const long double start = clock_ms();
    while (all.size() < count && clock_ms() - start < 1000.0L) {
      all += received();
      if (all.size() < count) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return all;
  }

  // Releasing the guard closes the connection in the orderly way.
  void close() { connection_.reset(); }

  // Closes with a reset instead of the orderly end, so the record's next
  // send fails.
  void reset() {
    // SO_LINGER on with a zero timeout makes close send a TCP reset instead of a FIN.
    linger lg{1, 0};
    ::setsockopt(connection_.get(), SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
    connection_.reset();
  }

 private:
  std::uint16_t port_ = 0;
  fd_guard listener_;
  fd_guard connection_;
};

// connect_timeout 500 bounds the connect. The short timeout keeps failing reads quick, and eol 10
// (line feed) ends text replies.
comfce_st ethernet_record(std::uint16_t port) {
  comfce_st c{};
  c.type = COMFCE_ETHERNET;
  copy_wide(c.host, COMFCE_HOST_CHARS, u"127.0.0.1");
  c.tcp_port = port;
  c.connect_timeout = 500;
  c.timeout = short_timeout_ms;
  c.eol = 10;
  c.log_text = 1;
  return c;
}

// Waits (bounded) until the record has something to read.
bool wait_pending(comfce_st* c) {
  // Polls every millisecond for up to one second. Any non-zero pending counts, including a closed
  // or reset connection, which reports as readable.
  const long double start = clock_ms();
  while (clock_ms() - start < 1000.0L) {
    if (comfce_pending(c) != 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// Each ASCII digit widens directly to its char16_t, for example 10001 becomes u"10001".
std::u16string wide_decimal(unsigned value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

void set_tx_text(comfce_st* c, const std::string& text) {
  // Strictly less than tx_size leaves room for the NUL, which is copied along with the text.
  ASSERT_LT(text.size(), c->tx_size);
  std::memcpy(c->tx, text.c_str(), text.size() + 1);
}

// An open record on a connected peer, in the calling order of the
// program's device operations; closed and freed at the end.
class ComfceEth : public ::testing::Test {
 protected:
  // The record is built, set up and connected before accept. A failed ASSERT skips accept, and
  // TearDown still closes and frees.
  void SetUp() override {
    c_ = ethernet_record(peer_.port());
    ASSERT_EQ(comfce_alloc(&c_), 0);
    ASSERT_EQ(comfce_open(&c_), 0);
    peer_.accept();
  }
  void TearDown() override {
    comfce_close(&c_);
    comfce_free(&c_);
  }

  // The peer sends the bytes in one send; returns once they are readable.
  void peer_sends(const std::string& bytes) {
    // Waiting until the bytes are pending means the operation under test finds them ready instead
    // of racing the network.
    peer_.send(bytes);
    ASSERT_TRUE(wait_pending(&c_));
  }

  tcp_peer peer_;
  comfce_st c_{};
};

// ---------------------------------------------------------------------------
// Buffers

struct buffer_case {
  const char* name;
  // Inputs to comfce_alloc; the *_after fields are the values it must leave.
  std::int32_t own_buffers;
  std::uint32_t tx_size, rx_size;
  std::int32_t own_after;
  std::uint32_t tx_after, rx_after;
};

// Makes gtest print the case name instead of the raw bytes of the struct.
void PrintTo(const buffer_case& c, std::ostream* os) { *os << c.name; }

class ComfceBuffers : public ::testing::TestWithParam<buffer_case> {};

// With the built-in sizes of 512 and 1024, own_buffers 0 always yields the built-in areas, and a
// heap request within both falls back to them. Otherwise each size is raised to at least its
// built-in size: 256/8192 becomes 512/8192 and 2000/10 becomes 2000/1024.
TEST_P(ComfceBuffers, SetUpFollowsTheRaisingRules) {
  const buffer_case& bc = GetParam();
  comfce_st c{};
  c.own_buffers = bc.own_buffers;
  c.tx_size = bc.tx_size;
  c.rx_size = bc.rx_size;
  ASSERT_EQ(comfce_alloc(&c), 0);
  EXPECT_EQ(c.own_buffers, bc.own_after);
  EXPECT_EQ(c.tx_size, bc.tx_after);
  EXPECT_EQ(c.rx_size, bc.rx_after);
  ASSERT_NE(c.tx, nullptr);
  if (bc.own_after == 0) {
    EXPECT_EQ(c.tx, c.tx_area);
    EXPECT_EQ(c.rx, c.rx_area);
  } else {
    // The heap layout is one block, with rx directly after tx.
    EXPECT_EQ(c.rx, c.tx + c.tx_size);
    // One zero-filled block with room for a NUL after a full receive buffer
    // (the sanitizer build catches an access past the block).
    const std::size_t block = std::size_t{c.tx_size} + c.rx_size + 4;
    std::size_t non_zero = 0;
    for (std::size_t i = 0; i < block; ++i) non_zero += c.tx[i] != 0 ? 1 : 0;
    EXPECT_EQ(non_zero, 0u);
    // Writes the block's last byte, so a block even one byte short shows up under the sanitizer.
    c.rx[c.rx_size + 3] = '\0';
  }
  // Free nulls both pointers but keeps own_buffers as set up.
  EXPECT_EQ(comfce_free(&c), 0);
  EXPECT_EQ(c.tx, nullptr);
  EXPECT_EQ(c.rx, nullptr);
  EXPECT_EQ(c.own_buffers, bc.own_after);  // free leaves the flag alone
}

// The name lambda turns each case's name into its test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, ComfceBuffers,
    ::testing::Values(buffer_case{"BuiltInWhenNotAsked", 0, 256, 8192, 0, 512, 1024},
                      buffer_case{"SmallRequestFallsBack", 1, 100, 200, 0, 512, 1024},
                      buffer_case{"ExactBuiltInSizesFallBack", 1, 512, 1024, 0, 512, 1024},
                      buffer_case{"LargeReceiveRaisesSend", 1, 256, 8192, 1, 512, 8192},
                      buffer_case{"LargeSendRaisesReceive", 1, 2000, 10, 1, 2000, 1024},
                      buffer_case{"OneByteOverSend", 1, 513, 1024, 1, 513, 1024},
                      buffer_case{"BothLarge", 1, 600, 2000, 1, 600, 2000}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Setting up a heap record again releases the first block and allocates a new zero-filled one,
// with tx raised from 256 to 512.
TEST(ComfceBufferLife, SecondSetUpDoesNotLoseTheFirstHeapBlock) {
  // The leak checker of the sanitizer build fails the run if the first
  // block is lost.
  comfce_st c{};
  c.own_buffers = 1;
  c.tx_size = 256;
  c.rx_size = 8192;
  ASSERT_EQ(comfce_alloc(&c), 0);
  // Marks the old block, so a zero tx[0] afterwards proves the block is fresh.
  std::memcpy(c.tx, "stale", 6);
  ASSERT_EQ(comfce_alloc(&c), 0);
  EXPECT_EQ(c.own_buffers, 1);
  EXPECT_EQ(c.tx_size, 512u);
  EXPECT_EQ(c.rx_size, 8192u);
  EXPECT_EQ(c.tx[0], '\0');  // a fresh zero-filled block
  comfce_free(&c);
}

// A first request of 2000/10 gets a heap block; the second asks for 100/100, within the built-in
// sizes. The record then points at tx_area and clears own_buffers.
TEST(ComfceBufferLife, HeapThenBuiltInReleasesTheHeapBlock) {
  comfce_st c{};
  c.own_buffers = 1;
  c.tx_size = 2000;
  c.rx_size = 10;
  ASSERT_EQ(comfce_alloc(&c), 0);
  c.tx_size = 100;
  c.rx_size = 100;
  ASSERT_EQ(comfce_alloc(&c), 0);
  EXPECT_EQ(c.tx, c.tx_area);
  EXPECT_EQ(c.own_buffers, 0);
  comfce_free(&c);
}

TEST(ComfceBufferLife, FreeTwiceAndFreeOfBuiltInAreasAreHarmless) {
  comfce_st c{};
  ASSERT_EQ(comfce_alloc(&c), 0);
  // Free returns 0 and nulls tx even though own_buffers claims a heap block that was never
  // allocated.
  c.own_buffers = 1;  // a careless caller: still never frees the built-in areas
  EXPECT_EQ(comfce_free(&c), 0);
  EXPECT_EQ(comfce_free(&c), 0);
  EXPECT_EQ(c.tx, nullptr);

  comfce_st heap{};
  heap.own_buffers = 1;
  heap.rx_size = 4096;
  ASSERT_EQ(comfce_alloc(&heap), 0);
  EXPECT_EQ(comfce_free(&heap), 0);
  EXPECT_EQ(heap.own_buffers, 1);
  // tx is already null after the first free, so a second free returns 0.
  EXPECT_EQ(comfce_free(&heap), 0);  // no double free
}

// 0xFFFFFFF0 + 8192 does not fit in 32 bits. Setup reports RC_OUTOFMEMORY and leaves both pointers
// null, so a later free has nothing to do.
TEST(ComfceBufferLife, BlockBeyondThe32BitCountsIsOutOfMemory) {
  comfce_st c{};
  c.own_buffers = 1;
  c.tx_size = 0xFFFFFFF0u;
  c.rx_size = 8192;
  EXPECT_EQ(comfce_alloc(&c), RC_OUTOFMEMORY);
  EXPECT_EQ(c.tx, nullptr);
  EXPECT_EQ(c.rx, nullptr);
  EXPECT_EQ(comfce_free(&c), 0);
}

// ---------------------------------------------------------------------------
// Port label

struct label_case {
  const char* name;
  // type selects the label form; the other fields feed it.
  std::int32_t type;
  std::u16string host;
  std::uint32_t tcp_port;
  std::int32_t com_port;
  std::u16string label;
};

void PrintTo(const label_case& c, std::ostream* os) { *os << c.name; }

class ComfcePortName : public ::testing::TestWithParam<label_case> {};

TEST_P(ComfcePortName, LabelFollowsTheMedium) {
  const label_case& lc = GetParam();
  comfce_st c{};
  c.type = lc.type;
  copy_wide(c.host, COMFCE_HOST_CHARS, lc.host);
  c.tcp_port = lc.tcp_port;
  c.com_port = lc.com_port;
  // Building the label needs no connection or buffers.
  comfce_set_port_name(&c);
  EXPECT_EQ(std::u16string(c.port_name), lc.label);
  // The label plus its NUL must fit in port_name.
  EXPECT_LE(lc.label.size(), COMFCE_PORT_NAME_CHARS - 1);
}

// Case types: 1 gives host:port, 10 gives USB, and any other type gives COM<n>. Long hosts are cut
// while the port stays whole, and both cut cases total 63 characters: 57+1+5 and 52+1+10.
INSTANTIATE_TEST_SUITE_P(
    Cases, ComfcePortName,
    ::testing::Values(label_case{"Ethernet", 1, u"192.168.1.5", 10001, 0, u"192.168.1.5:10001"},
                      label_case{"Usb", 10, u"192.168.1.5", 10001, 4, u"USB"},
                      label_case{"Serial", 0, u"", 0, 3, u"COM3"},
                      label_case{"AnyOtherTypeIsSerial", 7, u"", 0, 12, u"COM12"},
                      label_case{"HostOf57Fits", 1, std::u16string(57, u'h'), 10001, 0,
                                 std::u16string(57, u'h') + u":10001"},
                      label_case{"LongHostIsCutPortKept", 1, std::u16string(100, u'h'), 10001, 0,
                                 std::u16string(57, u'h') + u":10001"},
                      label_case{"LongHostWidestPort", 1, std::u16string(100, u'h'), 4294967295u, 0,
                                 std::u16string(52, u'h') + u":4294967295"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// ---------------------------------------------------------------------------
// Open, close, reopen

TEST(ComfceOpen, StartupAndCleanupReportSuccess) {
  // Both report success as 1, while the record operations report success as 0.
  EXPECT_EQ(comfce_startup(), 1);
  EXPECT_EQ(comfce_cleanup(), 1);
}

TEST(ComfceOpen, FailedOpenLeavesHandleZeroAndThePortNameSet) {
  std::uint16_t port = 0;
  // The port is bound but not listening, so the connect is refused. A 30 ms connect timeout keeps
  // the test short.
  const fd_guard refusing = bound_stream_socket(false, &port);
  comfce_st c = ethernet_record(port);
  c.connect_timeout = 30;
  c.own_buffers = 1;
  c.rx_size = 8192;
  ASSERT_EQ(comfce_alloc(&c), 0);
  // A refused connect returns RC_NOT_CONNECTED, keeps handle at zero and still fills in host:port.
  EXPECT_EQ(comfce_open(&c), RC_NOT_CONNECTED);
  EXPECT_EQ(c.handle, 0);
  EXPECT_EQ(comfce_is_open(&c), 0);
  EXPECT_EQ(std::u16string(c.port_name), u"127.0.0.1:" + wide_decimal(port));
  // The caller releases the buffers of its own set-up.
  EXPECT_EQ(comfce_free(&c), 0);
  // Closing a record that never opened returns 0.
  EXPECT_EQ(comfce_close(&c), 0);
}

TEST(ComfceOpen, FullCallingOrderWithHeapBuffersLeavesNothingBehind) {
  tcp_peer peer;
  comfce_st c = ethernet_record(peer.port());
  c.own_buffers = 1;
  c.tx_size = 256;
  c.rx_size = 8192;
  ASSERT_EQ(comfce_alloc(&c), 0);
  // Open sets the buffers up again, but it keeps the caller's heap request: own_buffers stays 1
  // and rx_size stays 8192.
  ASSERT_EQ(comfce_open(&c), 0);  // sets the buffers up a second time
  peer.accept();
  EXPECT_EQ(c.own_buffers, 1);
  EXPECT_EQ(c.rx_size, 8192u);
  EXPECT_EQ(comfce_read_n(&c, c.rx, c.rx_size, nullptr, 0), 0);
  // The reply is already on its way before the command is sent.
  peer.send("38400\n");
  set_tx_text(&c, "#BSr\n");
  EXPECT_EQ(comfce_command(&c), 0);
  EXPECT_STREQ(c.rx, "38400");
  // Close releases the heap block, so the later free finds nothing to release and still returns 0.
  EXPECT_NE(comfce_close(&c), 0);
  EXPECT_EQ(c.tx, nullptr);
  EXPECT_EQ(comfce_free(&c), 0);  // after close: nothing left to release
}

TEST_F(ComfceEth, OpenSetsHandleLabelAndBuiltInBuffers) {
  EXPECT_EQ(comfce_is_open(&c_), 1);
  EXPECT_EQ(std::u16string(c_.port_name), u"127.0.0.1:" + wide_decimal(peer_.port()));
  // A record with own_buffers 0 uses the built-in areas inside the record.
  EXPECT_EQ(c_.tx, c_.tx_area);
  EXPECT_EQ(c_.rx, c_.rx_area);
}

TEST_F(ComfceEth, CloseReleasesAndSecondCloseChangesNothing) {
  EXPECT_NE(comfce_close(&c_), 0);
  EXPECT_EQ(c_.handle, 0);
  EXPECT_EQ(c_.tx, nullptr);
  EXPECT_EQ(c_.rx, nullptr);

  comfce_st before;
  // Copies the whole struct including padding, so the memcmp proves the second close wrote no byte
  // at all.
  std::memcpy(&before, &c_, sizeof before);
  EXPECT_EQ(comfce_close(&c_), 0);
  EXPECT_EQ(std::memcmp(&before, &c_, sizeof before), 0);
}

TEST_F(ComfceEth, ReopenMakesANewConnection) {
  // Reopening an open record makes a new connection, which the peer must accept before it can see
  // the command.
  ASSERT_EQ(comfce_reopen(&c_), 0);
  peer_.accept();
  EXPECT_EQ(comfce_is_open(&c_), 1);
  EXPECT_NE(c_.tx, nullptr);
  set_tx_text(&c_, "#DTr\n");
  // comfce_send_cmd writes the text without waiting for a reply.
  EXPECT_EQ(comfce_send_cmd(&c_), 0);
  EXPECT_EQ(peer_.receive(5), "#DTr\n");
}

// ---------------------------------------------------------------------------
// Raw reads

TEST_F(ComfceEth, ReadNWithTimeoutZeroAndNothingWaitingIsOneEmptyRead) {
  // count is preset to 99 to prove it is overwritten with 0. The 20 ms bound shows a zero timeout
  // makes exactly one read without waiting.
  std::uint32_t count = 99;
  const long double start = clock_ms();
  EXPECT_EQ(comfce_read_n(&c_, c_.rx, c_.rx_size, &count, 0), 0);
  EXPECT_EQ(count, 0u);
  EXPECT_LT(clock_ms() - start, 20.0L);
}

TEST_F(ComfceEth, ReadNWithTimeoutZeroTakesWhatHasArrived) {
  peer_sends("hello");
  std::uint32_t count = 0;
  EXPECT_EQ(comfce_read_n(&c_, c_.rx, c_.rx_size, &count, 0), 0);
  EXPECT_EQ(count, 5u);
  EXPECT_EQ(std::string(c_.rx, count), "hello");
}

// Three bytes arrive, then five more 15 ms later. The read gathers pieces until it has exactly 6,
// leaving "gh" pending.
TEST_F(ComfceEth, ReadNCollectsPiecesUntilTheLength) {
  std::thread sender([this] {
    peer_.send("abc");
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    peer_.send("defgh");
  });
  std::uint32_t count = 0;
  char buffer[8] = {};
  EXPECT_EQ(comfce_read_n(&c_, buffer, 6, &count, 500), 0);
  sender.join();
  EXPECT_EQ(count, 6u);
  EXPECT_EQ(std::string(buffer, 6), "abcdef");
}

// Only 3 of 6 bytes arrive. The read waits out the full timeout and reports RC_TIMEOUT with the
// partial count 3.
TEST_F(ComfceEth, ReadNTimesOutWithThePartCount) {
  peer_sends("abc");
  std::uint32_t count = 0;
  char buffer[8] = {};
  const long double start = clock_ms();
  EXPECT_EQ(comfce_read_n(&c_, buffer, 6, &count, short_timeout_ms), RC_TIMEOUT);
  EXPECT_GE(clock_ms() - start, static_cast<long double>(short_timeout_ms));
  EXPECT_EQ(count, 3u);
}

struct line_case {
  const char* name;
  // The bytes the peer sends; the remaining fields are the read's length limit and timeout, and
  // the result and count it must report.
  std::string arrives;  // in one send, readable before the read starts
  std::uint32_t length;
  std::uint32_t timeout_ms;
  int result;
  std::uint32_t count;
};

void PrintTo(const line_case& c, std::ostream* os) { *os << c.name; }

class ComfceReadLine : public ComfceEth, public ::testing::WithParamInterface<line_case> {};

// count runs to the last terminator found, not the first: "l1\nl2\nxy" counts 6 and "ab\ncd"
// counts 3. A full buffer with no terminator succeeds. A zero timeout without a line fails yet
// still reports the bytes read.
TEST_P(ComfceReadLine, CountsUpToTheLastTerminatorOfTheRead) {
  const line_case& lc = GetParam();
  if (!lc.arrives.empty()) peer_sends(lc.arrives);
  char buffer[64] = {};
  std::uint32_t count = 99;
  EXPECT_EQ(comfce_read_line(&c_, buffer, lc.length, &count, lc.timeout_ms), lc.result);
  EXPECT_EQ(count, lc.count);
}

// IncompleteLineTimesOut is the only case that waits; all the others use a zero timeout.
INSTANTIATE_TEST_SUITE_P(
    Cases, ComfceReadLine,
    ::testing::Values(line_case{"OneLine", "DTr\n", 64, 0, 0, 4},
                      line_case{"BytesAfterTheTerminatorUncounted", "ab\ncd", 64, 0, 0, 3},
                      line_case{"TwoLinesUpToTheSecond", "l1\nl2\n", 64, 0, 0, 6},
                      line_case{"TwoLinesAndARest", "l1\nl2\nxy", 64, 0, 0, 6},
                      line_case{"FullBufferWithoutTerminator", "abcdefgh", 8, 0, 0, 8},
                      line_case{"TimeoutZeroWithoutLineFails", "abc", 64, 0, RC_TIMEOUT, 3},
                      line_case{"TimeoutZeroAndNothingFails", "", 64, 0, RC_TIMEOUT, 0},
                      line_case{"IncompleteLineTimesOut", "abc", 64, short_timeout_ms, RC_TIMEOUT,
                                3}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// "12" comes first, then "34\n56" 15 ms later. The terminator is found in the second read and
// count stops after it at 5, so "56" is not counted.
TEST_F(ComfceEth, ReadLineFindsATerminatorInALaterRead) {
  std::thread sender([this] {
    peer_.send("12");
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    peer_.send("34\n56");
  });
  char buffer[32] = {};
  std::uint32_t count = 0;
  EXPECT_EQ(comfce_read_line(&c_, buffer, sizeof buffer, &count, 500), 0);
  sender.join();
  EXPECT_EQ(count, 5u);
  EXPECT_EQ(std::string(buffer, 5), "1234\n");
}

// ---------------------------------------------------------------------------
// Text transactions

struct reply_case {
  const char* name;
  // rx_size and the other record fields stay at the fixture's values for every case.
  std::string reply;  // in one send, readable before the command starts
  int result;
  std::string query_rx;    // rx after comfce_query
  std::string command_rx;  // rx after comfce_command
};

void PrintTo(const reply_case& c, std::ostream* os) { *os << c.name; }

class ComfceTextReply : public ComfceEth, public ::testing::WithParamInterface<reply_case> {};

// Each case runs comfce_query and then comfce_command on the same connection, with the reply sent
// fresh each round. Both rounds expect the same rx apart from the final terminator, so leftovers
// of the first round, such as "cd", must not show up in the second.
TEST_P(ComfceTextReply, QueryKeepsAndCommandDropsTheFinalTerminator) {
  const reply_case& rc = GetParam();
  for (const bool command : {false, true}) {
    SCOPED_TRACE(command ? "comfce_command" : "comfce_query");
    if (!rc.reply.empty()) peer_sends(rc.reply);
    set_tx_text(&c_, "#DTr\n");
    EXPECT_EQ(command ? comfce_command(&c_) : comfce_query(&c_), rc.result);
    EXPECT_EQ(std::string(c_.rx), command ? rc.command_rx : rc.query_rx);
    // The request must reach the peer in both rounds, including those that time out.
    EXPECT_EQ(peer_.receive(5), "#DTr\n");
  }
}

// With no reply, rx is empty. An unterminated reply times out but stays in rx, because the command
// drops only a final terminator.
INSTANTIATE_TEST_SUITE_P(
    Cases, ComfceTextReply,
    ::testing::Values(reply_case{"ThreeLetters", "DTr\n", 0, "DTr\n", "DTr"},
                      reply_case{"TwoLettersLineFeedTwoMore", "ab\ncd", 0, "ab\n", "ab"},
                      reply_case{"TwoCompleteLines", "l1\nl2\n", 0, "l1\nl2\n", "l1\nl2"},
                      reply_case{"EmptyLine", "\n", 0, "\n", ""},
                      reply_case{"NoReply", "", RC_TIMEOUT, "", ""},
                      reply_case{"UnterminatedReply", "part", RC_TIMEOUT, "part", "part"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A reply of exactly rx_size bytes, 1024 with the built-in areas, counts as success. rx still has
// room for a NUL at rx[rx_size].
TEST_F(ComfceEth, ReplyFillingRxExactlyIsASuccessFollowedByNul) {
  peer_sends(std::string(c_.rx_size, 'x'));
  set_tx_text(&c_, "#DTr\n");
  EXPECT_EQ(comfce_command(&c_), 0);
  EXPECT_EQ(c_.rx[c_.rx_size], '\0');
  EXPECT_EQ(std::strlen(c_.rx), c_.rx_size);
}

TEST_F(ComfceEth, EmptyCommandSendsNothingAndStillWaitsForALine) {
  // An empty command sends nothing, yet the transaction still waits the full timeout for a line.
  set_tx_text(&c_, "");
  const long double start = clock_ms();
  EXPECT_EQ(comfce_command(&c_), RC_TIMEOUT);
  EXPECT_GE(clock_ms() - start, static_cast<long double>(short_timeout_ms));

  peer_sends("ready\n");
  EXPECT_EQ(comfce_command(&c_), 0);
  EXPECT_STREQ(c_.rx, "ready");
  // Nothing was sent in either round, so the peer has received nothing.
  EXPECT_EQ(peer_.received(), "");
}

// errors goes 1, 2, 3 over consecutive failed commands, and one success sets it back to 0.
TEST_F(ComfceEth, ErrorsCountConsecutiveFailuresAndASuccessResetsThem) {
  set_tx_text(&c_, "#DTr\n");
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(comfce_command(&c_), RC_TIMEOUT);
    EXPECT_EQ(c_.errors, i);
  }
  peer_sends("DTr\n");
  EXPECT_EQ(comfce_command(&c_), 0);
  EXPECT_EQ(c_.errors, 0);
}

TEST_F(ComfceEth, RawOperationsDoNotCount) {
  // A failed raw read_line leaves errors untouched.
  c_.errors = 2;
  char buffer[4];
  EXPECT_EQ(comfce_read_line(&c_, buffer, sizeof buffer, nullptr, 0), RC_TIMEOUT);
  EXPECT_EQ(c_.errors, 2);
}

TEST_F(ComfceEth, FailedWriteIsCountedOnceAndLoggedWithAnEmptyResponse) {
  const scoped_temp_log log;
  // The reset may not have arrived yet, and wait_pending returns once the dead connection reads as
  // ready.
  peer_.reset();
  // The reset may still be on its way; a send at a dead connection fails
  // at the latest once the reset has arrived.
  ASSERT_TRUE(wait_pending(&c_));
  set_tx_text(&c_, "#DTr\n");
  // The failed send is reported as RC_TIMEOUT, counted once and leaves rx empty, and only one log
  // line is written.
  EXPECT_EQ(comfce_command(&c_), RC_TIMEOUT);
  EXPECT_EQ(c_.errors, 1);
  EXPECT_STREQ(c_.rx, "");

  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  const auto columns = scoped_temp_log::columns(lines[0]);
  ASSERT_EQ(columns.size(), 6u) << lines[0];
  EXPECT_EQ(columns[1], "*1460");
  EXPECT_EQ(columns[4], "#DTr\\n");
  EXPECT_EQ(columns[5], "");
}

// Each logged line has six columns. Column 3 holds the port label, while columns 4 and 5 hold the
// sent and received text with control bytes escaped.
TEST_F(ComfceEth, CommandIsLoggedWithTheReplyTerminator) {
  const scoped_temp_log log;
  peer_sends("DTr\n");
  set_tx_text(&c_, "#DTr\n");
  ASSERT_EQ(comfce_command(&c_), 0);
  EXPECT_STREQ(c_.rx, "DTr");

  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  const auto columns = scoped_temp_log::columns(lines[0]);
  ASSERT_EQ(columns.size(), 6u) << lines[0];
  EXPECT_EQ(columns[0], "1");
  EXPECT_EQ(columns[1], "0");
  EXPECT_EQ(columns[3], "127.0.0.1:" + std::to_string(peer_.port()));
  EXPECT_EQ(columns[4], "#DTr\\n");
  EXPECT_EQ(columns[5], "DTr\\n");
}

TEST_F(ComfceEth, EachLoggedOperationWritesOneLineWithItsDirections) {
  const scoped_temp_log log;
  // With log_text 0, bytes are logged in hexadecimal, so "AB" appears as 4142 and "C\n" as 430A.
  c_.log_text = 0;  // hexadecimal
  std::uint32_t count = 0;
  EXPECT_EQ(comfce_send(&c_, "AB", 2, &count), 0);
  EXPECT_EQ(count, 2u);
  peer_sends("C\n");
  char buffer[8];
  EXPECT_EQ(comfce_recv_line(&c_, buffer, sizeof buffer, &count, 100), 0);
  EXPECT_EQ(count, 2u);
  peer_sends("DE");
  EXPECT_EQ(comfce_recv_n(&c_, buffer, 2, &count, 100), 0);
  EXPECT_EQ(count, 2u);
  // recv_n failing adds to errors, unlike the raw read_line in RawOperationsDoNotCount.
  EXPECT_EQ(comfce_recv_n(&c_, buffer, 2, &count, short_timeout_ms), RC_TIMEOUT);
  EXPECT_EQ(c_.errors, 1);

  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 4u);
  // One row per logged operation, in call order: the send, the line receive, the two-byte receive
  // and the timed-out receive.
  const struct {
    const char* error;
    const char* sent;
    const char* received;
  } expected[] = {{"0", "4142", ""}, {"0", "", "430A"}, {"0", "", "4445"}, {"*1460", "", ""}};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto columns = scoped_temp_log::columns(lines[i]);
    ASSERT_EQ(columns.size(), 6u) << lines[i];
    EXPECT_EQ(columns[1], expected[i].error) << lines[i];
    EXPECT_EQ(columns[4], expected[i].sent) << lines[i];
    EXPECT_EQ(columns[5], expected[i].received) << lines[i];
  }
  EXPECT_EQ(peer_.receive(2), "AB");
}

// ---------------------------------------------------------------------------
// Framed and length-given transactions

TEST_F(ComfceEth, XferReadsExactlyTheReplyLength) {
  // Twelve bytes wait, but the transfer takes exactly 8 and leaves "rest" pending.
  peer_sends("12345678rest");
  const char request[] = {'\x01', '\x00', '\x09', '\xFF'};
  char reply[16] = {};
  std::uint32_t count = 0;
  EXPECT_EQ(comfce_xfer(&c_, request, 4, reply, 8, &count, 100), 0);
  EXPECT_EQ(count, 8u);
  EXPECT_EQ(std::string(reply, 8), "12345678");
  EXPECT_EQ(peer_.receive(4), std::string(request, 4));
}

// Only 4 of the 8 bytes arrive, so the transfer times out with count 4 and counts one error.
TEST_F(ComfceEth, XferWithAShortReplyTimesOutAndCounts) {
  peer_sends("1234");
  char reply[16] = {};
  std::uint32_t count = 0;
  EXPECT_EQ(comfce_xfer(&c_, "q", 1, reply, 8, &count, short_timeout_ms), RC_TIMEOUT);
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(c_.errors, 1);
}

// The given length of 5 includes the embedded NUL, so all five bytes go out. The reply count stops
// after the line feed at 3.
TEST_F(ComfceEth, QueryTxSendsTheGivenLengthAndCountsTheLine) {
  peer_sends("ok\nmore");
  std::memcpy(c_.tx, "AB\0CD", 5);
  std::uint32_t count = 0;
  EXPECT_EQ(comfce_query_tx(&c_, 5, &count), 0);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(peer_.receive(5), std::string("AB\0CD", 5));
}

// A length one past tx_size is refused with RC_INVALID_PARAMETER and count set to 0. Both refusals
// count as errors and nothing is sent.
TEST_F(ComfceEth, LengthBeyondTheSendBufferIsRefused) {
  std::uint32_t count = 99;
  EXPECT_EQ(comfce_query_tx(&c_, c_.tx_size + 1, &count), RC_INVALID_PARAMETER);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(comfce_send_tx(&c_, c_.tx_size + 1), RC_INVALID_PARAMETER);
  EXPECT_EQ(c_.errors, 2);
  EXPECT_EQ(peer_.received(), "");
}

// send_tx sends exactly 2 of the 3 bytes and send_cmd sends the text up to its NUL, so the peer
// sees "xy#NSwO\n".
TEST_F(ComfceEth, SendTxAndSendCmdWriteWithoutWaiting) {
  std::memcpy(c_.tx, "xyz", 3);
  EXPECT_EQ(comfce_send_tx(&c_, 2), 0);
  set_tx_text(&c_, "#NSwO\n");
  EXPECT_EQ(comfce_send_cmd(&c_), 0);
  EXPECT_EQ(peer_.receive(8), "xy#NSwO\n");
}

// ---------------------------------------------------------------------------
// Drains

TEST_F(ComfceEth, DrainDiscardsWhatIsPending) {
  // 3000 bytes exceed the 1024-byte built-in rx, so the drain must read repeatedly until nothing
  // is pending.
  peer_sends(std::string(3000, 'z'));
  EXPECT_EQ(comfce_drain_rx(&c_), 0);
  EXPECT_EQ(comfce_pending(&c_), 0);
}

TEST_F(ComfceEth, DrainEndsWhenThePeerHasClosed) {
  // The peer sends and then closes, so the record sees the data followed by end of stream.
  peer_.send("junk");
  peer_.close();
  ASSERT_TRUE(wait_pending(&c_));
  const long double start = clock_ms();
  EXPECT_EQ(comfce_drain(&c_, c_.rx, c_.rx_size), 0);
  EXPECT_LT(clock_ms() - start, 200.0L);
  // A closed connection stays readable; the drain must still have ended.
  EXPECT_EQ(comfce_pending(&c_), 1);
  std::uint32_t count = 99;
  // At end of stream a read succeeds with count 0.
  EXPECT_EQ(comfce_read(&c_, c_.rx, c_.rx_size, &count), 0);
  EXPECT_EQ(count, 0u);
}

TEST_F(ComfceEth, TimedDrainEndsWhenThePeerHasClosed) {
  // The 5000 ms timeout would make a drain that ignored the close take far longer than the 200 ms
  // allowed.
  c_.timeout = 5000;
  peer_.close();
  ASSERT_TRUE(wait_pending(&c_));
  const long double start = clock_ms();
  EXPECT_EQ(comfce_drain_timed(&c_), 0);
  EXPECT_LT(clock_ms() - start, 200.0L);
}

TEST_F(ComfceEth, TimedDrainGivesUpAtItsTimeout) {
  // A peer that sends far faster than one-byte reads can take away keeps
  // something pending all the time; only the time-out ends the drain.
  c_.timeout = 50;
  // rx_size drops to 1 so each read takes one byte, and it is restored before TearDown frees the
  // buffers.
  const std::uint32_t rx_size = c_.rx_size;
  c_.rx_size = 1;
  std::atomic<bool> stop{false};
  // try_send never blocks, so the streamer can always see stop even when the socket buffers are
  // full.
  std::thread streamer([this, &stop] {
    const std::string burst(16384, 's');
    while (!stop) {
      peer_.try_send(burst);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  ASSERT_TRUE(wait_pending(&c_));
  const long double start = clock_ms();
  EXPECT_EQ(comfce_drain_timed(&c_), 0);
  const long double elapsed = clock_ms() - start;
  stop = true;
  streamer.join();
  c_.rx_size = rx_size;
  // The drain must last at least its 50 ms timeout but end well before 500 ms.
  EXPECT_GE(elapsed, 50.0L);
  EXPECT_LT(elapsed, 500.0L);
}

// With nothing pending the drain returns within 20 ms.
TEST_F(ComfceEth, DrainWithNothingPendingReturnsAtOnce) {
  const long double start = clock_ms();
  EXPECT_EQ(comfce_drain_rx(&c_), 0);
  EXPECT_LT(clock_ms() - start, 20.0L);
}

// ---------------------------------------------------------------------------
// Programming errors

TEST(ComfceDeath, NullRecordStopsNamingIt) {
  // The threadsafe style re-executes the test binary for each death test instead of forking the
  // running process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Each call with a null record must end the process with output containing hC.
  EXPECT_DEATH(comfce_open(nullptr), "hC");
  EXPECT_DEATH(comfce_is_open(nullptr), "hC");
  EXPECT_DEATH(comfce_log(nullptr, 0, nullptr, 0, nullptr, 0), "hC");
}

}  // namespace
}  // namespace volm
