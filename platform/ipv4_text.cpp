// Dotted-decimal text of IPv4 addresses, the same on every system.
#include <cstdio>
#include <cstring>

#include "platform/sockets.h"

namespace volm::net {
namespace {

// Network byte order is the order of the octets in memory.
std::uint32_t from_octets(const unsigned (&octets)[4]) {
  const unsigned char bytes[4] = {
      static_cast<unsigned char>(octets[0]), static_cast<unsigned char>(octets[1]),
      static_cast<unsigned char>(octets[2]), static_cast<unsigned char>(octets[3])};
  std::uint32_t addr = 0;
  // Copying the octets keeps them in memory order, which is network order on any host.
  std::memcpy(&addr, bytes, sizeof addr);
  return addr;
}

}  // namespace

bool parse_ipv4(const char* text, std::uint32_t* addr) {
  if (!text || !addr) return false;
  unsigned octets[4] = {};
  const char* p = text;
  for (int octet = 0; octet < 4; ++octet) {
    if (octet > 0) {
      if (*p != '.') return false;
      ++p;
    }
    if (*p < '0' || *p > '9') return false;
    unsigned part = 0;
    int digits = 0;
    while (*p >= '0' && *p <= '9') {
      part = part * 10 + static_cast<unsigned>(*p - '0');
      // A fourth digit or a value over 255 ends the parse: "256" and "1234" fail, while "010"
      // reads as 10.
      if (++digits > 3 || part > 255) return false;
      ++p;
    }
    octets[octet] = part;
  }
  if (*p != '\0') return false;
  *addr = from_octets(octets);
  return true;
}

void format_ipv4(std::uint32_t addr, char* text, std::size_t size) {
  if (!text || size == 0) return;
  unsigned char bytes[4];
  std::memcpy(bytes, &addr, sizeof bytes);
  std::snprintf(text, size, "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
}

}  // namespace volm::net
