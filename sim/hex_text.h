// Bytes as hexadecimal text and back, the way the configuration blocks
// travel in HTTP bodies: two digits per byte, no separators.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace volm::sim {

// Two upper-case digits per byte.
std::string hex_text(const std::uint8_t* data, std::size_t size);

// The bytes of an even number of hexadecimal digits (either case). False,
// with *out untouched, for an odd count or anything that is not a digit.
bool bytes_of_hex(const char* text, std::size_t size, std::vector<std::uint8_t>* out);

// A 16-bit word as its two bytes low byte first, "%02X%02X": 0xE813 gives
// "13E8". Block numbers and status words are answered this way.
std::string word_text(std::uint16_t word);

}  // namespace volm::sim
