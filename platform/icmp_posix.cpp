/*
 * ICMP echo over Linux sockets. icmp_open tries a datagram socket first, then a raw one with a
 * kernel type filter. icmp_send_echo builds the eight-byte header with identifier, sequence and
 * checksum. icmp_wait_echo_reply polls until a deadline, reads without blocking, drops packets
 * from other sources and hands the rest to icmp_parse_echo_reply, whose match depends on the
 * socket kind. A socket is opened, used for any number of send and wait pairs, then closed with
 * icmp_close.
 */
#include <linux/icmp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/icmp.h"

namespace volm::net {
namespace {

// icmp_send_echo refuses more data than this, since it builds the whole packet on the stack.
constexpr std::size_t MAX_ECHO_DATA = 1024;
// Room for an IP header, the ICMP header and the largest echo data; recvfrom cuts off anything
// longer.
constexpr std::size_t RECEIVE_CAPACITY = 2048;

void put_be16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 8);
  p[1] = static_cast<std::uint8_t>(v);
}

sockaddr_in socket_address(std::uint32_t addr) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = addr;
  return sa;
}

// A raw socket would wake up for every ICMP packet of the host; only echo
// replies are of interest.
void pass_only_echo_replies(int fd) {
  icmp_filter filter{};
  // A set bit drops that ICMP type, so every type except echo reply is blocked; if the option
  // fails, the parser still rejects the other types.
  filter.data = ~(1u << ICMP_ECHOREPLY);
  (void)setsockopt(fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
}

int open_kind(unsigned kind) {
  const int type = kind == icmp_datagram ? SOCK_DGRAM : SOCK_RAW;
  return ::socket(AF_INET, type | SOCK_CLOEXEC, IPPROTO_ICMP);
}

unsigned remaining_ms(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<unsigned>(left.count()) : 0u;
}

// 1 readable, 0 nothing before the time-out, -1 the socket failed.
int wait_readable(int fd, unsigned timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  const int n = ::poll(&p, 1, static_cast<int>(timeout_ms));
  // An interrupted poll counts as no data; the caller checks the deadline and waits again.
  if (n < 0) return errno == EINTR ? 0 : -1;
  return n > 0 ? 1 : 0;
}

}  // namespace

bool icmp_open(unsigned allowed, icmp_socket* out) {
  if (!out) return false;
  *out = icmp_socket{};
  for (unsigned kind : {icmp_datagram, icmp_raw}) {
    if (!(allowed & kind)) continue;
    const int fd = open_kind(kind);
    // A refused kind (no privilege, or a group outside the ping range) falls through to the next
    // allowed kind.
    if (fd < 0) continue;
    if (kind == icmp_raw) pass_only_echo_replies(fd);
    out->fd = fd;
    out->kind = kind;
    // The kernel replaces the identifier of a datagram socket; a raw
    // socket's is ours to choose and tells our replies from other programs'.
    out->identifier = static_cast<std::uint16_t>(::getpid());
    return true;
  }
  return false;
}

void icmp_close(icmp_socket* s) {
  if (!s) return;
  if (s->fd >= 0) ::close(s->fd);
  *s = icmp_socket{};
}

bool icmp_send_echo(const icmp_socket& s, std::uint32_t addr, std::uint16_t sequence,
                    const void* data, std::size_t size) {
  if (s.fd < 0 || size > MAX_ECHO_DATA || (size && !data)) return false;
  // Zeroed so the code byte and the checksum field are 0 while the checksum is summed.
  std::uint8_t packet[icmp_header_size + MAX_ECHO_DATA] = {};
  packet[0] = icmp_echo_request_type;
  put_be16(packet + 4, s.identifier);
  put_be16(packet + 6, sequence);
  if (size) std::memcpy(packet + icmp_header_size, data, size);
  const std::size_t length = icmp_header_size + size;
  put_be16(packet + 2, icmp_checksum(packet, length));
  const sockaddr_in to = socket_address(addr);
  const ssize_t sent = ::sendto(s.fd, packet, length, MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&to), sizeof to);
  // A partial send counts as a failure.
  return sent == static_cast<ssize_t>(length);
}

bool icmp_wait_echo_reply(const icmp_socket& s, std::uint32_t addr, std::uint16_t sequence,
                          unsigned timeout_ms, std::size_t* data_size) {
  if (s.fd < 0 || !data_size) return false;
  // A datagram socket gets neither the IP header skip nor the identifier check, because the kernel
  // strips the header and filters by identifier itself.
  const icmp_reply_match match{s.kind == icmp_raw, s.kind == icmp_raw, s.identifier, sequence};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  std::uint8_t packet[RECEIVE_CAPACITY];
  for (;;) {
    const int readable = wait_readable(s.fd, remaining_ms(deadline));
    if (readable < 0) return false;
    if (readable == 0) {
      // Poll returned early with time left, for example after an interrupt, so wait again for the
      // rest.
      if (remaining_ms(deadline) == 0) return false;
      continue;
    }
    sockaddr_in from{};
    socklen_t from_size = sizeof from;
    // Non-blocking, so a packet that is gone before the read yields EAGAIN and another poll rather
    // than a stall.
    const ssize_t n = ::recvfrom(s.fd, packet, sizeof packet, MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&from), &from_size);
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
      return false;  // an error the network reported, such as host unreachable
    }
    if (from.sin_addr.s_addr != addr) continue;
    if (icmp_parse_echo_reply(packet, static_cast<std::size_t>(n), match, data_size)) return true;
  }
}

}  // namespace volm::net
