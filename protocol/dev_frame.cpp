/*
 * Seals and checks the two device framings and maps a unit's status words to result codes. Both
 * framings use one process-wide CRC context, which is set up once on first use and reached only
 * through frame_crc. A dev_frame checksums its header and payload word by word and stores the
 * result little-endian. A net_frame has its header words flipped to big-endian when sealed and
 * back when checked, and its CRC over bytes 2 onward is stored big-endian. Fill a net_frame's
 * header before sealing it, and read a received one only after net_frame_check returns true.
 */
#include "protocol/dev_frame.h"

#include <mutex>

#include "platform/result_codes.h"
#include "protocol/byte_order.h"

namespace volm {
namespace {

using detail::get_be16;
using detail::get_be32;
using detail::get_le16;
using detail::get_le32;
using detail::put_be16;
using detail::put_be32;
using detail::put_le16;
using detail::put_le32;

// Shared by every thread and written only inside the call_once in frame_crc_setup.
crc_st g_frame_crc{};
std::once_flag g_frame_crc_once;

// Example: 0, 12 and 2048 pass; 14 and 2052 fail.
bool dev_length_valid(std::size_t length) {
  return length <= DEV_FRAME_MAX_PAYLOAD && length % 4 == 0;
}

// The four header words of a net_frame, converted between the little-endian
// working form and the big-endian wire form.
void net_header_to_wire(std::uint8_t* p) {
  // Swaps the two bytes of each 16-bit word, so a length 0x0010 held as 10 00 becomes 00 10.
  for (std::size_t off = 0; off < DEV_FRAME_HEADER_SIZE; off += 2)
    put_be16(p + off, get_le16(p + off));
}

// The inverse of net_header_to_wire, converting the same four words back.
void net_header_from_wire(std::uint8_t* p) {
  for (std::size_t off = 0; off < DEV_FRAME_HEADER_SIZE; off += 2)
    put_le16(p + off, get_be16(p + off));
}

// The net_frame CRC leaves out the magic: bytes 2 .. 7 + length.
std::uint32_t net_frame_crc(const std::uint8_t* frame, std::size_t length) {
  // A payload of 16 bytes gives 22 covered bytes: the 6 header bytes after the magic, then the
  // payload.
  const auto covered = static_cast<std::ptrdiff_t>(DEV_FRAME_HEADER_SIZE - 2 + length);
  return crc32_compute(frame_crc(), frame + 2, covered);
}

}  // namespace

int dev_status_to_result(unsigned status) {
  switch (status) {
    case DEV_STATUS_BUSY:
      return RC_BUSY;
    case DEV_STATUS_INVALID_PARAMETER:
      return RC_INVALID_PARAMETER;
    case DEV_STATUS_INVALID_MODE:
      return RC_INVALID_LEVEL;
    case DEV_STATUS_PENDING:
      return RC_IO_PENDING;
    case DEV_STATUS_FAILED:
      return RC_INVALID_OPERATION;
    case DEV_STATUS_ACCESS_DENIED:
      return RC_ACCESS_DENIED;
    default:
      return RC_INVALID_DATA;
  }
}

void frame_crc_setup() {
  // Search workers may race to set the context up; once it is ready it is
  // only ever read.
  std::call_once(g_frame_crc_once, [] {
    // The ready test means a context that is already prepared is not reset again.
    if (!crc32_ready(&g_frame_crc)) {
      crc32_reset(&g_frame_crc, nullptr);
      crc32_init_mode(&g_frame_crc, 1);
    }
  });
}

const crc_st* frame_crc() {
  frame_crc_setup();
  return &g_frame_crc;
}

std::uint32_t frame_checksum(const void* bytes, std::size_t count) {
  // crc32_words already treats a null buffer and a short count as empty.
  return crc32_words(frame_crc(), bytes, count);
}

int frame_seal(void* frame) {
  if (!frame) return -1;
  auto* p = static_cast<std::uint8_t*>(frame);
  // The length comes from the header, so the header must be filled in first. For length 16 the
  // checksum covers 24 bytes and lands at offset 24, so the buffer needs 28 bytes.
  const std::size_t length = get_le16(p + DEV_FRAME_OFFSET_LENGTH);
  if (!dev_length_valid(length)) return -1;
  const std::size_t covered = DEV_FRAME_HEADER_SIZE + length;
  put_le32(p + covered, frame_checksum(p, covered));
  return 0;
}

bool frame_check(const void* buffer, std::size_t count) {
  if (!buffer || count < DEV_FRAME_OVERHEAD) return false;
  const auto* p = static_cast<const std::uint8_t*>(buffer);
  const std::size_t length = get_le16(p + DEV_FRAME_OFFSET_LENGTH);
  // Bytes past the stated frame are ignored, but count must reach length + 12 so that the stored
  // checksum can be read.
  if (!dev_length_valid(length) || count < length + DEV_FRAME_OVERHEAD) return false;
  const std::size_t covered = DEV_FRAME_HEADER_SIZE + length;
  return get_le32(p + covered) == frame_checksum(p, covered);
}

int net_frame_seal(void* frame) {
  if (!frame) return -1;
  auto* p = static_cast<std::uint8_t*>(frame);
  // Read little-endian because the header is still in working order; it is checked before any
  // conversion, so a rejected frame is left as it was.
  const std::size_t length = get_le16(p + NET_FRAME_OFFSET_LENGTH);
  if (length > NET_FRAME_MAX_PAYLOAD) return -1;
  // The conversion must come first because the CRC covers the header words in wire order.
  net_header_to_wire(p);
  put_be32(p + DEV_FRAME_HEADER_SIZE + length, net_frame_crc(p, length));
  return 0;
}

bool net_frame_check(void* buffer, std::size_t count) {
  if (!buffer || count < DEV_FRAME_OVERHEAD) return false;
  auto* p = static_cast<std::uint8_t*>(buffer);
  // The magic and length are read big-endian because the buffer is still in wire order here.
  if (get_be16(p) != NET_FRAME_MAGIC_REPLY) return false;
  const std::size_t length = get_be16(p + NET_FRAME_OFFSET_LENGTH);
  if (length > NET_FRAME_MAX_PAYLOAD || count < length + DEV_FRAME_OVERHEAD) return false;
  if (get_be32(p + DEV_FRAME_HEADER_SIZE + length) != net_frame_crc(p, length)) return false;
  // Converted only after the CRC matched, so a rejected buffer stays exactly as received.
  net_header_from_wire(p);
  return true;
}

}  // namespace volm
