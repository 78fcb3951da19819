/*
 * Formats values for log lines with fixed spellings; quoted_text passes a string's bytes to
 * quoted_bytes.
 */
#include "sim/log_text.h"

#include <cstdio>

namespace volm::sim {

std::string hex16(std::uint16_t value) {
  char text[8];
  // Eight bytes hold "0x", four digits and the terminator.
  std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(value));
  return text;
}

std::string mac_text(const std::uint8_t mac[6]) {
  // Thirteen bytes hold twelve digits and the terminator.
  char text[13];
  std::snprintf(text, sizeof text, "%02X%02X%02X%02X%02X%02X", mac[0], mac[1], mac[2], mac[3],
                mac[4], mac[5]);
  return text;
}

std::string quoted_bytes(const std::uint8_t* data, std::size_t size, std::size_t max_bytes) {
  std::string out = "\"";
  // 100 bytes with the default 96 shows 96 of them and then "...".
  const std::size_t shown = size < max_bytes ? size : max_bytes;
  for (std::size_t i = 0; i < shown; ++i) {
    const std::uint8_t c = data[i];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[5];
      // Five bytes hold "\x", two digits and the terminator.
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(c));
      out += hex;
    }
  }
  if (shown < size) out += "...";
  return out + "\"";
}

std::string quoted_text(const std::string& text, std::size_t max_bytes) {
  return quoted_bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), max_bytes);
}

}  // namespace volm::sim
