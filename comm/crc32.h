// Table-driven CRC-32 for any parameter set of the usual parameterised model
// (polynomial, initial value, final XOR, input and output reflection).
//
// A crc_st is set up once and then used for any number of checksums; it is
// never written by the computing functions, so one set-up state can be read by
// several threads at once. A null state, or a null buffer with a length other
// than 0, is a programming error and stops the program.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace volm {

struct crc_st {
  std::int32_t ready;  // 1 once the tables have been built
  std::uint32_t poly;  // normal (MSB-first) form, top bit implied
  std::uint32_t init;
  std::uint32_t xorout;
  std::int32_t refin;   // non-zero: bytes enter least significant bit first
  std::int32_t refout;  // non-zero: the result is reflected
  // table[0] is the classic one-byte table; table[k] advances a byte that
  // sits k bytes deeper in a four-byte group, so four bytes cost four lookups.
  std::array<std::array<std::uint32_t, 256>, 4> table;
};

struct crc_params {
  std::uint32_t poly;
  std::uint32_t init;
  std::uint32_t xorout;
  std::uint32_t refin;
  std::uint32_t refout;
};

// The common CRC-32, used when no parameters are given.
inline constexpr crc_params CRC32_PARAMS_DEFAULT{0x04C11DB7u, 0xFFFFFFFFu, 0xFFFFFFFFu, 1u, 1u};
// The unreflected variant the device frames are checked with (mode 1).
inline constexpr crc_params CRC32_PARAMS_MPEG2{0x04C11DB7u, 0xFFFFFFFFu, 0u, 0u, 0u};

// Copies the parameters (the default set for null), builds the tables and
// marks the state ready. Always 0.
int crc32_init(crc_st* st, const crc_params* params);
// Clears the ready mark, then crc32_init. Always 0.
int crc32_reset(crc_st* st, const crc_params* params);
int crc32_init_params(crc_st* st, std::uint32_t poly, std::uint32_t init, std::uint32_t xorout,
                      int refin, int refout);
// Mode 1 selects CRC32_PARAMS_MPEG2, every other mode the default set.
int crc32_init_mode(crc_st* st, int mode);
// 1 when the state has been set up, else 0.
int crc32_ready(const crc_st* st);

// Piecewise use: crc32_start, any number of crc32_update, crc32_final.
// A negative length means "the NUL-terminated text at buf".
std::uint32_t crc32_start(const crc_st* st);
std::uint32_t crc32_update(const crc_st* st, std::uint32_t reg, const void* buf,
                           std::ptrdiff_t size);
std::uint32_t crc32_final(const crc_st* st, std::uint32_t reg);
std::uint32_t crc32_compute(const crc_st* st, const void* buf, std::ptrdiff_t size);

// Checksum of the buffer taken as little-endian 32-bit words, each word fed
// most significant byte first; a trailing 1..3 bytes are ignored and a null
// buffer counts as empty whatever the size. Meant for unreflected states.
std::uint32_t crc32_words(const crc_st* st, const void* buf, std::size_t size);

std::uint32_t crc32_reflect8(std::uint32_t value);
std::uint32_t crc32_reflect32(std::uint32_t value);

}  // namespace volm
