/*
 * Exercises dev_transact over loopback against a scripted fake unit that runs on its own thread.
 * The fake unit waits for one request on its port and records it. It then sends its script back to
 * the request's source, each datagram coming either from that port or from a second stranger
 * socket. Each table case fixes the script, the reply buffer and the expected result code and
 * length. It checks that a datagram from the unit's port decides the outcome well before the
 * time-out, and that the request went out as a sealed dev frame. Separate tests cover a silent
 * unit's time-out and bad arguments that are refused at once.
 */
#include "protocol/dev_transact.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/result_codes.h"
#include "platform/sockets.h"
#include "protocol/dev_frame.h"

namespace volm {
namespace {

using bytes = std::vector<std::uint8_t>;
using clock_type = std::chrono::steady_clock;

constexpr const char* LOOPBACK = "127.0.0.1";

// Whole milliseconds since the given point, truncated toward zero.
long elapsed_ms(clock_type::time_point since) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - since).count());
}

// Parses the loopback literal into the form bind_ipv4 takes; a parse failure is recorded as a test
// failure and returns 0.
std::uint32_t loopback_addr() {
  std::uint32_t addr = 0;
  EXPECT_TRUE(net::parse_ipv4(LOOPBACK, &addr));
  return addr;
}

// A UDP socket bound to 127.0.0.1 on a free port. The sockets seam cannot
// tell which port the system picked for port 0, so free ports are found by
// trying random ones below the ephemeral range.
class loopback_socket {
 public:
  loopback_socket() {
    std::mt19937 rng(std::random_device{}());
    std::uniform_int_distribution<int> pick(20000, 32000);
    // Up to 200 random ports in 20000..32000 are tried, each with a fresh socket. port_ stays 0
    // when every try fails, and ready() tests exactly that.
    for (int attempt = 0; attempt < 200 && port_ == 0; ++attempt) {
      socket_ = net::udp_socket();
      // If no socket can be made at all, give up with port_ left at 0.
      if (socket_ == net::no_socket) return;
      const auto port = static_cast<std::uint16_t>(pick(rng));
      if (net::bind_ipv4(socket_, {loopback_addr(), port}) == 0) {
        port_ = port;
      } else {
        // A socket that failed to bind is closed before the next try, so the attempts do not pile
        // up open sockets.
        net::close_socket(socket_);
        socket_ = net::no_socket;
      }
    }
  }
  ~loopback_socket() {
    if (socket_ != net::no_socket) net::close_socket(socket_);
  }
  // Copying is deleted so that two objects never close the same socket.
  loopback_socket(const loopback_socket&) = delete;
  loopback_socket& operator=(const loopback_socket&) = delete;

  net::socket_t get() const { return socket_; }
  std::uint16_t port() const { return port_; }

 private:
  net::socket_t socket_ = net::no_socket;
  std::uint16_t port_ = 0;
};

struct scripted_datagram {
  bool from_stranger;  // sent from another port than the one addressed
  bytes data;
};

// Plays one unit: waits for a single request, then sends the script back to
// the request's source, in order.
class fake_unit {
 public:
  void start(std::vector<scripted_datagram> script) {
    // The thread captures this, so the fake_unit must not move once started, and start is called
    // only once.
    thread_ = std::thread([this, s = std::move(script)] { run(s); });
  }
  void join() {
    if (thread_.joinable()) thread_.join();
  }
  // Joining first means both sockets, destroyed afterwards, outlive the thread that uses them.
  ~fake_unit() { join(); }

  std::uint16_t port() const { return unit_.port(); }
  bool ready() const { return unit_.port() != 0 && stranger_.port() != 0; }
  // Read only after join(), since the thread writes request_ without a lock.
  const bytes& request() const { return request_; }

 private:
  void run(const std::vector<scripted_datagram>& script) {
    const auto deadline = clock_type::now() + std::chrono::seconds(3);
    // Waits up to 3 seconds, in 1 ms steps, for the request to become readable.
    while (net::poll_readable(unit_.get()) == 0 && clock_type::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    bytes buffer(4096);
    net::ipv4_endpoint client{};
    const long n = net::receive_from(unit_.get(), buffer.data(), buffer.size(), &client);
    // A failed receive ends the run with no recorded request and no replies sent.
    if (n < 0) return;
    request_.assign(buffer.begin(), buffer.begin() + n);
    for (const auto& d : script) {
      const net::socket_t from = d.from_stranger ? stranger_.get() : unit_.get();
      // Replies go to the endpoint the request came from. Stranger datagrams reach the same client
      // but carry a different source port.
      net::send_to(from, d.data.data(), d.data.size(), client);
      // The 10 ms gap spaces the datagrams so they arrive in script order.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  loopback_socket unit_;
  loopback_socket stranger_;
  bytes request_;
  std::thread thread_;
};

// Sealed dev frame with the length at 4..5 and the command at 6..7, both low byte first. The seal
// succeeds only for payloads that are word multiples up to 2048 bytes.
bytes frame(unsigned magic, unsigned command, const bytes& payload) {
  bytes f(payload.size() + 12, 0);
  f[0] = static_cast<std::uint8_t>(magic);
  f[1] = static_cast<std::uint8_t>(magic >> 8);
  f[4] = static_cast<std::uint8_t>(payload.size());
  f[5] = static_cast<std::uint8_t>(payload.size() >> 8);
  f[6] = static_cast<std::uint8_t>(command);
  f[7] = static_cast<std::uint8_t>(command >> 8);
  std::copy(payload.begin(), payload.end(), f.begin() + 8);
  EXPECT_EQ(frame_seal(f.data()), 0);
  return f;
}

bytes answer(unsigned command, const bytes& payload) {
  return frame(DEV_FRAME_MAGIC_REPLY, command, payload);
}

bytes with_flipped_byte(bytes f, std::size_t index) {
  // at() throws for an index past the frame instead of writing out of bounds.
  f.at(index) ^= 0x01;
  return f;
}

// Twelve bytes, the length every successful case reports. The stranger payload has the same size
// but different bytes, so a stranger answer taken by mistake shows in the reply comparison.
const bytes UNIT_PAYLOAD = {0x80, 0x25, 0x00, 0x00, 1, 2, 3, 4, 5, 6, 7, 8};
const bytes STRANGER_PAYLOAD = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
const bytes REQUEST_PAYLOAD = {0x00, 0x4B, 0x00, 0x03, 0xA1, 0xA2,
                               0xA3, 0xA4, 0xB1, 0xB2, 0xB3, 0xB4};
constexpr std::uint16_t REQUEST_COMMAND = DEV_CMD_SET_SERIAL;
// Sentinel that *length starts from, so each case can tell whether dev_transact wrote the length
// at all.
constexpr std::size_t LENGTH_UNTOUCHED = 999;

struct transact_case {
  const char* name;
  std::vector<scripted_datagram> script;
  std::size_t capacity;
  bool with_reply_buffer;
  int expected_rc;
  std::size_t expected_length;
  bool expect_unit_payload;
};

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const transact_case& c, std::ostream* os) { *os << c.name; }

std::vector<transact_case> transact_cases() {
  // The unit's normal answer: the request's own command with a 12-byte payload.
  const bytes good = answer(REQUEST_COMMAND, UNIT_PAYLOAD);
  // Status answers map their status word onto a result and leave length untouched. Stranger
  // datagrams ahead of the unit's answer are skipped. A different command, a bad checksum, the
  // request magic or a 5-byte runt give RC_INVALID_DATA. A status frame corrupted at byte 9,
  // inside its checksum, still yields its status's result. A reply larger than capacity gives
  // RC_BUFFER_OVERFLOW but still reports the 12 bytes needed.
  return {
      {"good_answer", {{false, good}}, 64, true, RC_SUCCESS, 12, true},
      {"answer_without_reply_buffer", {{false, good}}, 0, false, RC_SUCCESS, 12, false},
      {"stranger_answer_is_ignored",
       {{true, answer(REQUEST_COMMAND, STRANGER_PAYLOAD)}, {false, good}},
       64,
       true,
       RC_SUCCESS,
       12,
       true},
      {"stranger_status_is_ignored",
       {{true, answer(DEV_STATUS_ACCESS_DENIED, {})}, {false, good}},
       64,
       true,
       RC_SUCCESS,
       12,
       true},
      {"status_access_denied",
       {{false, answer(DEV_STATUS_ACCESS_DENIED, {})}},
       64,
       true,
       RC_ACCESS_DENIED,
       LENGTH_UNTOUCHED,
       false},
      {"status_invalid_data",
       {{false, answer(DEV_STATUS_INVALID_DATA, {})}},
       64,
       true,
       RC_INVALID_DATA,
       LENGTH_UNTOUCHED,
       false},
      {"status_busy",
       {{false, answer(DEV_STATUS_BUSY, {})}},
       64,
       true,
       RC_BUSY,
       LENGTH_UNTOUCHED,
       false},
      {"status_pending",
       {{false, answer(DEV_STATUS_PENDING, {})}},
       64,
       true,
       RC_IO_PENDING,
       LENGTH_UNTOUCHED,
       false},
      {"other_command",
       {{false, answer(DEV_CMD_GET_SERIAL, UNIT_PAYLOAD)}},
       64,
       true,
       RC_INVALID_DATA,
       LENGTH_UNTOUCHED,
       false},
      {"corrupt_checksum",
       {{false, with_flipped_byte(good, good.size() - 1)}},
       64,
       true,
       RC_INVALID_DATA,
       LENGTH_UNTOUCHED,
       false},
      {"corrupt_status_frame_maps_its_command",
       {{false, with_flipped_byte(answer(DEV_STATUS_ACCESS_DENIED, {}), 9)}},
       64,
       true,
       RC_ACCESS_DENIED,
       LENGTH_UNTOUCHED,
       false},
      {"request_magic",
       {{false, frame(DEV_FRAME_MAGIC_REQUEST, REQUEST_COMMAND, UNIT_PAYLOAD)}},
       64,
       true,
       RC_INVALID_DATA,
       LENGTH_UNTOUCHED,
       false},
      {"runt_datagram",
       {{false, bytes{0xE1, 0x98, 0, 0, 0}}},
       64,
       true,
       RC_INVALID_DATA,
       LENGTH_UNTOUCHED,
       false},
      {"reply_too_big_for_buffer", {{false, good}}, 4, true, RC_BUFFER_OVERFLOW, 12, false},
      {"reply_exactly_fits", {{false, good}}, 12, true, RC_SUCCESS, 12, true},
  };
}

class DevTransact : public testing::TestWithParam<transact_case> {
 protected:
  // Starts the socket layer once for the whole parameterised suite, before any case opens a
  // socket.
  static void SetUpTestSuite() { ASSERT_TRUE(net::startup()); }

  // The unit's request must be a sealed dev_frame carrying our command and
  // payload, whatever the unit then answers.
  static void expect_request_sent(const bytes& req) {
    // 12 header and checksum bytes surround the 12-byte payload. Bytes 0 and 1 are the request
    // magic as the codec writes it, and 4..5 hold the payload length low byte first.
    ASSERT_EQ(req.size(), REQUEST_PAYLOAD.size() + 12);
    EXPECT_EQ(req[0], 0xCD);
    EXPECT_EQ(req[1], 0xF1);
    EXPECT_EQ(req[2], 0);
    EXPECT_EQ(req[3], 0);
    EXPECT_EQ(req[4], REQUEST_PAYLOAD.size());
    EXPECT_EQ(req[5], 0);
    EXPECT_EQ(req[6] | req[7] << 8, REQUEST_COMMAND);
    EXPECT_EQ(bytes(req.begin() + 8, req.end() - 4), REQUEST_PAYLOAD);
    EXPECT_TRUE(frame_check(req.data(), req.size()));
  }
};

TEST_P(DevTransact, FirstDatagramFromTheUnitDecides) {
  const transact_case& c = GetParam();
  fake_unit unit;
  // Both fake sockets must have bound before the thread starts, or the case cannot run.
  ASSERT_TRUE(unit.ready());
  unit.start(c.script);

  bytes reply(c.capacity, 0);
  std::size_t length = LENGTH_UNTOUCHED;
  const auto start = clock_type::now();
  // The reply pointer is null for the case without a buffer, while the capacity is still passed as
  // given.
  const int rc = dev_transact(LOOPBACK, unit.port(), REQUEST_COMMAND, REQUEST_PAYLOAD.data(),
                              REQUEST_PAYLOAD.size(), c.with_reply_buffer ? reply.data() : nullptr,
                              c.capacity, &length, DEV_TRANSACT_TIMEOUT_MS);
  const long took = elapsed_ms(start);
  // Joining before the checks makes unit.request() safe to read and ensures the whole script was
  // sent.
  unit.join();

  EXPECT_EQ(rc, c.expected_rc);
  EXPECT_EQ(length, c.expected_length);
  // Every outcome here is decided by a datagram, never by the time-out.
  EXPECT_LT(took, DEV_TRANSACT_TIMEOUT_MS / 2);
  if (c.expect_unit_payload) {
    EXPECT_EQ(bytes(reply.begin(), reply.begin() + 12), UNIT_PAYLOAD);
  }
  if (c.expected_rc == RC_BUFFER_OVERFLOW) {
    EXPECT_EQ(reply, bytes(c.capacity, 0));  // nothing half-copied
  }
  expect_request_sent(unit.request());
}

// Each case name becomes the test name, so names must stay unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Replies, DevTransact, testing::ValuesIn(transact_cases()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(DevTransactTimeout, SilentUnitTimesOutAfterAboutTheTimeout) {
  fake_unit unit;
  ASSERT_TRUE(unit.ready());
  // Empty script: the unit takes the request and never answers.
  unit.start({});
  std::size_t length = LENGTH_UNTOUCHED;
  const auto start = clock_type::now();
  const int rc =
      dev_transact(LOOPBACK, unit.port(), DEV_CMD_GET_SERIAL, nullptr, 0, nullptr, 0, &length, 300);
  const long took = elapsed_ms(start);
  unit.join();
  EXPECT_EQ(rc, RC_TIMEOUT);
  EXPECT_EQ(length, LENGTH_UNTOUCHED);
  // The call must wait the full 300 ms time-out, allowing 5 ms of clock slack.
  EXPECT_GE(took, 295);
  EXPECT_LT(took, 450);  // the last sleep is cut to the deadline
  // Even a silent unit received a 12-byte request: a bare header and checksum for the empty
  // payload.
  EXPECT_EQ(unit.request().size(), 12u);
}

TEST(DevTransactArguments, RefusesBadArgumentsBeforeSending) {
  // 2052 bytes so that the 2049 and 2052 cases point at valid memory.
  const bytes big(2052, 0);
  const struct {
    const char* name;
    const char* host;
    const void* payload;
    std::size_t length;
  } cases[] = {
      {"null host", nullptr, nullptr, 0},
      {"host not an address", "localhost", nullptr, 0},
      {"host with trailing text", "127.0.0.1x", nullptr, 0},
      {"null payload with length", LOOPBACK, nullptr, 4},
      {"payload above 2048", LOOPBACK, big.data(), 2049},
      {"payload 2052", LOOPBACK, big.data(), 2052},
      {"payload not in words", LOOPBACK, big.data(), 6},
  };
  // Hosts must be dotted IPv4 literals with nothing after them, and a null payload is refused when
  // its length is nonzero. Payload lengths must be word multiples up to 2048, the same rule
  // frame_seal applies.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t length = LENGTH_UNTOUCHED;
    const auto start = clock_type::now();
    EXPECT_EQ(dev_transact(c.host, PORT_DEVICE_DISCOVERY, DEV_CMD_SET_SERIAL, c.payload, c.length,
                           nullptr, 0, &length, 1000),
              RC_INVALID_PARAMETER);
    // The refusal must come well inside the 1000 ms time-out, and *length must stay unwritten.
    EXPECT_LT(elapsed_ms(start), 50);
    EXPECT_EQ(length, LENGTH_UNTOUCHED);
  }
}

}  // namespace
}  // namespace volm
