// The communication interface over the serial medium: a pseudo-terminal
// registered as a COM number stands in for the port, the test plays the
// device on the other side.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "comfce_test_support.h"
#include "comm/comfce.h"
#include "platform/result_codes.h"
#include "platform/serial.h"
#include "support/useful.h"

namespace volm {
namespace {

using test::scoped_temp_log;

// Port numbers of our own, far from what other tests register.
constexpr int serial_port = 9301;
// Each fixture builds a pty device for serial_port and another for usb_port, so both COM numbers
// must be free. missing_port is registered only inside the failed-open test, and there to a path
// that does not exist.
constexpr int usb_port = 9302;
constexpr int missing_port = 9303;

// A pseudo-terminal whose slave side is registered as COM<n>; the test
// reads and writes the master side.
class pty_device {
 public:
  // Opens a pseudo-terminal pair and registers the slave's device name under COM n. A failure is
  // recorded and the constructor returns, so master_ and slave_ keep -1 and the destructor skips
  // them.
  explicit pty_device(int n) : n_(n) {
    char name[256] = {};
    if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
      ADD_FAILURE() << "openpty failed: " << std::strerror(errno);
      return;
    }
    // Registration counts as successful only when it returns 1.
    if (serial_register_port(n, name) != 1) ADD_FAILURE() << "cannot register COM" << n;
  }
  pty_device(const pty_device&) = delete;
  pty_device& operator=(const pty_device&) = delete;
  // Unregisters the COM number even when registration failed, then closes only the descriptors
  // openpty filled in.
  ~pty_device() {
    serial_unregister_port(n_);
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
  }

  void send(const std::string& bytes) {
    // A short or failed write fails the test. ASSERT inside a void function returns only from
    // send, not from the test.
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // Reads (bounded by a second) until the byte has come; what came.
  std::string receive_until(char last) {
    std::string all;
    // Polls in 10 ms slices for at most 1000 ms. It stops early at end of file or error (read <=
    // 0), or when the collected text ends with `last`. Only the final byte is checked, so a
    // terminator in the middle of a chunk does not stop it.
    const long double start = clock_ms();
    while (clock_ms() - start < 1000.0L) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 10) <= 0) continue;
      char buffer[256];
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      all.append(buffer, static_cast<std::size_t>(n));
      if (all.back() == last) break;
    }
    return all;
  }

  // Plays a device: waits for one request ending in `last`, then answers.
  std::thread answer(char last, std::string reply, std::string* request) {
    // reply is captured by value and request by pointer. The caller must join the thread before
    // reading *request and before this device is destroyed, because the lambda holds this.
    return std::thread([this, last, reply, request] {
      *request = receive_until(last);
      send(reply);
    });
  }

 private:
  int n_;
  int master_ = -1;
  int slave_ = -1;
};

// A serial record at 9600 baud with 8 data bits and 4096-byte queues. It has a 500 ms timeout,
// line feed (10) as the end-of-line byte and text logging; the baud reappears in the log label, as
// in COM9301/9600.
comfce_st serial_record(std::int32_t type, std::int32_t port) {
  comfce_st c{};
  c.type = type;
  c.com_port = port;
  c.baud = 9600;
  c.data_bits = 8;
  c.in_queue = 4096;
  c.out_queue = 4096;
  c.timeout = 500;
  c.eol = 10;
  c.log_text = 1;
  return c;
}

// Checks comfce_pending every millisecond for up to one second, and is true as soon as at least
// `bytes` are waiting.
bool wait_pending(comfce_st* c, int bytes) {
  const long double start = clock_ms();
  while (clock_ms() - start < 1000.0L) {
    if (comfce_pending(c) >= bytes) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

class ComfceSerial : public ::testing::Test {
 protected:
  void open_record(std::int32_t type) {
    // COMFCE_USB records use usb_port and every other type uses serial_port. Both devices exist in
    // every test because they are fixture members.
    c_ = serial_record(type, type == COMFCE_USB ? usb_port : serial_port);
    ASSERT_EQ(comfce_alloc(&c_), 0);
    ASSERT_EQ(comfce_open(&c_), 0);
  }
  void TearDown() override {
    // Runs even when open_record was never called or failed, so close and free also see a
    // value-initialized record.
    comfce_close(&c_);
    comfce_free(&c_);
  }

  // Members are built before the test body runs and destroyed after TearDown, so the COM numbers
  // are registered before any open and unregistered after the close.
  pty_device device_{serial_port};
  pty_device usb_device_{usb_port};
  comfce_st c_{};
};

TEST_F(ComfceSerial, CommandOverTheSerialPortIsLoggedWithComAndBaud) {
  const scoped_temp_log log;
  // Type 0 takes the COM<n> label.
  open_record(0);
  EXPECT_EQ(std::u16string(c_.port_name), u"COM9301");
  EXPECT_EQ(comfce_is_open(&c_), 1);
  // A zero-timeout read with a null count succeeds with nothing waiting.
  EXPECT_EQ(comfce_read_n(&c_, c_.rx, c_.rx_size, nullptr, 0), 0);

  std::string request;
  // The device thread answers only after the request's line feed has arrived. Its one-second bound
  // outlasts the record's 500 ms timeout.
  std::thread device = device_.answer('\n', "DTr\n", &request);
  // Six bytes copy the five characters plus the NUL that ends the command text in tx.
  std::memcpy(c_.tx, "#DTr\n", 6);
  EXPECT_EQ(comfce_command(&c_), 0);
  device.join();
  EXPECT_EQ(request, "#DTr\n");
  // comfce_command drops the reply's final line feed from rx, while the log column below keeps it,
  // escaped as \n.
  EXPECT_STREQ(c_.rx, "DTr");

  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  const auto columns = scoped_temp_log::columns(lines[0]);
  ASSERT_EQ(columns.size(), 6u) << lines[0];
  EXPECT_EQ(columns[3], "COM9301/9600");
  EXPECT_EQ(columns[4], "#DTr\\n");
  EXPECT_EQ(columns[5], "DTr\\n");
}

TEST_F(ComfceSerial, UsbIsASerialDeviceLabelledUsb) {
  const scoped_temp_log log;
  open_record(COMFCE_USB);
  // The USB label carries no port number or baud.
  EXPECT_EQ(std::u16string(c_.port_name), u"USB");

  std::string request;
  std::thread device = usb_device_.answer('\n', "ok\n", &request);
  std::memcpy(c_.tx, "#BSr\n", 6);
  EXPECT_EQ(comfce_query(&c_), 0);
  device.join();
  // comfce_query keeps the terminator in rx, unlike comfce_command.
  EXPECT_STREQ(c_.rx, "ok\n");

  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(scoped_temp_log::columns(lines[0])[3], "USB");
}

TEST_F(ComfceSerial, FailedOpenGivesTheErrorAndStillBuildsTheLabel) {
  // The path does not exist, so opening fails with RC_FILE_NOT_FOUND. This record is never passed
  // to comfce_alloc.
  ASSERT_EQ(serial_register_port(missing_port, "/nonexistent/comfce-test-tty"), 1);
  comfce_st c = serial_record(0, missing_port);
  EXPECT_EQ(comfce_open(&c), RC_FILE_NOT_FOUND);
  // A failed open leaves handle at zero but still builds the label, and closing such a record
  // returns 0.
  EXPECT_EQ(c.handle, 0);
  EXPECT_EQ(std::u16string(c.port_name), u"COM9303");
  EXPECT_EQ(comfce_close(&c), 0);
  serial_unregister_port(missing_port);
}

TEST_F(ComfceSerial, PendingCountsTheBytesWaiting) {
  open_record(0);
  EXPECT_EQ(comfce_pending(&c_), 0);
  device_.send("abcde");
  // Bytes written to the master need a moment to become pending on the slave, hence the bounded
  // wait before the exact count.
  ASSERT_TRUE(wait_pending(&c_, 5));
  EXPECT_EQ(comfce_pending(&c_), 5);
  EXPECT_EQ(comfce_drain_rx(&c_), 0);
  EXPECT_EQ(comfce_pending(&c_), 0);
}

TEST_F(ComfceSerial, XferPurgesStaleBytesBeforeTheRequest) {
  open_record(0);
  // Five stale bytes are waiting before the transfer. The reply is expected to be exactly
  // FRAME123, so comfce_xfer must discard them before it sends.
  device_.send("stale");
  ASSERT_TRUE(wait_pending(&c_, 5));

  std::string request;
  // The device takes the request to end at 0xFF, the frame's last byte.
  std::thread device = device_.answer('\xFF', "FRAME123", &request);
  const char frame[] = {'\x01', '\x02', '\xFF'};
  char reply[16] = {};
  std::uint32_t count = 0;
  // Sends the 3-byte frame and reads exactly 8 reply bytes within 500 ms.
  EXPECT_EQ(comfce_xfer(&c_, frame, 3, reply, 8, &count, 500), 0);
  device.join();
  EXPECT_EQ(request, std::string(frame, 3));
  EXPECT_EQ(count, 8u);
  EXPECT_EQ(std::string(reply, 8), "FRAME123");
  EXPECT_EQ(c_.errors, 0);
}

TEST_F(ComfceSerial, ReopenOpensThePortAgain) {
  open_record(0);
  // Closing an open record returns non-zero; a second close finds nothing to do and returns 0.
  EXPECT_NE(comfce_close(&c_), 0);
  EXPECT_EQ(comfce_close(&c_), 0);
  // Reopening works on a closed record whose buffers were released, and the read into c_.rx
  // afterwards relies on reopen setting them up again.
  ASSERT_EQ(comfce_reopen(&c_), 0);
  EXPECT_EQ(comfce_is_open(&c_), 1);
  device_.send("x\n");
  ASSERT_TRUE(wait_pending(&c_, 2));
  std::uint32_t count = 0;
  // count includes the line feed: "x\n" gives 2.
  EXPECT_EQ(comfce_recv_line(&c_, c_.rx, c_.rx_size, &count, 100), 0);
  EXPECT_EQ(count, 2u);
}

}  // namespace
}  // namespace volm
