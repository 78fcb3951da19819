// The device frame codec: the two framings units speak, their checksums,
// command and status codes, and the ports the device protocols use.
//
// dev_frame, all fields little-endian:
//   0 u16 magic (DEV_FRAME_MAGIC_REQUEST / _REPLY)   2 u16 reserved
//   4 u16 payload length (<= 2048, multiple of 4)    6 u16 command or status
//   8 payload, then a u32 word-wise CRC over everything before it.
// net_frame, all header fields and the CRC big-endian on the wire:
//   0 u16 magic (NET_FRAME_MAGIC_REQUEST / _REPLY)   2 u16 payload length (<= 4096)
//   4 u16 reserved                                   6 u16 command
//   8 payload, then a u32 byte-wise CRC over bytes 2 .. 7 + length.
// Before net_frame_seal and after a successful net_frame_check the four
// header words are held little-endian, like the dev_frame header, so callers
// build and read both framings the same way.
#pragma once

#include <cstddef>
#include <cstdint>

#include "comm/crc32.h"

namespace volm {

// Commands of the device frames.
inline constexpr std::uint16_t DEV_CMD_PROBE = 0x0000;
inline constexpr std::uint16_t DEV_CMD_SET_IP = 0x0021;
inline constexpr std::uint16_t DEV_CMD_GET_BAUD = 0x0024;
inline constexpr std::uint16_t DEV_CMD_SET_BAUD = 0x0025;
inline constexpr std::uint16_t DEV_CMD_SEARCH = 0x0900;
inline constexpr std::uint16_t DEV_CMD_SET_IP_BY_MAC = 0x0901;
inline constexpr std::uint16_t DEV_CMD_GET_SERIAL = 0x0912;
inline constexpr std::uint16_t DEV_CMD_SET_SERIAL = 0x0913;

// Status words a unit puts into the command field instead of the request's
// command; dev_status_to_result turns them into result codes.
inline constexpr std::uint16_t DEV_STATUS_BUSY = 0x8001;
inline constexpr std::uint16_t DEV_STATUS_INVALID_DATA = 0x8002;
inline constexpr std::uint16_t DEV_STATUS_INVALID_PARAMETER = 0x8003;
inline constexpr std::uint16_t DEV_STATUS_INVALID_MODE = 0x8004;
inline constexpr std::uint16_t DEV_STATUS_PENDING = 0x8005;
inline constexpr std::uint16_t DEV_STATUS_FAILED = 0x8006;
inline constexpr std::uint16_t DEV_STATUS_ACCESS_DENIED = 0x8007;

inline constexpr std::uint16_t DEV_FRAME_MAGIC_REQUEST = 0xF1CD;
inline constexpr std::uint16_t DEV_FRAME_MAGIC_REPLY = 0x98E1;
inline constexpr std::uint16_t NET_FRAME_MAGIC_REQUEST = 0x671E;
inline constexpr std::uint16_t NET_FRAME_MAGIC_REPLY = 0xB38F;

inline constexpr std::size_t DEV_FRAME_OFFSET_MAGIC = 0;
inline constexpr std::size_t DEV_FRAME_OFFSET_RESERVED = 2;
inline constexpr std::size_t DEV_FRAME_OFFSET_LENGTH = 4;
inline constexpr std::size_t DEV_FRAME_OFFSET_COMMAND = 6;
inline constexpr std::size_t DEV_FRAME_OFFSET_PAYLOAD = 8;
inline constexpr std::size_t NET_FRAME_OFFSET_LENGTH = 2;
inline constexpr std::size_t NET_FRAME_OFFSET_RESERVED = 4;
inline constexpr std::size_t NET_FRAME_OFFSET_COMMAND = 6;

inline constexpr std::size_t DEV_FRAME_HEADER_SIZE = 8;
// Header plus checksum: an empty frame is this long.
inline constexpr std::size_t DEV_FRAME_OVERHEAD = 12;
inline constexpr std::size_t DEV_FRAME_MAX_PAYLOAD = 2048;
inline constexpr std::size_t DEV_FRAME_MAX_SIZE = DEV_FRAME_MAX_PAYLOAD + DEV_FRAME_OVERHEAD;
inline constexpr std::size_t NET_FRAME_MAX_PAYLOAD = 4096;

inline constexpr std::uint16_t PORT_PC_DISCOVERY = 51454;       // UDP, the PC's side
inline constexpr std::uint16_t PORT_DEVICE_DISCOVERY = 51455;   // UDP, the unit's side
inline constexpr std::uint16_t PORT_DEVICE_COMMAND = 10001;     // TCP frames and text dialogue
inline constexpr std::uint16_t PORT_DEVICE_STATUS_ALT = 10011;  // TCP, second online test
inline constexpr std::uint16_t PORT_DEVICE_HTTP = 80;           // TCP, configuration blocks

// Result code for a unit's status word: 0x8001 busy (170), 0x8003 (87),
// 0x8004 (124), 0x8005 (997), 0x8006 (4317), 0x8007 (5); anything else,
// 0x8002 included, is invalid data (13).
int dev_status_to_result(unsigned status);

// The process-wide CRC context of the device frames (the unreflected CRC-32
// with initial value 0xFFFFFFFF and no final XOR). frame_crc_setup may be
// called from any number of threads; the set-up happens once. frame_crc
// sets the context up when needed and returns it read-only.
void frame_crc_setup();
const crc_st* frame_crc();

// Word-wise checksum of the first count / 4 whole words; null or fewer than
// four bytes give the checksum of nothing, 0xFFFFFFFF.
std::uint32_t frame_checksum(const void* bytes, std::size_t count);

// Writes the checksum after the payload whose length the header states; the
// buffer must hold length + 12 bytes. 0, or -1 with nothing written for a
// null frame or a length above 2048 or not a multiple of 4.
int frame_seal(void* frame);

// True when the stated length is valid, count covers the whole frame and the
// stored checksum matches. Never reads at or past count. The magic is the
// caller's to test.
bool frame_check(const void* buffer, std::size_t count);

// Converts the little-endian header to wire order in place and stores the
// CRC big-endian after the payload; the buffer must hold length + 12 bytes.
// 0, or -1 with nothing changed for a null frame or a length above 4096.
int net_frame_seal(void* frame);

// True when the frame is a reply (magic 0xB38F on the wire), its length is
// valid, count covers it and the CRC matches; then the header words are
// converted to little-endian in place. On false nothing is changed. Never
// reads at or past count.
bool net_frame_check(void* buffer, std::size_t count);

}  // namespace volm
