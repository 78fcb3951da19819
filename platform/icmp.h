// ICMP echo for the ping of a unit. Two kinds of socket can send an echo
// without a helper program:
//   - a datagram ICMP socket (SOCK_DGRAM, IPPROTO_ICMP), allowed to any user
//     whose group is inside net.ipv4.ping_group_range; the kernel fills in
//     the checksum, puts the socket's own port into the echo identifier and
//     hands over only the replies that carry it, without the IP header;
//   - a raw ICMP socket (SOCK_RAW, IPPROTO_ICMP), which needs root or
//     CAP_NET_RAW; it sees every ICMP packet of the host with its IP header,
//     so the identifier has to be matched as well.
// The datagram kind is tried first, since it needs no privilege.
#pragma once

#include <cstddef>
#include <cstdint>

namespace volm::net {

// Kinds of ICMP socket, also used as a bit set of the kinds one may try.
inline constexpr unsigned icmp_none = 0;
inline constexpr unsigned icmp_datagram = 1;
inline constexpr unsigned icmp_raw = 2;
inline constexpr unsigned icmp_any = icmp_datagram | icmp_raw;

inline constexpr std::size_t icmp_header_size = 8;
inline constexpr std::uint8_t icmp_echo_reply_type = 0;
inline constexpr std::uint8_t icmp_echo_request_type = 8;

struct icmp_socket {
  int fd = -1;
  unsigned kind = icmp_none;
  // The identifier put into our requests; a raw socket's replies are told
  // apart from other programs' by it.
  std::uint16_t identifier = 0;
};

// Opens an echo socket of the first kind among `allowed` that the system
// grants, datagram before raw. True with *out filled; false with *out empty
// when no allowed kind can be opened.
bool icmp_open(unsigned allowed, icmp_socket* out);
// Closes the socket (an empty one is left alone) and empties *s.
void icmp_close(icmp_socket* s);

// Sends one echo request with the given sequence number and data to the
// IPv4 address (network order). True when the system took the whole packet;
// false when it refused it (no route, a broadcast address, ...) or the data
// does not fit into one packet.
bool icmp_send_echo(const icmp_socket& s, std::uint32_t addr, std::uint16_t sequence,
                    const void* data, std::size_t size);

// Waits at most timeout_ms for the echo reply from addr with the sequence
// number (and, on a raw socket, our identifier); any other packet is passed
// over and the wait goes on. True with *data_size = the number of data bytes
// the reply carried; false when none came in time or the socket failed.
bool icmp_wait_echo_reply(const icmp_socket& s, std::uint32_t addr, std::uint16_t sequence,
                          unsigned timeout_ms, std::size_t* data_size);

// What a received packet must be to count as our reply.
struct icmp_reply_match {
  bool with_ip_header = false;  // raw sockets deliver the IP header too
  bool match_identifier = false;
  std::uint16_t identifier = 0;
  std::uint16_t sequence = 0;
};

// True when the packet (count bytes, never read past) is an echo reply that
// fits the match; then *data_size is the number of bytes after its ICMP
// header. The checksum is the kernel's to test.
bool icmp_parse_echo_reply(const std::uint8_t* packet, std::size_t count,
                           const icmp_reply_match& match, std::size_t* data_size);

// The Internet checksum (ones' complement sum of 16-bit big-endian words).
std::uint16_t icmp_checksum(const std::uint8_t* bytes, std::size_t count);

}  // namespace volm::net
