/*
 * Computes 32-bit CRCs with a configurable polynomial, initial value, final XOR and input and
 * output bit order. crc32_init fills the four 256-entry tables of a crc_st, in right-shifting
 * (reflected) or left-shifting (normal) form chosen by refin, and marks it ready. A checksum runs
 * crc32_start, then crc32_update once or more on the running register, then crc32_final;
 * crc32_compute does all three for one buffer. The update loops take four bytes per step through
 * all four tables and finish leftover bytes with table 0. crc32_words takes the same tables but
 * feeds each 32-bit word most significant byte first.
 */
#include "comm/crc32.h"

#include <cstring>

#include "platform/check.h"

namespace volm {
namespace {

using table_t = std::array<std::uint32_t, 256>;

// Buffers come from the wire at any alignment, so words are assembled byte
// by byte; compilers turn this into a single load.
std::uint32_t load_le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint32_t byte_swap32(std::uint32_t v) {
  // Reverses byte order, e.g. 0x11223344 becomes 0x44332211.
  return (v >> 24) | ((v >> 8) & 0x0000FF00u) | ((v << 8) & 0x00FF0000u) | (v << 24);
}

std::uint8_t byte_at(std::uint32_t v, int index) {
  return static_cast<std::uint8_t>(v >> (8 * index));
}

// Four table lookups replace 32 single-bit steps: byte 0 of x is the one
// that has the longest way to go, so it uses the deepest table.
std::uint32_t four_byte_step(const crc_st* st, std::uint32_t x) {
  return st->table[3][byte_at(x, 0)] ^ st->table[2][byte_at(x, 1)] ^ st->table[1][byte_at(x, 2)] ^
         st->table[0][byte_at(x, 3)];
}

void build_normal_tables(crc_st* st) {
  table_t& t0 = st->table[0];
  for (std::uint32_t i = 0; i < 256; ++i) {
    // The byte enters at the top of the register; each set bit shifted out at the top is cancelled
    // by XORing in the polynomial.
    std::uint32_t reg = i << 24;
    for (int bit = 0; bit < 8; ++bit) {
      reg = (reg & 0x80000000u) ? (reg << 1) ^ st->poly : reg << 1;
    }
    t0[i] = reg;
  }
  for (std::size_t k = 1; k < 4; ++k) {
    for (std::size_t i = 0; i < 256; ++i) {
      const std::uint32_t prev = st->table[k - 1][i];
      // table[k][i] is the remainder of byte i followed by k zero bytes, so XORing one lookup per
      // table handles a four-byte block in one step.
      st->table[k][i] = (prev << 8) ^ t0[prev >> 24];
    }
  }
}

void build_reflected_tables(crc_st* st) {
  // Right-shifting form needs the bit-reversed polynomial, e.g. 0x04C11DB7 becomes 0xEDB88320.
  const std::uint32_t poly = crc32_reflect32(st->poly);
  table_t& t0 = st->table[0];
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t reg = i;
    for (int bit = 0; bit < 8; ++bit) {
      reg = (reg & 1u) ? (reg >> 1) ^ poly : reg >> 1;
    }
    t0[i] = reg;
  }
  for (std::size_t k = 1; k < 4; ++k) {
    for (std::size_t i = 0; i < 256; ++i) {
      const std::uint32_t prev = st->table[k - 1][i];
      st->table[k][i] = (prev >> 8) ^ t0[prev & 0xFFu];
    }
  }
}

std::uint32_t update_reflected(const crc_st* st, std::uint32_t reg, const unsigned char* p,
                               std::size_t n) {
  // Here the register's low byte meets the first data byte, so XORing in a little-endian word
  // lines up all four bytes; the 0 to 3 trailing bytes go one at a time.
  for (; n >= 4; n -= 4, p += 4) reg = four_byte_step(st, reg ^ load_le32(p));
  for (; n > 0; --n, ++p) reg = (reg >> 8) ^ st->table[0][(reg ^ *p) & 0xFFu];
  return reg;
}

std::uint32_t update_normal(const crc_st* st, std::uint32_t reg, const unsigned char* p,
                            std::size_t n) {
  // Swapping the register lines its top byte up with the first data byte.
  for (; n >= 4; n -= 4, p += 4) reg = four_byte_step(st, load_le32(p) ^ byte_swap32(reg));
  for (; n > 0; --n, ++p) reg = (reg << 8) ^ st->table[0][((reg >> 24) ^ *p) & 0xFFu];
  return reg;
}

}  // namespace

int crc32_init(crc_st* st, const crc_params* params) {
  VOLM_CHECK_NAMED(st, "crc_st");
  // A null params pointer selects the default parameter set.
  const crc_params& p = params ? *params : CRC32_PARAMS_DEFAULT;
  st->poly = p.poly;
  st->init = p.init;
  st->xorout = p.xorout;
  // Flags are stored as 0 or 1 whatever non-zero value was passed.
  st->refin = p.refin != 0 ? 1 : 0;
  st->refout = p.refout != 0 ? 1 : 0;
  if (st->refin) {
    build_reflected_tables(st);
  } else {
    build_normal_tables(st);
  }
  st->ready = 1;
  return 0;
}

int crc32_reset(crc_st* st, const crc_params* params) {
  VOLM_CHECK_NAMED(st, "crc_st");
  st->ready = 0;
  return crc32_init(st, params);
}

int crc32_init_params(crc_st* st, std::uint32_t poly, std::uint32_t init, std::uint32_t xorout,
                      int refin, int refout) {
  const crc_params params{poly, init, xorout, refin != 0 ? 1u : 0u, refout != 0 ? 1u : 0u};
  return crc32_init(st, &params);
}

int crc32_init_mode(crc_st* st, int mode) {
  // Mode 1 selects the MPEG-2 set; any other value gives the default set.
  return crc32_init(st, mode == 1 ? &CRC32_PARAMS_MPEG2 : &CRC32_PARAMS_DEFAULT);
}

int crc32_ready(const crc_st* st) {
  VOLM_CHECK_NAMED(st, "crc_st");
  return st->ready != 0 ? 1 : 0;
}

std::uint32_t crc32_start(const crc_st* st) {
  VOLM_CHECK_NAMED(st, "crc_st");
  return st->init;
}

std::uint32_t crc32_update(const crc_st* st, std::uint32_t reg, const void* buf,
                           std::ptrdiff_t size) {
  VOLM_CHECK_NAMED(st, "crc_st");
  VOLM_CHECK_NAMED(size == 0 || buf, "size == 0 || buf");
  if (size == 0) return reg;
  const auto* p = static_cast<const unsigned char*>(buf);
  // A negative size means NUL-terminated text whose length strlen measures; a size of 0 returns
  // reg unchanged, even with a null buffer.
  const std::size_t n =
      size < 0 ? std::strlen(static_cast<const char*>(buf)) : static_cast<std::size_t>(size);
  return st->refin ? update_reflected(st, reg, p, n) : update_normal(st, reg, p, n);
}

std::uint32_t crc32_final(const crc_st* st, std::uint32_t reg) {
  VOLM_CHECK_NAMED(st, "crc_st");
  // The register is kept in the input's bit order; only a mismatch between
  // the input and output conventions needs a turn.
  if ((st->refin != 0) != (st->refout != 0)) reg = crc32_reflect32(reg);
  return reg ^ st->xorout;
}

std::uint32_t crc32_compute(const crc_st* st, const void* buf, std::ptrdiff_t size) {
  return crc32_final(st, crc32_update(st, crc32_start(st), buf, size));
}

std::uint32_t crc32_words(const crc_st* st, const void* buf, std::size_t size) {
  VOLM_CHECK_NAMED(st, "crc_st");
  std::uint32_t reg = st->init;
  // With a null buffer the result is the finished initial value; bytes past the last whole word
  // are not fed.
  if (buf) {
    const auto* p = static_cast<const unsigned char*>(buf);
    // A word fed MSB first is the normal-form four-byte step with the word's
    // bytes already in feeding order, hence the swapped table order here.
    for (std::size_t n = size / 4; n > 0; --n, p += 4) {
      const std::uint32_t x = reg ^ load_le32(p);
      reg = st->table[3][byte_at(x, 3)] ^ st->table[2][byte_at(x, 2)] ^
            st->table[1][byte_at(x, 1)] ^ st->table[0][byte_at(x, 0)];
    }
  }
  return crc32_final(st, reg);
}

std::uint32_t crc32_reflect8(std::uint32_t value) {
  std::uint32_t out = 0;
  // Reverses only the low 8 bits, e.g. 0x01 becomes 0x80; higher bits are dropped.
  for (int bit = 0; bit < 8; ++bit, value >>= 1) out = (out << 1) | (value & 1u);
  return out;
}

std::uint32_t crc32_reflect32(std::uint32_t value) {
  // Swaps neighbouring bits, then bit pairs, then nibbles; the byte swap finishes the full 32-bit
  // reversal.
  value = ((value >> 1) & 0x55555555u) | ((value & 0x55555555u) << 1);
  value = ((value >> 2) & 0x33333333u) | ((value & 0x33333333u) << 2);
  value = ((value >> 4) & 0x0F0F0F0Fu) | ((value & 0x0F0F0F0Fu) << 4);
  return byte_swap32(value);
}

}  // namespace volm
