// The serial seam: port paths, errno translation and the termios encoding as
// plain functions, then the descriptor calls on a pseudo-terminal pair. The
// pure encoding tests cover what a pty would hide (it forces 8 data bits
// without parity).
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/result_codes.h"
#include "platform/serial.h"

namespace volm {
namespace {

// ---------------------------------------------------------------------------
// Port paths

std::string path_of(int n) {
  char path[64] = {};
  if (serial_port_path(n, path, sizeof path) != 1) return "<none>";
  return path;
}

// Port n maps to /dev/ttyS(n-1); port 0 and negative ports have no path.
TEST(SerialPortPath, DefaultRuleCountsFromTtyS0) {
  const struct {
    int n;
    const char* path;
  } cases[] = {{1, "/dev/ttyS0"},     {2, "/dev/ttyS1"}, {10, "/dev/ttyS9"},
               {250, "/dev/ttyS249"}, {0, "<none>"},     {-1, "<none>"}};
  for (const auto& c : cases) {
    EXPECT_EQ(path_of(c.n), c.path) << "COM" << c.n;
  }
}

TEST(SerialPortPath, RegisteredPathReplacesTheDefaultUntilUnregistered) {
  // Clears any registration left for 77; unregistering a port with none returns 0.
  EXPECT_EQ(serial_unregister_port(77), 0);
  ASSERT_EQ(serial_register_port(77, "/dev/ttyUSB0"), 1);
  EXPECT_EQ(path_of(77), "/dev/ttyUSB0");
  EXPECT_EQ(path_of(78), "/dev/ttyS77");  // neighbours keep the default
  // Registering an already registered port replaces its path instead of failing.
  ASSERT_EQ(serial_register_port(77, "/dev/pts/9"), 1);
  EXPECT_EQ(path_of(77), "/dev/pts/9");
  EXPECT_EQ(serial_unregister_port(77), 1);
  // Once unregistered, 77 falls back to the default rule, /dev/ttyS76.
  EXPECT_EQ(path_of(77), "/dev/ttyS76");
  EXPECT_EQ(serial_unregister_port(77), 0);
}

TEST(SerialPortPath, RefusesBadRegistrationsAndShortBuffers) {
  // Port numbers below 1, a null path and an empty path are refused with 0. A refused registration
  // leaves the default path in place, as the check on port 5 shows.
  EXPECT_EQ(serial_register_port(0, "/dev/ttyUSB0"), 0);
  EXPECT_EQ(serial_register_port(-5, "/dev/ttyUSB0"), 0);
  EXPECT_EQ(serial_register_port(5, nullptr), 0);
  EXPECT_EQ(serial_register_port(5, ""), 0);
  EXPECT_EQ(path_of(5), "/dev/ttyS4");

  // "/dev/ttyS4" has ten characters plus its NUL, so one byte less must fail with 0.
  char exact[11];  // "/dev/ttyS4" and its NUL
  EXPECT_EQ(serial_port_path(5, exact, sizeof exact), 1);
  EXPECT_STREQ(exact, "/dev/ttyS4");
  EXPECT_EQ(serial_port_path(5, exact, sizeof exact - 1), 0);
  EXPECT_EQ(serial_port_path(5, nullptr, 64), 0);
}

// ---------------------------------------------------------------------------
// errno translation

TEST(SerialErrorCode, MapsErrnoOntoWindowsNumbers) {
  // Several errno values share one code. For example, ENOENT, ENODEV, ENXIO and ENOTDIR all give
  // file-not-found, and 0 gives success.
  const struct {
    int err;
    int code;
  } cases[] = {
      {0, RC_SUCCESS},
      {ENOENT, RC_FILE_NOT_FOUND},
      {ENODEV, RC_FILE_NOT_FOUND},
      {ENXIO, RC_FILE_NOT_FOUND},
      {ENOTDIR, RC_FILE_NOT_FOUND},
      {EACCES, RC_ACCESS_DENIED},
      {EPERM, RC_ACCESS_DENIED},
      {EBUSY, RC_ACCESS_DENIED},
      {EROFS, RC_ACCESS_DENIED},
      {EBADF, RC_INVALID_HANDLE},
      {ENOMEM, RC_OUTOFMEMORY},
      {EINVAL, RC_INVALID_PARAMETER},
      {ENOTTY, SERIAL_RC_NOT_SUPPORTED},
      {EOPNOTSUPP, SERIAL_RC_NOT_SUPPORTED},
      {EMFILE, SERIAL_RC_TOO_MANY_OPEN_FILES},
      {ENFILE, SERIAL_RC_TOO_MANY_OPEN_FILES},
      {EIO, SERIAL_RC_IO_DEVICE},
      {ETIMEDOUT, RC_TIMEOUT},
      {EPIPE, SERIAL_RC_GEN_FAILURE},
  };
  for (const auto& c : cases) {
    // strerror names the errno in the failure message.
    EXPECT_EQ(serial_error_code(c.err), c.code) << std::strerror(c.err);
  }
}

// ---------------------------------------------------------------------------
// termios encoding

// A record as a terminal might have it before we touch it: cooked, echoing,
// with software flow control and the wrong speed.
::termios cooked(bool with_inpck_and_hupcl) {
  ::termios t{};
  // Sets the input flags that raw mode has to clear, so the later c_iflag == 0 check proves each
  // one was removed.
  t.c_iflag = ICRNL | IXON | IXOFF | IGNPAR | ISTRIP | BRKINT | IMAXBEL;
  t.c_oflag = OPOST | ONLCR;
  t.c_cflag = CS7 | PARENB | CREAD;
  t.c_lflag = ICANON | ECHO | ECHOE | ISIG | IEXTEN;
  // VMIN and VTIME are non-zero here, so it is visible when the encoder sets both to zero.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 5;
  // INPCK and HUPCL are optional, so one test can show that the encoder keeps them as it found
  // them.
  if (with_inpck_and_hupcl) {
    t.c_iflag |= INPCK;
    t.c_cflag |= HUPCL;
  }
  ::cfsetspeed(&t, B300);
  return t;
}

// Gives the line to encode, the control bits and speed it must produce, and the line that decoding
// gives back. The decoded line differs from the input only for stop code 1.
struct encode_case {
  const char* name;
  serial_line line;
  tcflag_t cflags;  // CSIZE, parity, stop and flow bits expected
  speed_t speed;
  serial_line back;  // what decoding gives
};

// Makes gtest print the case name instead of the struct's raw bytes.
void PrintTo(const encode_case& c, std::ostream* os) { *os << c.name; }

// Only these bits are compared, so CREAD, CLOCAL and the speed bits in c_cflag do not affect the
// check.
constexpr tcflag_t kLineMask = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS;

// The fields are baud, data bits, parity code, stop code and RTS/CTS. From the expected flags,
// parity 0..4 is none, odd, even, mark and space; mark is CMSPAR with PARODD and space is CMSPAR
// alone. Stop code 0 is one stop bit and 2 is two. Stop code 1 also encodes as CSTOPB and decodes
// as 2.
const encode_case encode_cases[] = {
    {"None8N1", {9600, 8, 0, 0, false}, CS8, B9600, {9600, 8, 0, 0, false}},
    {"Odd7", {1200, 7, 1, 0, false}, CS7 | PARENB | PARODD, B1200, {1200, 7, 1, 0, false}},
    {"Even6", {2400, 6, 2, 0, false}, CS6 | PARENB, B2400, {2400, 6, 2, 0, false}},
    {"Mark5",
     {4800, 5, 3, 0, false},
     CS5 | PARENB | PARODD | CMSPAR,
     B4800,
     {4800, 5, 3, 0, false}},
    {"Space8", {19200, 8, 4, 0, false}, CS8 | PARENB | CMSPAR, B19200, {19200, 8, 4, 0, false}},
    {"TwoStops", {38400, 8, 0, 2, false}, CS8 | CSTOPB, B38400, {38400, 8, 0, 2, false}},
    {"OneAndAHalfIsTwo", {57600, 8, 0, 1, false}, CS8 | CSTOPB, B57600, {57600, 8, 0, 2, false}},
    {"RtsCts", {115200, 8, 0, 0, true}, CS8 | CRTSCTS, B115200, {115200, 8, 0, 0, true}},
    {"Fastest",
     {4000000, 8, 2, 2, true},
     CS8 | PARENB | CSTOPB | CRTSCTS,
     B4000000,
     {4000000, 8, 2, 2, true}},
    {"Slowest", {50, 8, 0, 0, false}, CS8, B50, {50, 8, 0, 0, false}},
};

class SerialEncode : public ::testing::TestWithParam<encode_case> {};

// Starts from the cooked record, so each raw-mode assertion checks something the encoder had to
// change.
TEST_P(SerialEncode, SetsTheLineAndARawMode) {
  const encode_case& c = GetParam();
  ::termios t = cooked(false);
  ASSERT_EQ(serial_encode_line(c.line, &t), RC_SUCCESS);
  EXPECT_EQ(t.c_cflag & kLineMask, c.cflags);
  EXPECT_EQ(::cfgetospeed(&t), c.speed);
  EXPECT_EQ(::cfgetispeed(&t), c.speed);
  // CLOCAL and CREAD must both be on, whatever else the line says.
  EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
  EXPECT_EQ(t.c_iflag, 0u);  // every input translation and IXON/IXOFF gone
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ECHOE | ISIG | IEXTEN), 0u);
  // With VMIN and VTIME both zero, a read returns at once with whatever input is there.
  EXPECT_EQ(t.c_cc[VMIN], 0);
  EXPECT_EQ(t.c_cc[VTIME], 0);

  // Decoding the encoded record must give the case's expected line, which is what makes the
  // encoding round-trip.
  serial_line back;
  serial_decode_line(t, &back);
  EXPECT_EQ(back.baud, c.back.baud);
  EXPECT_EQ(back.data_bits, c.back.data_bits);
  EXPECT_EQ(back.parity, c.back.parity);
  EXPECT_EQ(back.stop_bits, c.back.stop_bits);
  EXPECT_EQ(back.rts_cts, c.back.rts_cts);
}

INSTANTIATE_TEST_SUITE_P(Lines, SerialEncode, ::testing::ValuesIn(encode_cases),
                         [](const ::testing::TestParamInfo<encode_case>& param_info) {
                           return std::string(param_info.param.name);
                         });

// Encoding the default line must leave INPCK and HUPCL as they were, whether they started on or
// off.
TEST(SerialEncodeFlags, KeepsParityCheckingAndHangUpAsTheyWere) {
  for (bool on : {false, true}) {
    ::termios t = cooked(on);
    ASSERT_EQ(serial_encode_line(serial_line{}, &t), RC_SUCCESS);
    EXPECT_EQ((t.c_iflag & INPCK) != 0, on);
    EXPECT_EQ((t.c_cflag & HUPCL) != 0, on);
  }
}

// Each listed rate must encode successfully and decode back to the same integer, from 50 up to
// 4000000.
TEST(SerialEncodeFlags, EveryStandardRateRoundTrips) {
  const int rates[] = {50,      75,      110,     134,     150,     200,    300,     600,
                       1200,    1800,    2400,    4800,    9600,    19200,  38400,   57600,
                       115200,  230400,  460800,  500000,  576000,  921600, 1000000, 1152000,
                       1500000, 2000000, 2500000, 3000000, 3500000, 4000000};
  for (int rate : rates) {
    ::termios t = cooked(false);
    serial_line line;
    line.baud = rate;
    ASSERT_EQ(serial_encode_line(line, &t), RC_SUCCESS) << rate;
    serial_line back;
    serial_decode_line(t, &back);
    EXPECT_EQ(back.baud, rate);
  }
}

// Each bad line must return RC_INVALID_PARAMETER, and the record is compared byte for byte with a
// copy, so a partial write before the check would fail. From these cases, the accepted values are
// data bits 5..8, parity 0..4, stop code 0..2 and rates with a termios speed constant.
TEST(SerialEncodeFlags, RefusesWhatTermiosCannotSayAndLeavesTheRecord) {
  const struct {
    const char* what;
    serial_line line;
  } cases[] = {
      {"rate 14400", {14400, 8, 0, 0, false}},   {"rate 0", {0, 8, 0, 0, false}},
      {"rate -9600", {-9600, 8, 0, 0, false}},   {"rate 4000001", {4000001, 8, 0, 0, false}},
      {"4 data bits", {9600, 4, 0, 0, false}},   {"9 data bits", {9600, 9, 0, 0, false}},
      {"parity -1", {9600, 8, -1, 0, false}},    {"parity 5", {9600, 8, 5, 0, false}},
      {"stop code -1", {9600, 8, 0, -1, false}}, {"stop code 3", {9600, 8, 0, 3, false}},
  };
  for (const auto& c : cases) {
    ::termios t = cooked(true);
    const ::termios before = t;
    EXPECT_EQ(serial_encode_line(c.line, &t), RC_INVALID_PARAMETER) << c.what;
    EXPECT_EQ(std::memcmp(&t, &before, sizeof t), 0) << c.what;
  }
}

// A speed code that maps to no rate decodes as baud 0.
TEST(SerialEncodeFlags, UnknownSpeedDecodesAsZero) {
  ::termios t = cooked(false);
  ::cfsetspeed(&t, B0);
  serial_line back;
  serial_decode_line(t, &back);
  EXPECT_EQ(back.baud, 0);
}

// ---------------------------------------------------------------------------
// Descriptors on a pseudo-terminal

constexpr int kPort = 210;

// Opens a pty pair, registers the slave's path as port kPort and opens it through the seam.
// TearDown closes the seam descriptor first, then removes the registration and closes the pty
// ends; any descriptor that was never opened is skipped.
class SerialPty : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[128] = {};
    ASSERT_EQ(::openpty(&master_, &slave_, name, nullptr, nullptr), 0) << std::strerror(errno);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    path_ = name;
    // The path must be registered before serial_open, which finds the port by its number.
    ASSERT_EQ(serial_register_port(kPort, name), 1);
    ASSERT_EQ(serial_open(kPort, &fd_), RC_SUCCESS);
    ASSERT_GE(fd_, 0);
  }
  void TearDown() override {
    if (fd_ >= 0) {
      EXPECT_EQ(serial_close(fd_), RC_SUCCESS);
    }
    serial_unregister_port(kPort);
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
  }

  // Polls the input queue up to 1000 times, 1 ms apart, until at least want bytes are queued. It
  // returns the last count, so a shortfall shows as a mismatch instead of a hang.
  std::uint32_t wait_input(std::uint32_t want) const {
    std::uint32_t n = 0;
    for (int i = 0; i < 1000 && n < want; ++i) {
      EXPECT_EQ(serial_input_queue(fd_, &n), RC_SUCCESS);
      if (n < want) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return n;
  }

  // -1 marks a descriptor that was not opened, so TearDown leaves it alone.
  int master_ = -1;
  int slave_ = -1;
  int fd_ = -1;
  std::string path_;
};

TEST_F(SerialPty, OpenIsNonBlockingAndExclusive) {
  // The seam's descriptor must be both non-blocking and close-on-exec.
  EXPECT_NE(::fcntl(fd_, F_GETFL) & O_NONBLOCK, 0);
  EXPECT_NE(::fcntl(fd_, F_GETFD) & FD_CLOEXEC, 0);
  int second = 123;
  // A second open of a port that is already open is refused with access denied, and the output is
  // set to -1.
  EXPECT_EQ(serial_open(kPort, &second), RC_ACCESS_DENIED);
  EXPECT_EQ(second, -1);
  // Once closed, the port can be opened again.
  ASSERT_EQ(serial_close(fd_), RC_SUCCESS);
  // Reset so that TearDown does not close the old descriptor again; it closes the reopened one
  // instead.
  fd_ = -1;
  ASSERT_EQ(serial_open(kPort, &fd_), RC_SUCCESS);
}

// The errno a plain open of the path gets from a user other than root, which
// bypasses TIOCEXCL. Run as root, the open is made by a child that gives up
// its rights first; the path is opened up to everybody for it.
int plain_open_errno_as_other_user(const std::string& path) {
  // When not running as root, the current user makes the open directly.
  if (::geteuid() != 0) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return errno;
    ::close(fd);
    return 0;
  }
  // Makes the path world read/write so the unprivileged child can reach it. A return of -1 means
  // the setup itself failed.
  if (::chmod(path.c_str(), 0666) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    // The group is dropped before the user, because after setuid the process could no longer
    // change its group. Exit code 200 marks a failed drop.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(200);
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ::_exit(fd < 0 ? errno : 0);
  }
  int status = 0;
  // Returns -1 for a failed fork, a failed wait or an abnormal exit. Otherwise it returns the
  // child's exit status, which is the errno, or 0 if the open worked.
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST_F(SerialPty, OtherUsersCannotOpenThePortWhileItIsOpen) {
  // While the seam holds the port open, an open by another user fails with EBUSY.
  EXPECT_EQ(plain_open_errno_as_other_user(path_), EBUSY);
  ASSERT_EQ(serial_close(fd_), RC_SUCCESS);
  fd_ = -1;
  EXPECT_EQ(plain_open_errno_as_other_user(path_), 0);  // closing gave up the exclusive mode
}

// A missing path, a device that is not a terminal and a regular file all give file-not-found with
// fd set to -1. Port 0 gives the same because it has no path.
TEST(SerialOpen, MissingOrNonTerminalPathsGiveFileNotFound) {
  const struct {
    const char* path;
  } cases[] = {{"/nonexistent/ttyVOLM"}, {"/dev/null"}, {"/proc/self/status"}};
  for (const auto& c : cases) {
    // Registering the same port again replaces the path, so one port number serves all three
    // cases.
    ASSERT_EQ(serial_register_port(kPort + 1, c.path), 1);
    int fd = 123;
    EXPECT_EQ(serial_open(kPort + 1, &fd), RC_FILE_NOT_FOUND) << c.path;
    EXPECT_EQ(fd, -1);
  }
  serial_unregister_port(kPort + 1);
  int fd = 123;
  EXPECT_EQ(serial_open(0, &fd), RC_FILE_NOT_FOUND);
  EXPECT_EQ(fd, -1);
}

TEST_F(SerialPty, SetLineReachesTheTty) {
  serial_line line;
  line.baud = 57600;
  line.stop_bits = 2;
  line.rts_cts = true;
  ASSERT_EQ(serial_set_line(fd_, line), RC_SUCCESS);
  serial_line back;
  ASSERT_EQ(serial_get_line(fd_, &back), RC_SUCCESS);
  EXPECT_EQ(back.baud, 57600);
  EXPECT_EQ(back.stop_bits, 2);
  EXPECT_TRUE(back.rts_cts);
  // Seen from another descriptor of the same tty.
  ::termios t{};
  // Reads the settings through the slave descriptor directly, showing that they reached the tty
  // itself.
  ASSERT_EQ(::tcgetattr(slave_, &t), 0);
  EXPECT_EQ(::cfgetospeed(&t), B57600);
  EXPECT_NE(t.c_cflag & CRTSCTS, 0u);
  EXPECT_EQ(t.c_lflag & ICANON, 0u);

  // A rate that termios cannot express is refused, and the tty keeps the 57600 it had before.
  line.baud = 14400;
  EXPECT_EQ(serial_set_line(fd_, line), RC_INVALID_PARAMETER);
  ASSERT_EQ(serial_get_line(fd_, &back), RC_SUCCESS);
  EXPECT_EQ(back.baud, 57600);
}

TEST_F(SerialPty, BytesMoveBothWaysWithoutBlocking) {
  // Sets the default line, which the encode tests show is raw, so the bytes read below do not wait
  // for a newline.
  ASSERT_EQ(serial_set_line(fd_, serial_line{}), RC_SUCCESS);
  std::size_t done = 99;
  char buf[16];
  // done starts at 99, so the check shows the call set it to 0.
  EXPECT_EQ(serial_read_some(fd_, buf, sizeof buf, &done), RC_SUCCESS);
  EXPECT_EQ(done, 0u);  // nothing there: no wait, no error
  bool ready = true;
  EXPECT_EQ(serial_wait_readable(fd_, 0, &ready), RC_SUCCESS);
  EXPECT_FALSE(ready);

  // Bytes written to the master arrive as input on the seam's descriptor. wait_input gives them
  // time to cross before the readiness check.
  ASSERT_EQ(::write(master_, "ping", 4), 4);
  EXPECT_EQ(wait_input(4), 4u);
  EXPECT_EQ(serial_wait_readable(fd_, 100, &ready), RC_SUCCESS);
  EXPECT_TRUE(ready);
  ASSERT_EQ(serial_read_some(fd_, buf, sizeof buf, &done), RC_SUCCESS);
  EXPECT_EQ(std::string(buf, done), "ping");

  EXPECT_EQ(serial_wait_writable(fd_, 0, &ready), RC_SUCCESS);
  EXPECT_TRUE(ready);
  ASSERT_EQ(serial_write_some(fd_, "pong", 4, &done), RC_SUCCESS);
  EXPECT_EQ(done, 4u);
  // Waits up to one second, because the master is non-blocking and a read issued too early would
  // find nothing.
  pollfd p{master_, POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 1000), 1);
  // got is zeroed and larger than four bytes, so STREQ finds a NUL after "pong".
  char got[8] = {};
  EXPECT_EQ(::read(master_, got, sizeof got), 4);
  EXPECT_STREQ(got, "pong");
}

// Nothing ever reads the master, so writing stops once a write accepts 0 bytes or the total
// reaches 1 MiB.
TEST_F(SerialPty, FullLineAcceptsNothingMoreAndTimesOutTheWait) {
  const std::string block(1024, 'x');
  std::size_t total = 0;
  // done starts at 1 so the loop body runs at least once.
  std::size_t done = 1;
  while (done > 0 && total < 1024 * 1024) {
    ASSERT_EQ(serial_write_some(fd_, block.data(), block.size(), &done), RC_SUCCESS);
    total += done;
  }
  EXPECT_GT(total, 0u);
  bool ready = true;
  // The flip buffer may still move a little; after that the line is full.
  while (serial_wait_writable(fd_, 50, &ready) == RC_SUCCESS && ready) {
    ASSERT_EQ(serial_write_some(fd_, block.data(), block.size(), &done), RC_SUCCESS);
  }
  // ready is false only when a 50 ms wait ran out with the line still full.
  EXPECT_FALSE(ready);
  ASSERT_EQ(serial_write_some(fd_, block.data(), block.size(), &done), RC_SUCCESS);
  // A write to a full line succeeds with 0 bytes written instead of returning an error.
  EXPECT_EQ(done, 0u);
}

TEST_F(SerialPty, PurgeEmptiesTheInputQueue) {
  ASSERT_EQ(serial_set_line(fd_, serial_line{}), RC_SUCCESS);  // a cooked line counts only lines
  ASSERT_EQ(::write(master_, "abcdef", 6), 6);
  EXPECT_EQ(wait_input(6), 6u);
  // Purging must drop the six queued input bytes, which the next call shows as a count of 0.
  EXPECT_EQ(serial_purge(fd_), RC_SUCCESS);
  std::uint32_t n = 99;
  EXPECT_EQ(serial_input_queue(fd_, &n), RC_SUCCESS);
  EXPECT_EQ(n, 0u);
  // Output is purged by a separate call with its own queue count.
  EXPECT_EQ(serial_purge_output(fd_), RC_SUCCESS);
  EXPECT_EQ(serial_output_queue(fd_, &n), RC_SUCCESS);
  EXPECT_EQ(n, 0u);
}

// On a pty, setting DTR or RTS either way reports not supported, and so does reading the error
// counters.
TEST_F(SerialPty, PtyHasNoModemLinesAndNoErrorCounters) {
  for (serial_modem_line which : {serial_modem_line::dtr, serial_modem_line::rts}) {
    EXPECT_EQ(serial_set_modem_line(fd_, which, true), SERIAL_RC_NOT_SUPPORTED);
    EXPECT_EQ(serial_set_modem_line(fd_, which, false), SERIAL_RC_NOT_SUPPORTED);
  }
  serial_error_totals totals;
  EXPECT_EQ(serial_error_counts(fd_, &totals), SERIAL_RC_NOT_SUPPORTED);
}

// The pipe's descriptors are opened and then closed, so the number was valid once and now names no
// open file. Every seam call on it must give invalid handle.
TEST(SerialClosed, CallsOnAClosedDescriptorGiveInvalidHandle) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  ::close(fds[1]);
  const int gone = fds[0];
  std::uint32_t n = 0;
  serial_line line;
  std::size_t done = 0;
  char buf[4];
  bool ready = true;
  EXPECT_EQ(serial_input_queue(gone, &n), RC_INVALID_HANDLE);
  EXPECT_EQ(serial_get_line(gone, &line), RC_INVALID_HANDLE);
  EXPECT_EQ(serial_set_line(gone, line), RC_INVALID_HANDLE);
  EXPECT_EQ(serial_purge(gone), RC_INVALID_HANDLE);
  EXPECT_EQ(serial_read_some(gone, buf, sizeof buf, &done), RC_INVALID_HANDLE);
  EXPECT_EQ(serial_write_some(gone, "x", 1, &done), RC_INVALID_HANDLE);
  EXPECT_EQ(serial_wait_readable(gone, 0, &ready), RC_INVALID_HANDLE);
  EXPECT_EQ(serial_close(gone), RC_INVALID_HANDLE);
}

// Default totals compare equal. Setting any one of the five counters to 1 must make them unequal,
// so the comparison looks at every field.
TEST(SerialErrorTotals, CompareFieldByField) {
  serial_error_totals a;
  serial_error_totals b;
  EXPECT_TRUE(a == b);
  // A list of pointers to members lets one loop change each counter in turn.
  for (std::uint32_t serial_error_totals::*field :
       {&serial_error_totals::frame, &serial_error_totals::parity, &serial_error_totals::overrun,
        &serial_error_totals::buffer_overrun, &serial_error_totals::breaks}) {
    serial_error_totals c;
    c.*field = 1;
    EXPECT_FALSE(a == c);
  }
}

}  // namespace
}  // namespace volm
