// The ICMP seam: the checksum, the reading of received packets (with and
// without the IP header a raw socket delivers), and echoes on loopback.
#include "platform/icmp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/sockets.h"

namespace volm::net {
namespace {

using bytes = std::vector<std::uint8_t>;

TEST(IcmpChecksum, KnownValuesAndSelfCheck) {
  // The worked example of the Internet checksum: sum 0xDDF2, complement 0x220D.
  const bytes even = {0x00, 0x01, 0xF2, 0x03, 0xF4, 0xF5, 0xF6, 0xF7};
  EXPECT_EQ(icmp_checksum(even.data(), even.size()), 0x220D);
  // An odd last byte counts as the high byte of a word.
  const bytes odd = {0x00, 0x01, 0xF2, 0x03, 0xF4, 0xF5, 0xF6, 0xF7, 0x01};
  EXPECT_EQ(icmp_checksum(odd.data(), odd.size()), 0x210D);
  EXPECT_EQ(icmp_checksum(nullptr, 0), 0xFFFF);
  // A packet carrying its own checksum sums to zero.
  bytes echo = {8, 0, 0, 0, 0x12, 0x34, 0x00, 0x07, 0x40, 0x40, 0x40};
  const std::uint16_t c = icmp_checksum(echo.data(), echo.size());
  echo[2] = static_cast<std::uint8_t>(c >> 8);
  echo[3] = static_cast<std::uint8_t>(c);
  EXPECT_EQ(icmp_checksum(echo.data(), echo.size()), 0);
}

// An ICMP message: type, code, zero checksum, identifier, sequence, data.
bytes icmp_message(std::uint8_t type, std::uint8_t code, std::uint16_t id, std::uint16_t seq,
                   std::size_t data_size) {
  bytes m = {type,
             code,
             0,
             0,
             static_cast<std::uint8_t>(id >> 8),
             static_cast<std::uint8_t>(id),
             static_cast<std::uint8_t>(seq >> 8),
             static_cast<std::uint8_t>(seq)};
  m.insert(m.end(), data_size, 0x40);
  return m;
}

// The message behind an IPv4 header of `words` 32-bit words; total_extra is
// added to the header's total length (negative: the packet has padding).
bytes with_ip_header(const bytes& message, unsigned words = 5, int total_extra = 0,
                     std::uint8_t protocol = 1, std::uint8_t version = 4) {
  bytes p(words * 4, 0);
  p[0] = static_cast<std::uint8_t>(static_cast<unsigned>(version) << 4 | words);
  const auto total =
      static_cast<std::uint16_t>(static_cast<int>(p.size() + message.size()) + total_extra);
  p[2] = static_cast<std::uint8_t>(total >> 8);
  p[3] = static_cast<std::uint8_t>(total);
  p[9] = protocol;
  p.insert(p.end(), message.begin(), message.end());
  return p;
}

struct parse_case {
  const char* what;
  bytes packet;
  icmp_reply_match match;
  bool ok;
  std::size_t data_size;
};

constexpr icmp_reply_match DGRAM{false, false, 0, 7};
constexpr icmp_reply_match RAW{true, true, 0x1234, 7};

bytes padded(bytes p, std::size_t extra) {
  p.insert(p.end(), extra, 0);
  return p;
}

bytes truncated(bytes p, std::size_t size) {
  p.resize(size);
  return p;
}

std::vector<parse_case> parse_cases() {
  const bytes reply32 = icmp_message(0, 0, 0x1234, 7, 32);
  return {
      {"datagram_reply", reply32, DGRAM, true, 32},
      {"datagram_any_identifier", icmp_message(0, 0, 0x9999, 7, 32), DGRAM, true, 32},
      {"datagram_short_echo", icmp_message(0, 0, 0x1234, 7, 16), DGRAM, true, 16},
      {"datagram_empty_echo", icmp_message(0, 0, 0x1234, 7, 0), DGRAM, true, 0},
      {"datagram_other_sequence", icmp_message(0, 0, 0x1234, 8, 32), DGRAM, false, 0},
      {"datagram_request", icmp_message(8, 0, 0x1234, 7, 32), DGRAM, false, 0},
      {"datagram_unreachable", icmp_message(3, 1, 0, 7, 28), DGRAM, false, 0},
      {"datagram_odd_code", icmp_message(0, 1, 0x1234, 7, 32), DGRAM, false, 0},
      {"seven_bytes", bytes(reply32.begin(), reply32.begin() + 7), DGRAM, false, 0},
      {"raw_reply", with_ip_header(reply32), RAW, true, 32},
      {"raw_other_identifier", with_ip_header(icmp_message(0, 0, 0x4321, 7, 32)), RAW, false, 0},
      {"raw_other_sequence", with_ip_header(icmp_message(0, 0, 0x1234, 6, 32)), RAW, false, 0},
      {"raw_own_request", with_ip_header(icmp_message(8, 0, 0x1234, 7, 32)), RAW, false, 0},
      {"raw_ip_options", with_ip_header(reply32, 6), RAW, true, 32},
      {"raw_padding_after_total", padded(with_ip_header(reply32), 6), RAW, true, 32},
      {"raw_total_beyond_count", with_ip_header(reply32, 5, 10), RAW, true, 32},
      {"raw_header_too_short", with_ip_header(reply32, 4), RAW, false, 0},
      {"raw_header_beyond_count", truncated(with_ip_header(reply32, 15), 40), RAW, false, 0},
      {"raw_not_icmp", with_ip_header(reply32, 5, 0, 17), RAW, false, 0},
      {"raw_not_ipv4", with_ip_header(reply32, 5, 0, 1, 6), RAW, false, 0},
      {"raw_header_only", with_ip_header(bytes{}), RAW, false, 0},
      {"raw_read_as_datagram", with_ip_header(reply32), DGRAM, false, 0},
  };
}

// Test names and failure messages show the case, not its bytes.
void PrintTo(const parse_case& c, std::ostream* os) { *os << c.what; }

class IcmpParseEchoReply : public ::testing::TestWithParam<parse_case> {};

TEST_P(IcmpParseEchoReply, Table) {
  const parse_case& c = GetParam();
  std::size_t size = 999;
  EXPECT_EQ(icmp_parse_echo_reply(c.packet.data(), c.packet.size(), c.match, &size), c.ok);
  if (c.ok) {
    EXPECT_EQ(size, c.data_size);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, IcmpParseEchoReply, ::testing::ValuesIn(parse_cases()),
                         [](const ::testing::TestParamInfo<parse_case>& p) {
                           return std::string(p.param.what);
                         });

TEST(IcmpParseEchoReplyBounds, NeverReadsPastTheCount) {
  for (const parse_case& c : parse_cases()) {
    for (std::size_t n = 0; n <= c.packet.size(); ++n) {
      // An exact-size copy lets the address sanitizer see any overread.
      auto copy = std::make_unique<std::uint8_t[]>(n ? n : 1);
      if (n) std::memcpy(copy.get(), c.packet.data(), n);
      std::size_t size = 0;
      (void)icmp_parse_echo_reply(copy.get(), n, c.match, &size);
      EXPECT_LE(size, n) << c.what;
    }
  }
  std::size_t size = 0;
  EXPECT_FALSE(icmp_parse_echo_reply(nullptr, 40, DGRAM, &size));
  const bytes reply = icmp_message(0, 0, 1, 7, 32);
  EXPECT_FALSE(icmp_parse_echo_reply(reply.data(), reply.size(), DGRAM, nullptr));
}

TEST(IcmpOpen, NothingAllowedOpensNothing) {
  icmp_socket s;
  s.fd = 12345;
  EXPECT_FALSE(icmp_open(icmp_none, &s));
  EXPECT_EQ(s.fd, -1);
  EXPECT_EQ(s.kind, icmp_none);
  EXPECT_FALSE(icmp_open(icmp_any, nullptr));
  icmp_close(&s);  // an empty socket is left alone
  icmp_close(nullptr);
}

TEST(IcmpOpen, EmptySocketNeitherSendsNorWaits) {
  const icmp_socket s;
  std::uint32_t loopback = 0;
  ASSERT_TRUE(parse_ipv4("127.0.0.1", &loopback));
  std::size_t size = 0;
  EXPECT_FALSE(icmp_send_echo(s, loopback, 1, "x", 1));
  EXPECT_FALSE(icmp_wait_echo_reply(s, loopback, 1, 10, &size));
}

// Echoes on loopback through a raw socket: the data size the seam reports
// is what the kernel echoed, whatever was sent.
TEST(IcmpEcho, RawEchoOnLoopbackReportsTheDataSize) {
  icmp_socket s;
  if (!icmp_open(icmp_raw, &s)) GTEST_SKIP() << "no raw ICMP socket (needs CAP_NET_RAW)";
  EXPECT_EQ(s.kind, icmp_raw);
  std::uint32_t loopback = 0;
  ASSERT_TRUE(parse_ipv4("127.0.0.1", &loopback));
  const std::uint8_t data[64] = {};
  std::uint16_t sequence = 40000;
  for (std::size_t size : {std::size_t{32}, std::size_t{0}, std::size_t{5}, std::size_t{64}}) {
    ++sequence;
    ASSERT_TRUE(icmp_send_echo(s, loopback, sequence, data, size)) << size;
    std::size_t got = 999;
    EXPECT_TRUE(icmp_wait_echo_reply(s, loopback, sequence, 1000, &got)) << size;
    EXPECT_EQ(got, size);
  }
  // A reply for another sequence number is not ours: the wait runs out.
  ASSERT_TRUE(icmp_send_echo(s, loopback, ++sequence, data, 32));
  std::size_t got = 0;
  EXPECT_FALSE(
      icmp_wait_echo_reply(s, loopback, static_cast<std::uint16_t>(sequence + 1), 50, &got));
  // Too much data for one packet is refused before anything is sent.
  const std::vector<std::uint8_t> huge(4096, 0);
  EXPECT_FALSE(icmp_send_echo(s, loopback, ++sequence, huge.data(), huge.size()));
  icmp_close(&s);
  EXPECT_EQ(s.fd, -1);
}

}  // namespace
}  // namespace volm::net
