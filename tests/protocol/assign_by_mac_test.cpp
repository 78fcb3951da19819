// Assignment by MAC against a unit played on loopback: the "broadcast"
// address is the fake unit's own 127.77.9.1 socket, and the workers send
// from 127.77.9.x addresses, so nothing leaves the machine. Real broadcasts
// are the lab's business.
#include "protocol/assign_by_mac.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/sockets.h"
#include "protocol/byte_order.h"
#include "protocol/dev_frame.h"

namespace volm {
namespace {

using bytes = std::vector<std::uint8_t>;
using clock_type = std::chrono::steady_clock;

// Serves both as the listen window and as the yardstick for timing. The three-address test expects
// a total between one and two windows, which only holds if the workers listen at the same time.
constexpr unsigned TEST_WINDOW_MS = 300;

// On a bad text this records a test failure and returns 0.
std::uint32_t addr_of(const char* text) {
  std::uint32_t a = 0;
  EXPECT_TRUE(net::parse_ipv4(text, &a)) << text;
  return a;
}

// Sixteen bytes hold the longest dotted quad, 15 characters, plus the terminator.
std::string text_of(std::uint32_t addr) {
  char t[16];
  net::format_ipv4(addr, t, sizeof t);
  return t;
}

// Owns a single socket and closes it on destruction unless it holds no_socket. Copying is deleted,
// so only one holder ever closes it.
struct socket_holder {
  net::socket_t s = net::no_socket;
  explicit socket_holder(net::socket_t v) : s(v) {}
  ~socket_holder() {
    if (s != net::no_socket) net::close_socket(s);
  }
  socket_holder(const socket_holder&) = delete;
  socket_holder& operator=(const socket_holder&) = delete;
};

// A port that is free on the address right now.
std::uint16_t free_udp_port(const char* addr) {
  // Binds port 0 so the system picks a port, then reads it back. The socket closes on return,
  // releasing the port for the code under test; nothing holds it in between.
  socket_holder s(net::udp_socket());
  net::bind_ipv4(s.s, {addr_of(addr), 0});
  net::ipv4_endpoint bound;
  net::local_endpoint(s.s, &bound);
  return bound.port;
}

// The device CRC written out bit by bit: MSB-first CRC-32 (polynomial
// 0x04C11DB7, start 0xFFFFFFFF, no final inversion) over little-endian
// 32-bit words.
std::uint32_t reference_checksum(const std::uint8_t* p, std::size_t count) {
  std::uint32_t crc = 0xFFFFFFFFu;
  // Only whole 4-byte words are folded in, so any 1 to 3 trailing bytes are ignored. For the
  // 32-byte request body that is eight words, each XORed into the register and then shifted
  // through all 32 bits.
  for (std::size_t i = 0; i + 4 <= count; i += 4) {
    crc ^= detail::get_le32(p + i);
    for (int bit = 0; bit < 32; ++bit) {
      crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
  }
  return crc;
}

ip_settings sample_settings() {
  ip_settings s{};
  s.dhcp = 0;
  const std::uint8_t ip[4] = {10, 0, 0, 5}, mask[4] = {255, 255, 255, 0}, gw[4] = {10, 0, 0, 1};
  const std::uint8_t mac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
  std::memcpy(s.ip, ip, 4);
  std::memcpy(s.mask, mask, 4);
  std::memcpy(s.gateway, gw, 4);
  std::memcpy(s.mac, mac, 6);
  return s;
}

// The request for sample_settings(), written down byte by byte.
bytes expected_sample_request() {
  bytes f = {0xCD, 0xF1, 0x00, 0x00, 0x18, 0x00, 0x01, 0x09,   // magic, reserved, 24, 0x0901
             0x00, 0x00, 0x00, 0x00,                           // static address, 3 zero bytes
             0x0A, 0x00, 0x00, 0x05,                           // ip
             0xFF, 0xFF, 0xFF, 0x00,                           // mask
             0x0A, 0x00, 0x00, 0x01,                           // gateway
             0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0x00, 0x00};  // MAC and 2 zero bytes
  const std::uint32_t crc = reference_checksum(f.data(), f.size());
  // Appends the checksum lowest byte first (shifts of 0, 8, 16 and 24), which turns the 32-byte
  // body into a 36-byte frame.
  for (int i = 0; i < 4; ++i) f.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
  return f;
}

bytes reply(std::uint16_t magic, std::uint16_t command, std::size_t payload = 0) {
  // Starts from all-zero bytes, sets the magic at offset 0, the payload length at 4 and the
  // command at 6, all little-endian, and then seals the frame. Bytes 2 and 3 stay zero.
  bytes f(DEV_FRAME_OVERHEAD + payload, 0);
  detail::put_le16(f.data(), magic);
  detail::put_le16(f.data() + 4, static_cast<std::uint16_t>(payload));
  detail::put_le16(f.data() + 6, command);
  frame_seal(f.data());
  return f;
}

// The source address is kept as dotted text so that tests can sort requests and compare them with
// address strings.
struct received_request {
  std::string source;
  std::uint16_t source_port;
  bytes frame;
};

// A unit at 127.77.9.1 that takes every request and answers it from its
// own address with the given replies; units at the `twins` addresses (the
// same MAC) answer each request the same way.
class fake_unit {
 public:
  // Binds the twins first, then the main socket, and writes the main socket's address and port
  // into config before the serving thread starts. The code under test therefore sends to this
  // socket. The config is touched only here.
  fake_unit(std::vector<bytes> replies, search_config& config,
            const std::vector<const char*>& twins = {})
      : replies_(std::move(replies)) {
    for (const char* twin : twins) {
      twins_.push_back(std::make_unique<socket_holder>(net::udp_socket()));
      EXPECT_EQ(net::bind_ipv4(twins_.back()->s, {addr_of(twin), 0}), 0);
    }
    socket_.s = net::udp_socket();
    EXPECT_EQ(net::bind_ipv4(socket_.s, {addr_of("127.77.9.1"), 0}), 0);
    net::ipv4_endpoint bound;
    net::local_endpoint(socket_.s, &bound);
    config.broadcast_addr = "127.77.9.1";
    config.device_port = bound.port;
    // Started last, after replies_, twins_ and socket_ are ready for serve to use.
    thread_ = std::thread([this] { serve(); });
  }
  // serve sees the flag within one pass of its loop. Its idle sleep is 2 ms, and the empty-receive
  // test expects receive_from not to wait. The join in this body ends before any member is
  // destroyed, so the sockets close only after serve has stopped.
  ~fake_unit() {
    stop_ = true;
    thread_.join();
  }
  fake_unit(const fake_unit&) = delete;
  fake_unit& operator=(const fake_unit&) = delete;

  // Returns a copy taken under the lock, so the test can read the requests while the serving
  // thread is still adding to them.
  std::vector<received_request> requests() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return requests_;
  }

 private:
  void serve() {
    std::uint8_t buf[600];
    while (!stop_) {
      net::ipv4_endpoint from;
      const long n = net::receive_from(socket_.s, buf, sizeof buf, &from);
      // A nothing-received result or an error both lead to a 2 ms sleep and a retry, rather than a
      // busy loop.
      if (n <= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        continue;
      }
      {
        std::lock_guard<std::mutex> hold(mutex_);
        requests_.push_back({text_of(from.addr), from.port, bytes(buf, buf + n)});
      }
      // Each request is answered with the whole reply list, in order, sent to the requester's
      // address and port. Every twin then sends the same list from its own address, so the
      // requester hears replies from several sources.
      for (const bytes& r : replies_) net::send_to(socket_.s, r.data(), r.size(), from);
      for (const auto& twin : twins_)
        for (const bytes& r : replies_) net::send_to(twin->s, r.data(), r.size(), from);
    }
  }

  std::vector<bytes> replies_;
  std::vector<std::unique_ptr<socket_holder>> twins_;
  // Holds no_socket until the constructor body fills it in.
  socket_holder socket_{net::no_socket};
  std::atomic<bool> stop_{false};
  // mutable so that the const requests() can lock it.
  mutable std::mutex mutex_;
  std::vector<received_request> requests_;
  std::thread thread_;
};

search_config loopback_config(const char* const* local, int count) {
  search_config c;
  c.window_ms = TEST_WINDOW_MS;
  c.local_addrs = local;
  c.local_addr_count = count;
  c.local_port = free_udp_port(local && count ? local[0] : "127.0.0.1");
  return c;
}

const char* const THREE_LOCAL[] = {"127.77.9.11", "127.77.9.12", "127.77.9.13"};

TEST(AssignByMacFrame, IsTheSettingsRecordInASealedRequest) {
  const ip_settings s = sample_settings();
  std::uint8_t frame[ASSIGN_BY_MAC_FRAME_SIZE];
  // The built frame must equal the hand-written request byte for byte, and frame_check must accept
  // it.
  assign_by_mac_frame(&s, frame);
  EXPECT_EQ(bytes(frame, frame + sizeof frame), expected_sample_request());
  EXPECT_TRUE(frame_check(frame, sizeof frame));
}

TEST(AssignByMacFrame, CarriesDhcpAndTheBytesAfterTheMac) {
  ip_settings s = sample_settings();
  s.dhcp = 1;
  s.mac_tail[0] = 0xAB;
  s.mac_tail[1] = 0xCD;
  std::uint8_t frame[ASSIGN_BY_MAC_FRAME_SIZE];
  assign_by_mac_frame(&s, frame);
  // The frame is expected to hold the dhcp flag at byte 8 with bytes 9 to 11 zero, mac_tail at 30
  // and 31, and at 32 to 35 the checksum over the first 32 bytes.
  EXPECT_EQ(frame[8], 1);
  EXPECT_EQ(frame[9] | frame[10] | frame[11], 0);
  EXPECT_EQ(frame[30], 0xAB);
  EXPECT_EQ(frame[31], 0xCD);
  EXPECT_EQ(detail::get_le32(frame + 32), reference_checksum(frame, 32));
}

struct ack_case {
  const char* what;
  std::vector<bytes> replies;  // each request is answered with these
  bool acknowledged;           // something among them is an acknowledgement
};

bytes bad_checksum() {
  // Flips the low bit of the last byte after sealing, so the frame no longer matches its seal.
  bytes f = reply(DEV_FRAME_MAGIC_REPLY, DEV_CMD_SET_IP_BY_MAC);
  f.back() ^= 0x01;
  return f;
}

bytes eleven_bytes() {
  bytes f = reply(DEV_FRAME_MAGIC_REPLY, DEV_CMD_SET_IP_BY_MAC);
  // Cuts the sealed reply down to its first 11 bytes.
  f.resize(11);
  return f;
}

// Test names and failure messages show the case, not its bytes.
void PrintTo(const ack_case& c, std::ostream* os) { *os << c.what; }

class AssignByMacAcks : public ::testing::TestWithParam<ack_case> {};

// One unit answers each of the three requests: however many sound
// acknowledgements it sends, it is one unit that acknowledged.
TEST_P(AssignByMacAcks, CountsOnlySoundReplyFramesOfTheCommand) {
  search_config config = loopback_config(THREE_LOCAL, 3);
  fake_unit unit(GetParam().replies, config);
  const ip_settings s = sample_settings();
  // Preset to -1 so the check shows that assign_by_mac_with actually wrote the count.
  int acks = -1;
  EXPECT_EQ(assign_by_mac_with(&s, config, &acks), 0);
  EXPECT_EQ(acks, GetParam().acknowledged ? 1 : 0);
  // Three local addresses make three requests, each answered with the whole list. The count stays
  // 1 even for two_acks, because units are counted, not frames.
  EXPECT_EQ(unit.requests().size(), 3u);
}

// The test names are built from each case's what text. gtest needs these to be unique and made
// only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, AssignByMacAcks,
    ::testing::Values(
        ack_case{"ack", {reply(DEV_FRAME_MAGIC_REPLY, DEV_CMD_SET_IP_BY_MAC)}, true},
        ack_case{"ack_with_payload", {reply(DEV_FRAME_MAGIC_REPLY, DEV_CMD_SET_IP_BY_MAC, 8)},
                 true},
        ack_case{"two_acks",
                 {reply(DEV_FRAME_MAGIC_REPLY, DEV_CMD_SET_IP_BY_MAC),
                  reply(DEV_FRAME_MAGIC_REPLY, DEV_CMD_SET_IP_BY_MAC)},
                 true},
        ack_case{"search_reply", {reply(DEV_FRAME_MAGIC_REPLY, DEV_CMD_SEARCH)}, false},
        ack_case{"bad_checksum", {bad_checksum()}, false},
        ack_case{"request_magic", {reply(DEV_FRAME_MAGIC_REQUEST, DEV_CMD_SET_IP_BY_MAC)}, false},
        ack_case{"eleven_bytes", {eleven_bytes()}, false}, ack_case{"silence", {}, false},
        ack_case{"faults_then_ack",
                 {bad_checksum(), reply(DEV_FRAME_MAGIC_REPLY, DEV_CMD_SEARCH), eleven_bytes(),
                  reply(DEV_FRAME_MAGIC_REPLY, DEV_CMD_SET_IP_BY_MAC)},
                 true}),
    [](const ::testing::TestParamInfo<ack_case>& p) { return std::string(p.param.what); });

// Units that share the MAC all take the request: each is counted, once.
TEST(AssignByMac, EveryUnitWithTheMacCountsOnce) {
  // Zero, one and two twins give one, two and three units. Each unit sends two acks to each of
  // three requests, and each source still counts once.
  const struct {
    std::vector<const char*> twins;
    int units;
  } cases[] = {{{}, 1}, {{"127.77.9.2"}, 2}, {{"127.77.9.2", "127.77.9.3"}, 3}};
  for (const auto& c : cases) {
    search_config config = loopback_config(THREE_LOCAL, 3);
    const bytes ack = reply(DEV_FRAME_MAGIC_REPLY, DEV_CMD_SET_IP_BY_MAC);
    fake_unit unit({ack, ack}, config, c.twins);
    const ip_settings s = sample_settings();
    int acks = -1;
    EXPECT_EQ(assign_by_mac_with(&s, config, &acks), 0);
    EXPECT_EQ(acks, c.units);
  }
}

// A unit that took the settings after the first request acknowledges the
// others from the assigned address: still one unit. A unit that only ever
// answers from the assigned address is one unit too.
TEST(AssignByMac, TheAssignedAddressIsTheSameUnitSeenAgain) {
  const struct {
    std::vector<const char*> twins;
    int units;
  } cases[] = {{{"127.77.9.99"}, 1}, {{"127.77.9.2", "127.77.9.99"}, 2}};
  for (const auto& c : cases) {
    search_config config = loopback_config(THREE_LOCAL, 3);
    fake_unit unit({reply(DEV_FRAME_MAGIC_REPLY, DEV_CMD_SET_IP_BY_MAC)}, config, c.twins);
    ip_settings s = sample_settings();
    const std::uint8_t assigned[4] = {127, 77, 9, 99};
    std::memcpy(s.ip, assigned, 4);
    int acks = -1;
    EXPECT_EQ(assign_by_mac_with(&s, config, &acks), 0);
    EXPECT_EQ(acks, c.units);
    s.dhcp = 1;  // with DHCP no address is known in advance: each counts
    EXPECT_EQ(assign_by_mac_with(&s, config, &acks), 0);
    EXPECT_EQ(acks, c.units + 1);
  }
}

TEST(AssignByMac, ThreeLocalAddressesSendThreeRequestsEachFromItsOwn) {
  search_config config = loopback_config(THREE_LOCAL, 3);
  fake_unit unit({}, config);
  const ip_settings s = sample_settings();
  const auto start = clock_type::now();
  int acks = -1;
  EXPECT_EQ(assign_by_mac_with(&s, config, &acks), 0);
  const auto elapsed = clock_type::now() - start;
  EXPECT_EQ(acks, 0);
  // The workers listen side by side, not one after another.
  EXPECT_GE(elapsed, std::chrono::milliseconds(TEST_WINDOW_MS));
  EXPECT_LT(elapsed, std::chrono::milliseconds(2 * TEST_WINDOW_MS));
  // Sorting by dotted text puts the sources in THREE_LOCAL's own order, 11, 12, 13, so they can be
  // compared index by index.
  std::vector<received_request> got = unit.requests();
  ASSERT_EQ(got.size(), 3u);
  std::sort(got.begin(), got.end(),
            [](const auto& a, const auto& b) { return a.source < b.source; });
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].source, THREE_LOCAL[i]);
    EXPECT_EQ(got[i].source_port, config.local_port) << "each worker binds the configured port";
    EXPECT_EQ(got[i].frame, expected_sample_request());
  }
}

TEST(AssignByMac, OnlyTheFirstSixAddressesAreUsed) {
  static const char* const eight[] = {"127.77.9.21", "127.77.9.22", "127.77.9.23", "127.77.9.24",
                                      "127.77.9.25", "127.77.9.26", "127.77.9.27", "127.77.9.28"};
  // Eight addresses are offered, but only .21 to .26 must send. The unit answers each of the six
  // requests, and it is still counted once.
  search_config config = loopback_config(eight, 8);
  fake_unit unit({reply(DEV_FRAME_MAGIC_REPLY, DEV_CMD_SET_IP_BY_MAC)}, config);
  const ip_settings s = sample_settings();
  int acks = -1;
  EXPECT_EQ(assign_by_mac_with(&s, config, &acks), 0);
  EXPECT_EQ(acks, 1) << "one unit, heard on six interfaces";
  std::vector<std::string> sources;
  for (const auto& r : unit.requests()) sources.push_back(r.source);
  std::sort(sources.begin(), sources.end());
  EXPECT_EQ(sources, std::vector<std::string>(eight, eight + 6));
}

TEST(AssignByMac, NoLocalAddressOrNoRecordSendsNothingAndReturnsAtOnce) {
  // With a count of 0 the free port is found on 127.0.0.1. The cases are settings with no local
  // address, and no settings with three addresses. Each must return 0 within 100 ms with no
  // acknowledgement.
  search_config config = loopback_config(THREE_LOCAL, 0);
  fake_unit unit({reply(DEV_FRAME_MAGIC_REPLY, DEV_CMD_SET_IP_BY_MAC)}, config);
  const ip_settings s = sample_settings();
  struct {
    const ip_settings* record;
    int local_count;
  } cases[] = {{&s, 0}, {nullptr, 3}};
  for (const auto& c : cases) {
    config.local_addr_count = c.local_count;
    int acks = -1;
    const auto start = clock_type::now();
    EXPECT_EQ(assign_by_mac_with(c.record, config, &acks), 0);
    EXPECT_LT(clock_type::now() - start, std::chrono::milliseconds(100));
    EXPECT_EQ(acks, 0);
  }
  // The plain entry point must also accept null settings and return 0. The 50 ms pause gives any
  // stray request time to reach the unit before checking that none came.
  EXPECT_EQ(assign_by_mac(nullptr), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(unit.requests().empty());
}

TEST(AssignByMac, UnusableLocalAddressCountsNothing) {
  static const char* const local[] = {"not-an-address", "127.77.9.31"};
  search_config config = loopback_config(local + 1, 1);
  config.local_addrs = local;
  config.local_addr_count = 2;
  fake_unit unit({reply(DEV_FRAME_MAGIC_REPLY, DEV_CMD_SET_IP_BY_MAC)}, config);
  const ip_settings s = sample_settings();
  int acks = -1;
  EXPECT_EQ(assign_by_mac_with(&s, config, &acks), 0);
  EXPECT_EQ(acks, 1);
  ASSERT_EQ(unit.requests().size(), 1u);
  EXPECT_EQ(unit.requests()[0].source, "127.77.9.31");
}

TEST(MacWorker, StoresZeroWhenItCannotWork) {
  EXPECT_EQ(mac_worker(nullptr), 0);
  search_config config = loopback_config(THREE_LOCAL, 1);
  const ip_settings s = sample_settings();
  mac_worker_args no_settings;
  no_settings.config = &config;
  no_settings.acknowledgements = 7;
  std::snprintf(no_settings.local_addr, sizeof no_settings.local_addr, "%s", THREE_LOCAL[0]);
  EXPECT_EQ(mac_worker(&no_settings), 0);
  EXPECT_EQ(no_settings.acknowledgements, 0);
  mac_worker_args bad_address;
  bad_address.settings = &s;
  bad_address.config = &config;
  bad_address.acknowledgements = 7;
  std::snprintf(bad_address.local_addr, sizeof bad_address.local_addr, "%s", "300.1.1.1");
  EXPECT_EQ(mac_worker(&bad_address), 0);
  EXPECT_EQ(bad_address.acknowledgements, 0);
}

TEST(AssignByMacAcknowledged, NeverReadsPastTheCount) {
  const bytes good = reply(DEV_FRAME_MAGIC_REPLY, DEV_CMD_SET_IP_BY_MAC, 4);
  // Tries every prefix length of a sealed reply with a 4-byte payload, from 0 up to the full
  // frame. Only the full length may be accepted. For n of 0 the copy gets one byte, but the
  // function is told the count is 0.
  for (std::size_t n = 0; n <= good.size(); ++n) {
    // An exact-size copy lets the address sanitizer see any overread.
    auto copy = std::make_unique<std::uint8_t[]>(n ? n : 1);
    std::memcpy(copy.get(), good.data(), n);
    EXPECT_EQ(assign_by_mac_acknowledged(copy.get(), n), n == good.size()) << n;
  }
  // A null buffer must be rejected even when the count is nonzero.
  EXPECT_FALSE(assign_by_mac_acknowledged(nullptr, 100));
}

}  // namespace
}  // namespace volm
