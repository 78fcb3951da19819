// The serial transport against pseudo-terminal pairs: the handle side is the
// pty slave, opened by port number through a registered path; the test plays
// the far end of the line on the master. A pty is the kernel's real tty
// layer, with two limits that shape the expectations below: it keeps only
// 8 data bits without parity (it clears CSIZE and PARENB on every set-up,
// while PARODD, CMSPAR, CSTOPB, CRTSCTS and the speed are kept), and it has
// neither modem lines nor line-error counters.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/fd_guard.h"

#include "comm/com_rs232.h"
#include "platform/last_error.h"
#include "platform/result_codes.h"
#include "platform/serial.h"
#include "support/useful.h"

namespace volm {
namespace {

constexpr int kPort = 200;
constexpr int kSecondPort = 201;
constexpr int kMissingPort = 202;
constexpr std::uint32_t kUntouched = 0xA5A5A5A5u;

using test::fd_guard;

// One pseudo-terminal pair registered as COM<port>. The slave descriptor
// from openpty stays open: termios belongs to the tty, not to a descriptor,
// so it shows what the handle's own descriptor set.
class pty_port {
 public:
  explicit pty_port(int port) : port_(port) {
    int master = -1;
    int slave = -1;
    char name[128] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
      ADD_FAILURE() << "openpty: " << std::strerror(errno);
      return;
    }
    master_.reset(master);
    slave_.reset(slave);
    path_ = name;
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    serial_register_port(port_, path_.c_str());
  }
  pty_port(const pty_port&) = delete;
  pty_port& operator=(const pty_port&) = delete;
  ~pty_port() { serial_unregister_port(port_); }

  int master() const { return master_.get(); }
  void hang_up() { master_.reset(); }
  int slave() const { return slave_.get(); }
  const std::string& path() const { return path_; }

  ::termios slave_termios() const {
    ::termios t{};
    EXPECT_EQ(::tcgetattr(slave_.get(), &t), 0);
    return t;
  }

  void send(const std::string& bytes) const {
    ASSERT_EQ(::write(master_.get(), bytes.data(), bytes.size()),
              static_cast<ssize_t>(bytes.size()));
  }

  // Everything the master receives within the time limit, up to want bytes.
  std::string receive(std::size_t want, int limit_ms) const {
    std::string got;
    const long double end = clock_ms() + limit_ms;
    while (got.size() < want && clock_ms() < end) {
      char buf[4096];
      const ssize_t n = ::read(master_.get(), buf, sizeof buf);
      if (n > 0) {
        got.append(buf, static_cast<std::size_t>(n));
      } else {
        pollfd p{master_.get(), POLLIN, 0};
        ::poll(&p, 1, 5);
      }
    }
    return got;
  }

  bool master_has_data(int wait_ms) const {
    pollfd p{master_.get(), POLLIN, 0};
    return ::poll(&p, 1, wait_ms) == 1 && (p.revents & POLLIN) != 0;
  }

 private:
  int port_;
  fd_guard master_;
  fd_guard slave_;
  std::string path_;
};

rs232_handle open_port(int port, int flow = FLOW_NONE) {
  return com_rs232_open(port, 9600, 8, 0, 0, flow, 1024, 1024);
}

// Data from the master reaches the slave's queue through a kernel work
// item, so a test waits for it rather than expecting it at once.
bool wait_available(rs232_handle h, int bytes, int limit_ms = 1000) {
  const long double end = clock_ms() + limit_ms;
  while (clock_ms() < end) {
    if (com_rs232_available(h) >= bytes) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// Bytes that a cooked tty would translate or swallow: CR, LF, NUL, XON,
// XOFF, ^C, ^D, DEL and bytes with the high bit set.
std::string awkward_bytes() {
  std::string s = "A\r\nB";
  for (int c : {0x00, 0x11, 0x13, 0x03, 0x04, 0x7F, 0x80, 0xFF, 0x0D, 0x0A}) {
    s.push_back(static_cast<char>(c));
  }
  return s;
}

class ComRs232Pty : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(pty_.path().empty());
    handle_ = open_port(kPort);
    ASSERT_NE(handle_, 0) << "last error " << last_error();
  }
  void TearDown() override {
    if (handle_ != 0) {
      EXPECT_EQ(com_rs232_close(handle_), 1);
    }
  }

  pty_port pty_{kPort};
  rs232_handle handle_ = 0;
};

// ---------------------------------------------------------------------------
// Opening and settings

TEST_F(ComRs232Pty, OpenLeavesARawLineWithImmediateReads) {
  EXPECT_EQ(com_rs232_valid(handle_), 1);
  const ::termios t = pty_.slave_termios();
  EXPECT_EQ(::cfgetospeed(&t), B9600);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | IGNPAR | PARMRK), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
  EXPECT_EQ(t.c_cc[VMIN], 0);
  EXPECT_EQ(t.c_cc[VTIME], 0);
  unsigned timeout = 99;
  EXPECT_EQ(com_rs232_get_timeout(handle_, &timeout), 0);
  EXPECT_EQ(timeout, 0u);
}

TEST_F(ComRs232Pty, OpenDiscardsWhatWasQueuedBefore) {
  ASSERT_EQ(com_rs232_close(handle_), 1);
  handle_ = 0;
  pty_.send("stale");
  int queued = 0;
  const long double end = clock_ms() + 1000;
  while (queued < 5 && clock_ms() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(::ioctl(pty_.slave(), FIONREAD, &queued), 0);
  }
  ASSERT_EQ(queued, 5);
  handle_ = open_port(kPort);
  ASSERT_NE(handle_, 0);
  std::uint32_t bytes = kUntouched;
  EXPECT_EQ(com_rs232_pending(handle_, &bytes), 0);
  EXPECT_EQ(bytes, 0u);
}

struct setup_case {
  const char* name;
  int baud, data_bits, parity, stop_bits, flow;
  // What get_setup reads back on a pty.
  int baud_back, data_bits_back, parity_back, stop_bits_back, flow_back;
  // What tcgetattr shows of the kept flags.
  speed_t speed;
  tcflag_t kept_flags;  // among PARODD | CMSPAR | CSTOPB | CRTSCTS
};

void PrintTo(const setup_case& c, std::ostream* os) { *os << c.name; }

constexpr tcflag_t kKeptMask = PARODD | CMSPAR | CSTOPB | CRTSCTS;

// Data bits and parity always read back as 8 and none: the pty clears them.
// Flow bit 1 comes from the tty's CRTSCTS; flow bit 2 is the DTR-DSR mode
// the handle remembers, since termios has no place for it.
const setup_case setup_cases[] = {
    {"Plain9600", 9600, 8, 0, 0, FLOW_NONE, 9600, 8, 0, 0, FLOW_NONE, B9600, 0},
    {"RtsCts115200", 115200, 8, 0, 0, FLOW_RTS_CTS, 115200, 8, 0, 0, FLOW_RTS_CTS, B115200,
     CRTSCTS},
    {"DtrDsr19200", 19200, 8, 0, 0, FLOW_DTR_DSR, 19200, 8, 0, 0, FLOW_DTR_DSR, B19200, 0},
    {"Both4M", 4000000, 8, 0, 2, FLOW_BOTH, 4000000, 8, 0, 2, FLOW_BOTH, B4000000,
     CSTOPB | CRTSCTS},
    {"OddSevenBits", 1200, 7, 1, 0, FLOW_NONE, 1200, 8, 0, 0, FLOW_NONE, B1200, PARODD},
    {"EvenFiveBits", 300, 5, 2, 0, FLOW_NONE, 300, 8, 0, 0, FLOW_NONE, B300, 0},
    {"Mark", 57600, 8, 3, 0, FLOW_NONE, 57600, 8, 0, 0, FLOW_NONE, B57600, PARODD | CMSPAR},
    {"Space", 38400, 6, 4, 2, FLOW_NONE, 38400, 8, 0, 2, FLOW_NONE, B38400, CMSPAR | CSTOPB},
    {"OneAndAHalfStopsIsTwo", 230400, 8, 0, 1, FLOW_NONE, 230400, 8, 0, 2, FLOW_NONE, B230400,
     CSTOPB},
};

class ComRs232Setup : public ComRs232Pty, public ::testing::WithParamInterface<setup_case> {};

TEST_P(ComRs232Setup, ReadsBackWhatTheTtyKeeps) {
  const setup_case& c = GetParam();
  ASSERT_EQ(
      com_rs232_setup(handle_, c.baud, c.data_bits, c.parity, c.stop_bits, c.flow, 4096, 4096), 0);
  int baud = -1, data_bits = -1, parity = -1, stop_bits = -1, flow = -1;
  ASSERT_EQ(com_rs232_get_setup(handle_, &baud, &data_bits, &parity, &stop_bits, &flow), 0);
  EXPECT_EQ(baud, c.baud_back);
  EXPECT_EQ(data_bits, c.data_bits_back);
  EXPECT_EQ(parity, c.parity_back);
  EXPECT_EQ(stop_bits, c.stop_bits_back);
  EXPECT_EQ(flow, c.flow_back);

  const ::termios t = pty_.slave_termios();
  EXPECT_EQ(::cfgetospeed(&t), c.speed);
  EXPECT_EQ(::cfgetispeed(&t), c.speed);
  EXPECT_EQ(t.c_cflag & kKeptMask, c.kept_flags);
}

TEST_P(ComRs232Setup, OpenTakesTheSameSettings) {
  const setup_case& c = GetParam();
  ASSERT_EQ(com_rs232_close(handle_), 1);
  handle_ = com_rs232_open(kPort, c.baud, c.data_bits, c.parity, c.stop_bits, c.flow, 0, 0);
  ASSERT_NE(handle_, 0) << "last error " << last_error();
  int flow = -1, stop_bits = -1;
  ASSERT_EQ(com_rs232_get_setup(handle_, nullptr, nullptr, nullptr, &stop_bits, &flow), 0);
  EXPECT_EQ(flow, c.flow_back);
  EXPECT_EQ(stop_bits, c.stop_bits_back);
  EXPECT_EQ(pty_.slave_termios().c_cflag & kKeptMask, c.kept_flags);
}

INSTANTIATE_TEST_SUITE_P(Lines, ComRs232Setup, ::testing::ValuesIn(setup_cases),
                         [](const ::testing::TestParamInfo<setup_case>& param_info) {
                           return std::string(param_info.param.name);
                         });

struct refused_case {
  const char* name;
  int baud, data_bits, parity, stop_bits, flow;
};

void PrintTo(const refused_case& c, std::ostream* os) { *os << c.name; }

const refused_case refused_cases[] = {
    {"BaudWithoutSpeedConstant", 14400, 8, 0, 0, FLOW_NONE},
    {"BaudZero", 0, 8, 0, 0, FLOW_NONE},
    {"FourDataBits", 9600, 4, 0, 0, FLOW_NONE},
    {"NineDataBits", 9600, 9, 0, 0, FLOW_NONE},
    {"ParityFive", 9600, 8, 5, 0, FLOW_NONE},
    {"StopBitsThree", 9600, 8, 0, 3, FLOW_NONE},
    {"FlowFour", 9600, 8, 0, 0, 4},
    {"FlowNegative", 9600, 8, 0, 0, -1},
};

class ComRs232Refused : public ComRs232Pty, public ::testing::WithParamInterface<refused_case> {};

TEST_P(ComRs232Refused, SetupKeepsThePreviousSettings) {
  ASSERT_EQ(com_rs232_setup(handle_, 115200, 8, 0, 2, FLOW_BOTH, 0, 0), 0);
  const refused_case& c = GetParam();
  EXPECT_EQ(com_rs232_setup(handle_, c.baud, c.data_bits, c.parity, c.stop_bits, c.flow, 0, 0),
            RC_INVALID_PARAMETER);
  int baud = -1, stop_bits = -1, flow = -1;
  ASSERT_EQ(com_rs232_get_setup(handle_, &baud, nullptr, nullptr, &stop_bits, &flow), 0);
  EXPECT_EQ(baud, 115200);
  EXPECT_EQ(stop_bits, 2);
  EXPECT_EQ(flow, FLOW_BOTH);
}

TEST_P(ComRs232Refused, OpenFailsAndLeavesThePortFree) {
  ASSERT_EQ(com_rs232_close(handle_), 1);
  handle_ = 0;
  const refused_case& c = GetParam();
  set_last_error(0);
  EXPECT_EQ(com_rs232_open(kPort, c.baud, c.data_bits, c.parity, c.stop_bits, c.flow, 0, 0), 0);
  EXPECT_EQ(last_error(), RC_INVALID_PARAMETER);
  handle_ = open_port(kPort);  // the failed open did not keep the port
  EXPECT_NE(handle_, 0);
}

INSTANTIATE_TEST_SUITE_P(Settings, ComRs232Refused, ::testing::ValuesIn(refused_cases),
                         [](const ::testing::TestParamInfo<refused_case>& param_info) {
                           return std::string(param_info.param.name);
                         });

TEST_F(ComRs232Pty, TimeoutIsSetAndReadBack) {
  for (unsigned t : {250u, 0u, 1u, 250u}) {
    ASSERT_EQ(com_rs232_set_timeout(handle_, t), 0);
    unsigned back = kUntouched;
    EXPECT_EQ(com_rs232_get_timeout(handle_, &back), 0);
    EXPECT_EQ(back, t);
  }
  EXPECT_EQ(com_rs232_get_timeout(handle_, nullptr), 0);
}

TEST_F(ComRs232Pty, ModemLinesAreRefusedByAPty) {
  // A pty has no DTR or RTS; the calls say so instead of pretending.
  for (int state : {1, 0}) {
    set_last_error(0);
    EXPECT_EQ(com_rs232_dtr(handle_, state), 0);
    EXPECT_EQ(last_error(), SERIAL_RC_NOT_SUPPORTED);
    set_last_error(0);
    EXPECT_EQ(com_rs232_rts(handle_, state), 0);
    EXPECT_EQ(last_error(), SERIAL_RC_NOT_SUPPORTED);
  }
}

// ---------------------------------------------------------------------------
// Reading

TEST_F(ComRs232Pty, EmptyReadReturnsAtOnce) {
  for (unsigned timeout : {0u, 250u}) {
    ASSERT_EQ(com_rs232_set_timeout(handle_, timeout), 0);
    char buf[16];
    std::uint32_t count = kUntouched;
    const long double start = clock_ms();
    EXPECT_EQ(com_rs232_read(handle_, buf, sizeof buf, &count), 0);
    EXPECT_LT(clock_ms() - start, 15.0L);  // not the 20 ms interval
    EXPECT_EQ(count, 0u);
  }
}

TEST_F(ComRs232Pty, ReadWithoutBufferGivesNothingAndLeavesTheData) {
  pty_.send("xyz");
  ASSERT_TRUE(wait_available(handle_, 3));
  char buf[8];
  std::uint32_t count = kUntouched;
  EXPECT_EQ(com_rs232_read(handle_, nullptr, sizeof buf, &count), 0);
  EXPECT_EQ(count, 0u);
  count = kUntouched;
  EXPECT_EQ(com_rs232_read(handle_, buf, 0, &count), 0);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(com_rs232_available(handle_), 3);
}

TEST_F(ComRs232Pty, DataFromTheLineArrivesUnchanged) {
  const std::string sent = awkward_bytes();
  pty_.send(sent);
  const int n = static_cast<int>(sent.size());
  ASSERT_TRUE(wait_available(handle_, n));
  std::uint32_t bytes = kUntouched;
  EXPECT_EQ(com_rs232_pending(handle_, &bytes), 0);  // a pty reports no line errors
  EXPECT_EQ(bytes, sent.size());

  // A read takes at most its size and leaves the rest queued.
  char buf[64] = {};
  std::uint32_t count = 0;
  ASSERT_EQ(com_rs232_read(handle_, buf, 5, &count), 0);
  ASSERT_EQ(count, 5u);
  EXPECT_EQ(com_rs232_available(handle_), n - 5);
  std::uint32_t rest = 0;
  ASSERT_EQ(com_rs232_read(handle_, buf + 5, sizeof buf - 5, &rest), 0);
  EXPECT_EQ(std::string(buf, count + rest), sent);
  EXPECT_EQ(com_rs232_available(handle_), 0);
}

TEST_F(ComRs232Pty, ReadTimeoutWaitsForAQuietLine) {
  ASSERT_EQ(com_rs232_set_timeout(handle_, 250), 0);
  pty_.send("abc");
  ASSERT_TRUE(wait_available(handle_, 3));
  char buf[10];
  std::uint32_t count = 0;
  const long double start = clock_ms();
  ASSERT_EQ(com_rs232_read(handle_, buf, sizeof buf, &count), 0);
  const long double took = clock_ms() - start;
  EXPECT_EQ(std::string(buf, count), "abc");
  EXPECT_GE(took, 18.0L);   // the 20 ms quiet interval ended it
  EXPECT_LT(took, 200.0L);  // well before 10 ms per byte plus 250
}

TEST_F(ComRs232Pty, ReadTimeoutCollectsBytesThatFollow) {
  // "cd" follows "ab" a millisecond after the read has begun, well inside
  // the 20 ms quiet interval. A busy machine can still delay the writer past
  // it, so the case is tried a few times; every try must give a clean
  // prefix, and one of them the whole text.
  ASSERT_EQ(com_rs232_set_timeout(handle_, 250), 0);
  bool collected = false;
  for (int attempt = 0; attempt < 10 && !collected; ++attempt) {
    ASSERT_EQ(com_rs232_purge(handle_), 0);
    pty_.send("ab");
    ASSERT_TRUE(wait_available(handle_, 2));
    std::thread late([this] {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      pty_.send("cd");
    });
    char buf[4];
    std::uint32_t count = 0;
    const int rc = com_rs232_read(handle_, buf, sizeof buf, &count);
    late.join();
    ASSERT_EQ(rc, 0);
    const std::string got(buf, count);
    ASSERT_GE(got.size(), 2u);
    ASSERT_EQ(got, std::string("abcd").substr(0, got.size()));
    collected = got == "abcd";
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // let a late "cd" land
  }
  EXPECT_TRUE(collected);
}

TEST_F(ComRs232Pty, ReadThatFillsItsBufferDoesNotWait) {
  ASSERT_EQ(com_rs232_set_timeout(handle_, 250), 0);
  pty_.send("abcd");
  ASSERT_TRUE(wait_available(handle_, 4));
  char buf[4];
  std::uint32_t count = 0;
  const long double start = clock_ms();
  ASSERT_EQ(com_rs232_read(handle_, buf, sizeof buf, &count), 0);
  EXPECT_LT(clock_ms() - start, 15.0L);  // not the 20 ms interval
  EXPECT_EQ(count, 4u);
}

TEST_F(ComRs232Pty, PurgeDiscardsQueuedInput) {
  pty_.send("to be thrown away");
  ASSERT_TRUE(wait_available(handle_, 17));
  EXPECT_EQ(com_rs232_purge(handle_), 0);
  std::uint32_t bytes = kUntouched;
  EXPECT_EQ(com_rs232_pending(handle_, &bytes), 0);
  EXPECT_EQ(bytes, 0u);
  char buf[32];
  std::uint32_t count = kUntouched;
  EXPECT_EQ(com_rs232_read(handle_, buf, sizeof buf, &count), 0);
  EXPECT_EQ(count, 0u);
  // The port goes on working after a purge.
  pty_.send("new");
  ASSERT_TRUE(wait_available(handle_, 3));
  ASSERT_EQ(com_rs232_read(handle_, buf, sizeof buf, &count), 0);
  EXPECT_EQ(std::string(buf, count), "new");
}

// ---------------------------------------------------------------------------
// Writing

TEST_F(ComRs232Pty, WriteOfNothingSendsNothing) {
  std::uint32_t count = kUntouched;
  EXPECT_EQ(com_rs232_write(handle_, "abc", 0, &count), 0);
  EXPECT_EQ(count, 0u);
  count = kUntouched;
  EXPECT_EQ(com_rs232_write(handle_, nullptr, 3, &count), 0);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(com_rs232_write(handle_, "abc", 0, nullptr), 0);
  EXPECT_FALSE(pty_.master_has_data(20));
}

TEST_F(ComRs232Pty, DataToTheLineArrivesUnchanged) {
  std::string sent = awkward_bytes();
  for (int i = 0; i < 300; ++i) sent.push_back(static_cast<char>(i * 7));
  std::uint32_t count = 0;
  ASSERT_EQ(com_rs232_write(handle_, sent.data(), static_cast<std::uint32_t>(sent.size()), &count),
            0);
  EXPECT_EQ(count, sent.size());
  EXPECT_EQ(pty_.receive(sent.size(), 1000), sent);
  EXPECT_EQ(com_rs232_write(handle_, "z", 1, nullptr), 0);
  EXPECT_EQ(pty_.receive(1, 1000), "z");
}

TEST_F(ComRs232Pty, WriteToALineThatTakesNothingEndsAtTheDeadline) {
  // The master never reads, so the pty's buffers fill. Small writes keep
  // each deadline short (7 bytes: 170 ms); the first that cannot finish
  // must end at its deadline with what was taken.
  constexpr std::uint32_t chunk = 7;
  const char bytes[chunk] = {'0', '1', '2', '3', '4', '5', '6'};
  std::uint64_t accepted = 0;
  int rc = 0;
  std::uint32_t count = 0;
  long double took = 0;
  for (int i = 0; i < 100000 && rc == 0; ++i) {
    const long double start = clock_ms();
    rc = com_rs232_write(handle_, bytes, chunk, &count);
    took = clock_ms() - start;
    accepted += count;
  }
  ASSERT_EQ(rc, RC_TIMEOUT);
  EXPECT_LT(count, chunk);
  EXPECT_GE(took, 165.0L);
  EXPECT_LT(took, 1000.0L);
  // Nothing was lost or doubled: the master gets exactly what was taken.
  const std::string got = pty_.receive(static_cast<std::size_t>(accepted), 5000);
  EXPECT_FALSE(pty_.master_has_data(20));
  ASSERT_EQ(got.size(), accepted);
  const std::string pattern(bytes, chunk);
  std::string expected;
  while (expected.size() + chunk <= accepted) expected += pattern;
  expected += pattern.substr(0, accepted - expected.size());
  EXPECT_EQ(got, expected);
}

TEST_F(ComRs232Pty, LineThatHungUpFailsAtOnce) {
  pty_.hang_up();
  std::uint32_t count = kUntouched;
  const long double start = clock_ms();
  EXPECT_EQ(com_rs232_write(handle_, "abc", 3, &count), SERIAL_RC_IO_DEVICE);
  EXPECT_EQ(count, 0u);
  char buf[4];
  EXPECT_EQ(com_rs232_read(handle_, buf, sizeof buf, &count), 0);
  EXPECT_EQ(count, 0u);
  EXPECT_LT(clock_ms() - start, 50.0L);  // no wait for a deadline
}

// ---------------------------------------------------------------------------
// Ports that cannot be opened

TEST(ComRs232Open, MissingPortsGiveFileNotFound) {
  const std::filesystem::path default_path = "/dev/ttyS" + std::to_string(kMissingPort - 1);
  ASSERT_FALSE(std::filesystem::exists(default_path)) << default_path << " exists here";
  ASSERT_EQ(serial_register_port(kSecondPort, "/nonexistent/ttyVOLM"), 1);
  ASSERT_EQ(serial_register_port(kPort, "/dev/null"), 1);  // exists, but no terminal
  for (int port : {kMissingPort, kSecondPort, kPort, 0, -3}) {
    SCOPED_TRACE(port);
    set_last_error(0);
    EXPECT_EQ(open_port(port), 0);
    EXPECT_EQ(last_error(), RC_FILE_NOT_FOUND);
    EXPECT_EQ(com_rs232_exists(port), 0);
  }
  serial_unregister_port(kSecondPort);
  serial_unregister_port(kPort);
}

TEST_F(ComRs232Pty, PortHeldByAnotherOpenGivesAccessDenied) {
  EXPECT_EQ(com_rs232_exists(kPort), 0);
  set_last_error(0);
  EXPECT_EQ(open_port(kPort), 0);
  EXPECT_EQ(last_error(), RC_ACCESS_DENIED);
  ASSERT_EQ(com_rs232_close(handle_), 1);
  handle_ = 0;
  EXPECT_EQ(com_rs232_exists(kPort), 1);  // exists closes what it opened
  handle_ = open_port(kPort);
  EXPECT_NE(handle_, 0);
}

// ---------------------------------------------------------------------------
// Handles

TEST(ComRs232Handles, SeveralPortsAtOnceKeepTheirOwnData) {
  pty_port a(kPort);
  pty_port b(kSecondPort);
  const rs232_handle ha = open_port(kPort);
  const rs232_handle hb = open_port(kSecondPort, FLOW_BOTH);
  ASSERT_NE(ha, 0);
  ASSERT_NE(hb, 0);
  EXPECT_NE(ha, hb);
  ASSERT_EQ(com_rs232_set_timeout(hb, 40), 0);
  unsigned ta = 1, tb = 0;
  EXPECT_EQ(com_rs232_get_timeout(ha, &ta), 0);
  EXPECT_EQ(com_rs232_get_timeout(hb, &tb), 0);
  EXPECT_EQ(ta, 0u);
  EXPECT_EQ(tb, 40u);

  EXPECT_EQ(com_rs232_write(ha, "to a", 4, nullptr), 0);
  EXPECT_EQ(com_rs232_write(hb, "to b", 4, nullptr), 0);
  EXPECT_EQ(a.receive(4, 1000), "to a");
  EXPECT_EQ(b.receive(4, 1000), "to b");
  b.send("from b");
  ASSERT_TRUE(wait_available(hb, 6));
  EXPECT_EQ(com_rs232_available(ha), 0);

  EXPECT_EQ(com_rs232_close(ha), 1);
  EXPECT_EQ(com_rs232_available(hb), 6);  // closing one leaves the other
  EXPECT_EQ(com_rs232_close(hb), 1);
}

TEST(ComRs232Handles, ClosedHandleIsRecognised) {
  pty_port pty(kPort);
  const rs232_handle h = open_port(kPort);
  ASSERT_NE(h, 0);
  ASSERT_EQ(com_rs232_close(h), 1);
  set_last_error(0);
  EXPECT_EQ(com_rs232_close(h), 0);
  EXPECT_EQ(last_error(), RC_INVALID_HANDLE);
  std::uint32_t bytes = 0;
  char buf[4];
  EXPECT_EQ(com_rs232_pending(h, &bytes), RC_INVALID_HANDLE);
  EXPECT_EQ(com_rs232_available(h), -1);
  EXPECT_EQ(com_rs232_read(h, buf, sizeof buf, &bytes), RC_INVALID_HANDLE);
  EXPECT_EQ(com_rs232_write(h, "x", 1, &bytes), RC_INVALID_HANDLE);
  EXPECT_EQ(bytes, 0u);
  EXPECT_EQ(com_rs232_setup(h, 9600, 8, 0, 0, 0, 0, 0), RC_INVALID_HANDLE);
  EXPECT_EQ(com_rs232_get_setup(h, nullptr, nullptr, nullptr, nullptr, nullptr), RC_INVALID_HANDLE);
  EXPECT_EQ(com_rs232_set_timeout(h, 0), RC_INVALID_HANDLE);
  EXPECT_EQ(com_rs232_get_timeout(h, nullptr), RC_INVALID_HANDLE);
  EXPECT_EQ(com_rs232_purge(h), RC_INVALID_HANDLE);
  EXPECT_EQ(com_rs232_dtr(h, 1), 0);
  // A closed handle stays closed even when the next open reuses the
  // descriptor: handles are never handed out twice.
  const rs232_handle again = open_port(kPort);
  ASSERT_NE(again, 0);
  EXPECT_NE(again, h);
  EXPECT_EQ(com_rs232_purge(h), RC_INVALID_HANDLE);
  EXPECT_EQ(com_rs232_close(again), 1);
  EXPECT_EQ(com_rs232_valid(0), 0);
  EXPECT_EQ(com_rs232_valid(h), 1);
}

std::size_t open_descriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++n;
  }
  return n;
}

TEST(ComRs232Handles, OpenAndCloseLeaveNoDescriptorBehind) {
  pty_port pty(kPort);
  const std::size_t before = open_descriptors();
  for (int i = 0; i < 100; ++i) {
    const rs232_handle h = open_port(kPort);
    ASSERT_NE(h, 0);
    ASSERT_EQ(open_port(kPort), 0);  // the refused second open closes its descriptor too
    ASSERT_EQ(com_rs232_open(kPort, 14400, 8, 0, 0, 0, 0, 0), 0);
    ASSERT_EQ(com_rs232_exists(kPort), 0);
    ASSERT_EQ(com_rs232_close(h), 1);
  }
  EXPECT_EQ(open_descriptors(), before);
}

// ---------------------------------------------------------------------------
// Programming errors

struct fatal_case {
  const char* name;
  void (*call)();
  const char* message;
};

void PrintTo(const fatal_case& c, std::ostream* os) { *os << c.name; }

constexpr rs232_handle kSomeHandle = 12345;  // never opened; the checks come first

const fatal_case fatal_cases[] = {
    {"setup", [] { com_rs232_setup(0, 9600, 8, 0, 0, 0, 0, 0); }, "hPort"},
    {"get_setup", [] { com_rs232_get_setup(0, nullptr, nullptr, nullptr, nullptr, nullptr); },
     "hPort"},
    {"set_timeout", [] { com_rs232_set_timeout(0, 0); }, "hPort"},
    {"get_timeout", [] { com_rs232_get_timeout(0, nullptr); }, "hPort"},
    {"pending",
     [] {
       std::uint32_t n = 0;
       com_rs232_pending(0, &n);
     },
     "hPort"},
    {"pending_count", [] { com_rs232_pending(kSomeHandle, nullptr); }, "bytes"},
    {"available", [] { com_rs232_available(0); }, "hPort"},
    {"purge", [] { com_rs232_purge(0); }, "hPort"},
    {"dtr", [] { com_rs232_dtr(0, 1); }, "hPort"},
    {"rts", [] { com_rs232_rts(0, 1); }, "hPort"},
    {"write", [] { com_rs232_write(0, "x", 1, nullptr); }, "hPort"},
    {"write_nothing", [] { com_rs232_write(0, nullptr, 0, nullptr); }, "hPort"},
    {"read",
     [] {
       char b[4];
       std::uint32_t n = 0;
       com_rs232_read(0, b, sizeof b, &n);
     },
     "hPort"},
    {"read_count",
     [] {
       char b[4];
       com_rs232_read(kSomeHandle, b, sizeof b, nullptr);
     },
     "bread"},
    {"close", [] { com_rs232_close(0); }, "hPort"},
};

class ComRs232DeathTest : public ::testing::TestWithParam<fatal_case> {};

TEST_P(ComRs232DeathTest, StopsWithTheNamedExpression) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(GetParam().call(), std::string("Assertion failed: ") + GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(NullArguments, ComRs232DeathTest, ::testing::ValuesIn(fatal_cases),
                         [](const ::testing::TestParamInfo<fatal_case>& param_info) {
                           return std::string(param_info.param.name);
                         });

}  // namespace
}  // namespace volm
