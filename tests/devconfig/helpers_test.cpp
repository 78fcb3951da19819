// The pure parts: the network-settings line, the set-IP payloads, both baud
// tables, and the test's own rendering of the framings against the worked
// examples the units are known to accept.
#include <cstdint>

#include <gtest/gtest.h>

#include "devconfig/framed_exchange.h"
#include "devconfig/text_dialogue.h"
#include "devconfig_test_support.h"

namespace volm {
namespace {

using test::bytes;

// Copies the first four bytes of each vector. Each vector must hold at least four, because
// operator[] does not check bounds.
ip_settings settings(std::uint8_t dhcp, bytes ip, bytes mask, bytes gateway) {
  ip_settings s{};
  s.dhcp = dhcp;
  for (int i = 0; i < 4; ++i) {
    s.ip[i] = ip[static_cast<std::size_t>(i)];
    s.mask[i] = mask[static_cast<std::size_t>(i)];
    s.gateway[i] = gateway[static_cast<std::size_t>(i)];
  }
  // MAC bytes are not part of any of these commands.
  for (auto& b : s.mac) b = 0xEE;
  return s;
}

struct line_case {
  ip_settings s;
  const char* line;
};

// After "#NSwO" comes the DHCP byte as two digits, then I, M and G, each followed by four bytes as
// two digits apiece. The 0xAB case shows the DHCP byte is printed as it is, not reduced to 0 or 1,
// and 254 becomes FE.
TEST(OzuNetworkLine, FormatsEveryByteAsTwoUpperCaseDigits) {
  const line_case cases[] = {
      {settings(0, {192, 168, 1, 50}, {255, 255, 255, 0}, {192, 168, 1, 1}),
       "#NSwO00IC0A80132MFFFFFF00GC0A80101\n"},
      {settings(1, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}),
       "#NSwO01I00000000M00000000G00000000\n"},
      {settings(0xAB, {10, 1, 2, 3}, {255, 0, 0, 0}, {10, 0, 0, 254}),
       "#NSwOABI0A010203MFF000000G0A0000FE\n"},
  };
  for (const line_case& c : cases) EXPECT_EQ(ozu_network_line(&c.s), c.line);
}

TEST(SetIpPayload, Plx4StartsWithItsTagThenDhcpAndAddresses) {
  const ip_settings s = settings(0, {192, 168, 1, 50}, {255, 255, 255, 0}, {192, 168, 1, 1});
  std::uint8_t out[16];
  plx4_set_ip_payload(&s, out);
  EXPECT_EQ(bytes(out, out + 16), (bytes{0xc7, 0x0f, 0x00, 0x00, 0xc0, 0xa8, 0x01, 0x32, 0xff, 0xff,
                                         0xff, 0x00, 0xc0, 0xa8, 0x01, 0x01}));
  // The second payload changes only the DHCP byte at offset 2 and the addresses, which shows the
  // tag c7 0f is fixed.
  const ip_settings d = settings(1, {10, 0, 0, 7}, {255, 255, 0, 0}, {10, 0, 0, 1});
  plx4_set_ip_payload(&d, out);
  EXPECT_EQ(bytes(out, out + 16),
            (bytes{0xc7, 0x0f, 0x01, 0x00, 10, 0, 0, 7, 255, 255, 0, 0, 10, 0, 0, 1}));
}

TEST(SetIpPayload, Mota7StartsWithDhcpAndThreeZeros) {
  const ip_settings s = settings(1, {192, 168, 1, 50}, {255, 255, 255, 0}, {192, 168, 1, 1});
  std::uint8_t out[16];
  // Prefilled with 0x55 so the three zeros after the DHCP byte are proven to be written, not left
  // over.
  for (auto& b : out) b = 0x55;
  mota7_set_ip_payload(&s, out);
  EXPECT_EQ(bytes(out, out + 16), (bytes{0x01, 0x00, 0x00, 0x00, 0xc0, 0xa8, 0x01, 0x32, 0xff, 0xff,
                                         0xff, 0x00, 0xc0, 0xa8, 0x01, 0x01}));
}

// Codes 0 to 3 give indices 6 to 9 whatever the preset, so code 1 with preset 3 still gives 7.
// Codes 4, 15 and 99 return the preset unchanged.
TEST(OzuBaudTable, KnownCodesGiveTheirIndexOthersKeepThePreset) {
  struct {
    unsigned code, preset, index;
  } const cases[] = {{0, 7, 6}, {1, 3, 7},  {2, 7, 8},     {3, 7, 9},
                     {4, 7, 7}, {15, 2, 2}, {0xF, 11, 11}, {99, 5, 5}};
  for (const auto& c : cases) {
    EXPECT_EQ(ozu_baud_index_of_code(c.code, c.preset), c.index) << "code " << c.code;
  }
}

// Codes 0 to 3 read as indices 7 to 10. Any other code, such as 4, 5 or 255, reads as 8.
TEST(Mota7BaudTable, CodesReadAsIndices) {
  struct {
    unsigned code, index;
  } const cases[] = {{0, 7}, {1, 8}, {2, 9}, {3, 10}, {4, 8}, {5, 8}, {255, 8}};
  for (const auto& c : cases) EXPECT_EQ(mota7_baud_index_of_code(c.code), c.index) << c.code;
}

// Indices 7 to 10 write codes 0 to 3. Every other index, from 0 up to 200, writes code 1.
TEST(Mota7BaudTable, IndicesWriteAsCodes) {
  struct {
    unsigned index;
    std::uint8_t code;
  } const cases[] = {{7, 0}, {8, 1}, {9, 2}, {10, 3}, {6, 1}, {0, 1}, {11, 1}, {17, 1}, {200, 1}};
  for (const auto& c : cases) EXPECT_EQ(mota7_code_of_baud_index(c.index), c.code) << c.index;
}

TEST(Mota7BaudTable, TheFourRatesSurviveAWriteAndARead) {
  // Only 7 to 10 survive the round trip. For example, index 6 writes code 1, which reads back as
  // 8.
  for (unsigned index = 7; index <= 10; ++index) {
    EXPECT_EQ(mota7_baud_index_of_code(mota7_code_of_baud_index(index)), index);
  }
}

// The expected requests of the other tests come from this rendering, so it
// must itself match the frames known from the units.
TEST(FrameRendering, MatchesTheKnownFrames) {
  // The nine ASCII digits are the customary check input for CRC parameter sets, so a wrong
  // polynomial, start value or bit order fails here first.
  EXPECT_EQ(test::crc_mpeg2(reinterpret_cast<const std::uint8_t*>("123456789"), 9), 0x0376E6E7u);
  // Command 0x0900 lands at offsets 6 and 7 as 00 09, which shows the dev_frame header is
  // little-endian.
  EXPECT_EQ(test::dev_frame_bytes(0xF1CD, 0x0900, {}),
            (bytes{0xcd, 0xf1, 0x00, 0x00, 0x00, 0x00, 0x00, 0x09, 0xf9, 0x38, 0xa8, 0xdf}));
  EXPECT_EQ(test::net_frame_bytes(0x671E, 0x0000, {}),
            (bytes{0x67, 0x1e, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3a, 0x7a, 0xbc, 0x72}));
  // Offsets 2 to 7 of a frame with a 16-byte payload must read as length 0x0010, reserved 0 and
  // command 0x0021, all big-endian.
  const bytes set_ip = test::net_frame_bytes(0x671E, 0x0021, bytes(16, 0));
  EXPECT_EQ(bytes(set_ip.begin() + 2, set_ip.begin() + 8),
            (bytes{0x00, 0x10, 0x00, 0x00, 0x00, 0x21}));
}

}  // namespace
}  // namespace volm
