// Echo packets as they travel, the same on every system: the reply parser
// and the Internet checksum.
#include "platform/icmp.h"

namespace volm::net {
namespace {

constexpr std::size_t MIN_IP_HEADER = 20;
constexpr std::uint8_t IP_PROTOCOL_ICMP = 1;

std::uint16_t get_be16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

// Where the ICMP message of a received packet begins and ends: after the IP
// header on a raw socket, up to the IP total length when that is sound.
bool icmp_bounds(const std::uint8_t* packet, std::size_t count, bool with_ip_header,
                 std::size_t* begin, std::size_t* end) {
  *begin = 0;
  *end = count;
  if (!with_ip_header) return true;
  if (count < MIN_IP_HEADER || packet[0] >> 4 != 4) return false;
  const std::size_t header = static_cast<std::size_t>(packet[0] & 0x0F) * 4;
  if (header < MIN_IP_HEADER || header > count || packet[9] != IP_PROTOCOL_ICMP) return false;
  const std::size_t total = get_be16(packet + 2);
  if (total >= header && total < count) *end = total;
  *begin = header;
  return true;
}

}  // namespace

bool icmp_parse_echo_reply(const std::uint8_t* packet, std::size_t count,
                           const icmp_reply_match& match, std::size_t* data_size) {
  if (!packet || !data_size) return false;
  std::size_t begin = 0;
  std::size_t end = 0;
  if (!icmp_bounds(packet, count, match.with_ip_header, &begin, &end)) return false;
  if (end - begin < icmp_header_size) return false;
  const std::uint8_t* icmp = packet + begin;
  if (icmp[0] != icmp_echo_reply_type || icmp[1] != 0) return false;
  if (get_be16(icmp + 6) != match.sequence) return false;
  if (match.match_identifier && get_be16(icmp + 4) != match.identifier) return false;
  *data_size = end - begin - icmp_header_size;
  return true;
}

std::uint16_t icmp_checksum(const std::uint8_t* bytes, std::size_t count) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 1 < count; i += 2) sum += get_be16(bytes + i);
  if (count % 2) sum += static_cast<std::uint32_t>(bytes[count - 1]) << 8;
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<std::uint16_t>(~sum);
}

}  // namespace volm::net
