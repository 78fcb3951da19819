// The unit's serial port settings: one 4-byte record (range marker, baud
// index, line format, zero) and the table its baud index refers to.
#pragma once

#include <cstddef>
#include <cstdint>

namespace volm {

inline constexpr std::size_t SERIAL_SETTINGS_SIZE = 4;

struct serial_settings {
  std::uint8_t marker;       // rates the dialog offers: 0 generic, 1 text dialogue, 2 MOTA7
  std::uint8_t baud_index;   // see baud_of_index
  std::uint8_t line_format;  // bits 0-1 parity, 2-3 stop bits, 4 data bits
  std::uint8_t zero;
};

// The rate of a baud index; an index past the table reads as 115200.
unsigned long baud_of_index(unsigned index);

}  // namespace volm
