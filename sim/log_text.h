// Small formatters for the simulator's log lines, shared by the server and
// the protocol modules so that every line spells numbers the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace volm::sim {

// "0x0900".
std::string hex16(std::uint16_t value);

// Twelve upper-case hexadecimal digits, "001A2B3C4D5E".
std::string mac_text(const std::uint8_t mac[6]);

// Bytes as a double-quoted text for a log line: printable ASCII as it is,
// '"' and '\' escaped, anything else as \n, \r or \xNN. At most max_bytes
// of the input are shown; a longer input ends in "...".
std::string quoted_bytes(const std::uint8_t* data, std::size_t size, std::size_t max_bytes = 96);
std::string quoted_text(const std::string& text, std::size_t max_bytes = 96);

}  // namespace volm::sim
