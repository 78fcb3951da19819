/*
 * Checks the device frame codec against frames built by hand. Dev frames have a little-endian
 * header with the payload length at offset 4, followed by a word-wise CRC stored little-endian
 * after the payload. Net frames put the length at offset 2, send header bytes 2 to 7 high byte
 * first, and end with a big-endian CRC over everything after the magic. Local helpers write
 * headers byte by byte and compute a bitwise CRC-32/MPEG-2, so every codec result is compared with
 * an independent reference. Truncation tests use exact-size heap copies, and a final test drives
 * the shared CRC context from several threads at once.
 */
#include "protocol/dev_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "platform/result_codes.h"

namespace volm {
namespace {

using bytes = std::vector<std::uint8_t>;

// Headers are written field by field here, independently of the codec's own
// helpers, so a byte-order slip in those helpers cannot hide itself.
void put16_le(bytes& b, std::size_t off, unsigned v) {
  // Low byte first; values above 0xFFFF lose their upper bits through the casts, so callers keep v
  // within 16 bits.
  b[off] = static_cast<std::uint8_t>(v & 0xFFu);
  b[off + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Zeroed frame of length + 12 bytes: 8 header bytes, the payload and a 4-byte checksum slot, with
// bytes 2 and 3 left zero. For length 16 the vector is 28 bytes and the slot is at 24..27.
bytes dev_header(unsigned magic, unsigned length, unsigned command) {
  bytes f(length + 12, 0);
  put16_le(f, 0, magic);
  put16_le(f, 4, length);
  put16_le(f, 6, command);
  return f;
}

bytes sealed_reply(unsigned length, unsigned command, std::uint8_t fill = 0x5A) {
  bytes f = dev_header(DEV_FRAME_MAGIC_REPLY, length, command);
  // Only the payload is filled, from offset 8 up to the checksum slot; the EXPECT records a seal
  // failure without stopping the calling test.
  std::fill(f.begin() + 8, f.end() - 4, fill);
  EXPECT_EQ(frame_seal(f.data()), 0);
  return f;
}

// An exact-size heap copy of the first n bytes, so that AddressSanitizer
// reports any read at or past n.
std::unique_ptr<std::uint8_t[]> exact_copy(const bytes& src, std::size_t n) {
  // n must not exceed src.size(), since copy_n reads exactly n source bytes.
  auto out = std::make_unique<std::uint8_t[]>(n);
  std::copy_n(src.begin(), n, out.get());
  return out;
}

// The CRC-32/MPEG-2 of a byte sequence, one bit at a time.
std::uint32_t bitwise_mpeg2(const std::uint8_t* p, std::size_t n) {
  // Register starts at all ones, bits are taken most significant first, the polynomial is
  // 0x04C11DB7, and there is no final inversion.
  std::uint32_t reg = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    reg ^= static_cast<std::uint32_t>(p[i]) << 24;
    for (int bit = 0; bit < 8; ++bit)
      reg = (reg & 0x80000000u) ? (reg << 1) ^ 0x04C11DB7u : reg << 1;
  }
  return reg;
}

// --- Worked examples ----------------------------------------------------------

TEST(DevFrame, SearchRequestIsSealedByteForByte) {
  // A zero-length search request is 12 bytes. The checksum over the 8 header bytes lands at offset
  // 8, low byte first, and equals the 0xDFA838F9 the thread test expects for the same header.
  bytes f = dev_header(DEV_FRAME_MAGIC_REQUEST, 0, DEV_CMD_SEARCH);
  ASSERT_EQ(frame_seal(f.data()), 0);
  const bytes expected = {0xcd, 0xf1, 0x00, 0x00, 0x00, 0x00, 0x00, 0x09, 0xf9, 0x38, 0xa8, 0xdf};
  EXPECT_EQ(f, expected);
}

TEST(NetFrame, EmptyProbeIsSealedByteForByte) {
  // No payload, so the length at 2..3 and the reserved bytes 4..5 stay zero; only the magic and
  // the CRC carry data.
  bytes f(12, 0);
  put16_le(f, 0, NET_FRAME_MAGIC_REQUEST);
  put16_le(f, 6, DEV_CMD_PROBE);
  ASSERT_EQ(net_frame_seal(f.data()), 0);
  const bytes expected = {0x67, 0x1e, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3a, 0x7a, 0xbc, 0x72};
  EXPECT_EQ(f, expected);
}

TEST(NetFrame, HeaderGoesOutInNetworkOrder) {
  // 16 payload bytes plus 12 header and CRC bytes, all prefilled with 0xEE so any stray write into
  // the payload shows.
  bytes f(16 + 12, 0xEE);
  put16_le(f, 0, NET_FRAME_MAGIC_REQUEST);
  put16_le(f, 2, 16);
  put16_le(f, 4, 0);
  put16_le(f, 6, DEV_CMD_SET_IP);
  ASSERT_EQ(net_frame_seal(f.data()), 0);
  // Length 16 and the command now sit high byte first in bytes 2..3 and 6..7, and the reserved
  // bytes 4..5 stay zero.
  EXPECT_EQ(bytes(f.begin() + 2, f.begin() + 8), (bytes{0x00, 0x10, 0x00, 0x00, 0x00, 0x21}));
  EXPECT_EQ(f[0], 0x67);
  EXPECT_EQ(f[1], 0x1e);
  // Payload unchanged; CRC big-endian over bytes 2 .. 23, magic left out.
  EXPECT_TRUE(std::all_of(f.begin() + 8, f.begin() + 24, [](std::uint8_t b) { return b == 0xEE; }));
  // 22 bytes are header bytes 2..7 plus the 16-byte payload.
  const std::uint32_t crc = bitwise_mpeg2(f.data() + 2, 22);
  EXPECT_EQ(f[24], crc >> 24);
  EXPECT_EQ(f[25], (crc >> 16) & 0xFFu);
  EXPECT_EQ(f[26], (crc >> 8) & 0xFFu);
  EXPECT_EQ(f[27], crc & 0xFFu);
}

// --- frame_checksum -----------------------------------------------------------

TEST(FrameChecksum, IsTheWordWiseCrcStoredLittleEndian) {
  // A fixed seed makes the buffers repeat between runs, and counts 0 to 64 cover whole words as
  // well as every remainder.
  std::mt19937 rng(4242);
  for (std::size_t n = 0; n <= 64; ++n) {
    bytes buf(n);
    for (auto& b : buf) b = static_cast<std::uint8_t>(rng());
    bytes swapped;
    // The reference input reverses each whole 4-byte word and drops a trailing partial word. For n
    // = 10 only bytes 0..7 reach the bitwise CRC.
    for (std::size_t w = 0; w + 4 <= n; w += 4) {
      for (std::size_t k = 4; k-- > 0;) swapped.push_back(buf[w + k]);
    }
    ASSERT_EQ(frame_checksum(buf.data(), n), bitwise_mpeg2(swapped.data(), swapped.size()))
        << "count " << n;
  }
}

TEST(FrameChecksum, ShortOrMissingInputIsTheCrcOfNothing) {
  const std::uint8_t ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  // Bytes 8 and 9 do not form a full word and are ignored, while dropping the second word does
  // change the sum.
  EXPECT_EQ(frame_checksum(ten, 10), frame_checksum(ten, 8));
  EXPECT_NE(frame_checksum(ten, 8), frame_checksum(ten, 4));
  // A null pointer with any count, and any count below 4, both return the untouched initial
  // register.
  EXPECT_EQ(frame_checksum(nullptr, 100), 0xFFFFFFFFu);
  for (std::size_t n = 0; n < 4; ++n) EXPECT_EQ(frame_checksum(ten, n), 0xFFFFFFFFu);
}

// --- frame_seal ---------------------------------------------------------------

TEST(FrameSeal, RefusesUnsealableLengthsWithoutWriting) {
  // Lengths that are not multiples of 4 (6 and 2) and lengths above 2048 are refused, even though
  // 4096 and 65532 fit the 16-bit field.
  for (unsigned length : {6u, 2u, 2049u, 2052u, 4096u, 65532u}) {
    SCOPED_TRACE(length);
    bytes f = dev_header(DEV_FRAME_MAGIC_REQUEST, length, DEV_CMD_SET_SERIAL);
    // Filling the payload and the checksum slot lets the comparison with before catch even a
    // partial write.
    std::fill(f.begin() + 8, f.end(), 0xAB);
    const bytes before = f;
    EXPECT_EQ(frame_seal(f.data()), -1);
    EXPECT_EQ(f, before);
  }
  EXPECT_EQ(frame_seal(nullptr), -1);
}

TEST(FrameSeal, WritesOnlyTheChecksumRightAfterThePayload) {
  // 0 and 2048 are the smallest and largest lengths that seal.
  for (unsigned length : {0u, 4u, 12u, 192u, 2048u}) {
    SCOPED_TRACE(length);
    bytes f = dev_header(DEV_FRAME_MAGIC_REQUEST, length, DEV_CMD_SET_SERIAL);
    // Eight 0xCC guard bytes past the checksum slot must survive the seal untouched.
    f.resize(f.size() + 8, 0xCC);  // guard bytes after the frame
    ASSERT_EQ(frame_seal(f.data()), 0);
    const std::size_t at = 8 + length;
    // The checksum covers the header and payload, 8 + length bytes, and is stored low byte first
    // straight after them.
    const std::uint32_t sum = frame_checksum(f.data(), at);
    EXPECT_EQ(f[at], sum & 0xFFu);
    EXPECT_EQ(f[at + 1], (sum >> 8) & 0xFFu);
    EXPECT_EQ(f[at + 2], (sum >> 16) & 0xFFu);
    EXPECT_EQ(f[at + 3], sum >> 24);
    EXPECT_TRUE(std::all_of(f.end() - 8, f.end(), [](std::uint8_t b) { return b == 0xCC; }));
  }
}

// --- frame_check --------------------------------------------------------------

TEST(FrameCheck, AcceptsSealedFramesAndIgnoresExtraBytes) {
  for (unsigned length : {0u, 4u, 192u, 2048u}) {
    SCOPED_TRACE(length);
    bytes f = sealed_reply(length, DEV_CMD_SEARCH);
    EXPECT_TRUE(frame_check(f.data(), f.size()));
    // Seven trailing bytes, not a word multiple, show that the datagram only needs to be at least
    // the framed size.
    f.resize(f.size() + 7, 0x11);
    EXPECT_TRUE(frame_check(f.data(), f.size()));
  }
}

TEST(FrameCheck, AnySingleCorruptedByteIsCaught) {
  // A 16-byte payload gives a 28-byte frame. Every byte, whether header, payload or checksum, is
  // flipped in its low bit, its top bit and all bits.
  const bytes good = sealed_reply(16, DEV_CMD_GET_SERIAL);
  for (std::size_t i = 0; i < good.size(); ++i) {
    for (unsigned flip : {0x01u, 0x80u, 0xFFu}) {
      bytes f = good;
      f[i] = static_cast<std::uint8_t>(f[i] ^ flip);
      ASSERT_FALSE(frame_check(f.data(), f.size())) << "byte " << i << " flip " << flip;
    }
  }
}

TEST(FrameCheck, RejectsInvalidLengthsEvenWithAMatchingChecksum) {
  // Length 2052 and 6 are not sealable, so the checksum is put in by hand.
  for (unsigned length : {2052u, 6u}) {
    SCOPED_TRACE(length);
    bytes f = dev_header(DEV_FRAME_MAGIC_REPLY, length, DEV_CMD_SEARCH);
    // The sum over header and payload is written low byte first, as frame_seal would, so only the
    // length rule can cause the rejection.
    const std::uint32_t sum = frame_checksum(f.data(), 8 + length);
    for (int k = 0; k < 4; ++k)
      f[8 + length + static_cast<unsigned>(k)] = static_cast<std::uint8_t>(sum >> (8 * k));
    EXPECT_FALSE(frame_check(f.data(), f.size()));
  }
}

TEST(FrameCheck, CutDatagramFails) {
  const bytes f = sealed_reply(192, DEV_CMD_SEARCH);
  // 150 bytes of a 204-byte frame, so the header claims more data than the datagram holds.
  const auto cut = exact_copy(f, 150);
  EXPECT_FALSE(frame_check(cut.get(), 150));
}

TEST(FrameCheck, EveryTruncationIsRejectedWithoutOverread) {
  for (unsigned length : {0u, 12u, 192u}) {
    const bytes f = sealed_reply(length, DEV_CMD_SEARCH);
    // Counts run from 0 up to the full size; only the full size passes, and no shorter count may
    // read past n.
    for (std::size_t n = 0; n <= f.size(); ++n) {
      const auto copy = exact_copy(f, n);
      ASSERT_EQ(frame_check(copy.get(), n), n == f.size()) << "length " << length << " count " << n;
    }
  }
  EXPECT_FALSE(frame_check(nullptr, 100));
}

// --- net_frame round trip and checks --------------------------------------------

bytes net_reply_on_wire(unsigned length, unsigned command) {
  // Net reply with the length at offset 2, zero reserved bytes and a non-uniform payload of i * 7
  // + 1, sealed in place.
  bytes f(length + 12, 0);
  put16_le(f, 0, NET_FRAME_MAGIC_REPLY);
  put16_le(f, 2, length);
  put16_le(f, 6, command);
  for (std::size_t i = 0; i < length; ++i) f[8 + i] = static_cast<std::uint8_t>(i * 7 + 1);
  EXPECT_EQ(net_frame_seal(f.data()), 0);
  return f;
}

TEST(NetFrame, SealThenCheckRestoresTheLittleEndianHeader) {
  // Net lengths need not be whole words, so 5 and 50 pass; 4096 is the largest accepted.
  for (unsigned length : {0u, 5u, 50u, 4096u}) {
    SCOPED_TRACE(length);
    bytes f = net_reply_on_wire(length, DEV_CMD_SET_IP);
    EXPECT_EQ(f[0], 0xB3);
    EXPECT_EQ(f[1], 0x8F);
    // A successful check rewrites the header in place, so magic, length and command read back
    // little-endian afterwards.
    ASSERT_TRUE(net_frame_check(f.data(), f.size()));
    EXPECT_EQ(f[0] | f[1] << 8, NET_FRAME_MAGIC_REPLY);
    EXPECT_EQ(static_cast<unsigned>(f[2] | f[3] << 8), length);
    EXPECT_EQ(f[6] | f[7] << 8, DEV_CMD_SET_IP);
  }
}

TEST(NetFrame, SealRefusesOversizeAndNull) {
  // 4097 is one past the largest net length, and the whole buffer must stay unchanged when the
  // seal is refused.
  bytes f(4097 + 12, 0);
  put16_le(f, 0, NET_FRAME_MAGIC_REQUEST);
  put16_le(f, 2, 4097);
  const bytes before = f;
  EXPECT_EQ(net_frame_seal(f.data()), -1);
  EXPECT_EQ(f, before);
  EXPECT_EQ(net_frame_seal(nullptr), -1);
}

TEST(NetFrame, CheckRejectsWrongMagicCorruptionAndOversize) {
  const bytes good = net_reply_on_wire(8, DEV_CMD_PROBE);
  // Each case flips one byte of a sealed reply with an 8-byte payload, so the CRC occupies bytes
  // 16..19. Byte 3 is the low byte of the big-endian length, and the first flip turns byte 0 from
  // B3 into 67.
  struct {
    const char* what;
    std::size_t index;
    std::uint8_t flip;
  } cases[] = {{"request magic", 0, 0xB3 ^ 0x67},
               {"magic low", 1, 0x01},
               {"length", 3, 0x04},
               {"reserved", 5, 0x01},
               {"command", 7, 0x01},
               {"payload", 10, 0x80},
               {"crc", 19, 0x01}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    bytes f = good;
    f[c.index] ^= c.flip;
    const bytes before = f;
    EXPECT_FALSE(net_frame_check(f.data(), f.size()));
    EXPECT_EQ(f, before);  // a rejected frame is left as received
  }
  // Length 4097 on the wire, whatever the CRC says.
  bytes big(4097 + 12, 0);
  big[0] = 0xB3;
  big[1] = 0x8F;
  // Bytes 0x10 0x01 are 4097 written high byte first.
  big[2] = 0x10;
  big[3] = 0x01;
  // The CRC runs from byte 2 through the end of the payload, 6 + 4097 bytes, and is stored high
  // byte first, so only the size limit can reject.
  const std::uint32_t crc = bitwise_mpeg2(big.data() + 2, 6 + 4097);
  for (int k = 0; k < 4; ++k)
    big[8 + 4097 + static_cast<unsigned>(k)] = static_cast<std::uint8_t>(crc >> (24 - 8 * k));
  EXPECT_FALSE(net_frame_check(big.data(), big.size()));
  EXPECT_FALSE(net_frame_check(nullptr, 100));
}

TEST(NetFrame, EveryTruncationIsRejectedWithoutOverread) {
  // Lengths 7 and 50 check sizes that are not word multiples.
  for (unsigned length : {0u, 7u, 50u}) {
    const bytes f = net_reply_on_wire(length, DEV_CMD_PROBE);
    for (std::size_t n = 0; n <= f.size(); ++n) {
      const auto copy = exact_copy(f, n);
      ASSERT_EQ(net_frame_check(copy.get(), n), n == f.size())
          << "length " << length << " count " << n;
    }
  }
}

// --- Status table ---------------------------------------------------------------

TEST(DevStatus, MapsEveryStatusWordOntoItsResult) {
  // 0x8001..0x8007 map one to one. Their neighbours 0x8000 and 0x8008, zero, an ordinary command
  // and 0x18001 all give RC_INVALID_DATA. 0x18001 has the same low 16 bits as 0x8001, so bits
  // above 16 are not masked away.
  const struct {
    unsigned status;
    int result;
  } cases[] = {
      {0x8001, RC_BUSY},          {0x8002, RC_INVALID_DATA},         {0x8003, RC_INVALID_PARAMETER},
      {0x8004, RC_INVALID_LEVEL}, {0x8005, RC_IO_PENDING},           {0x8006, RC_INVALID_OPERATION},
      {0x8007, RC_ACCESS_DENIED}, {0x8000, RC_INVALID_DATA},         {0x8008, RC_INVALID_DATA},
      {0x0000, RC_INVALID_DATA},  {DEV_CMD_SEARCH, RC_INVALID_DATA}, {0x18001, RC_INVALID_DATA},
  };
  for (const auto& c : cases)
    EXPECT_EQ(dev_status_to_result(c.status), c.result) << std::hex << c.status;
}

// --- The shared CRC context -------------------------------------------------------

TEST(FrameCrc, SetUpFromManyThreadsGivesOneMpeg2Context) {
  std::vector<std::thread> threads;
  std::vector<std::uint32_t> sums(8);
  const std::uint8_t header[] = {0xCD, 0xF1, 0, 0, 0, 0, 0, 0x09};
  for (std::size_t i = 0; i < sums.size(); ++i) {
    // Each of eight threads races frame_crc_setup and writes only its own slot, so sums needs no
    // lock; join orders those writes before the checks.
    threads.emplace_back([&sums, &header, i] {
      frame_crc_setup();
      sums[i] = frame_checksum(header, sizeof header);
    });
  }
  for (auto& t : threads) t.join();
  for (std::uint32_t s : sums) EXPECT_EQ(s, 0xDFA838F9u);

  // frame_crc must give one shared context: non-null, the same pointer on each call, and reported
  // ready.
  const crc_st* st = frame_crc();
  ASSERT_NE(st, nullptr);
  EXPECT_EQ(st, frame_crc());
  EXPECT_EQ(crc32_ready(st), 1);
  // Expects the CRC-32/MPEG-2 value of the nine ASCII digits, confirming the context's parameters.
  EXPECT_EQ(crc32_compute(st, "123456789", -1), 0x0376E6E7u);
}

}  // namespace
}  // namespace volm
