/*
 * Wraps the Linux socket calls the simulator server uses. One shared UDP socket reports each
 * datagram's destination address and arriving interface through IP_PKTINFO and can send with any
 * local source address; short-lived sockets send once from a unit's own address and port. It also
 * provides non-blocking TCP listeners and accepts, and a wake-up pipe. Descriptors come back in
 * unique_fd, which closes them when it goes out of scope, so every early return in the open
 * functions closes what was already opened. Failures come back as an invalid descriptor, or as -1
 * with the errno text in *error.
 */
#include "sim/sim_net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sim/sim_units.h"

namespace volm::sim {
namespace {

// The address is taken as it stands, already in network order, while the port is converted from
// host order, so ipv4_endpoint addresses are passed unchanged.
sockaddr_in to_sockaddr(std::uint32_t address, std::uint16_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = address;
  sa.sin_port = htons(port);
  return sa;
}

// Reads errno, so it must be called straight after the failing call, before anything else can
// change errno.
std::string reason(const std::string& what) { return what + ": " + std::strerror(errno); }

int set_int_option(int fd, int level, int name, int value) {
  return ::setsockopt(fd, level, name, &value, sizeof value);
}

}  // namespace

// Closes the descriptor held before taking the new one; with no argument it just closes and leaves
// -1.
void unique_fd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

std::string endpoint_text(net::ipv4_endpoint ep) {
  return ipv4_text(ep.addr) + ":" + std::to_string(ep.port);
}

unique_fd open_discovery_socket(std::uint16_t port, std::string* error) {
  unique_fd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) {
    *error = reason("cannot open the UDP socket");
    return {};
  }
  // Many units answering one broadcast at once must not find the send
  // buffer full; a refused size only leaves the default.
  set_int_option(fd.get(), SOL_SOCKET, SO_SNDBUF, 1 << 20);
  // Allows sending to broadcast addresses from this socket, which answers in broadcast mode go
  // through.
  set_int_option(fd.get(), SOL_SOCKET, SO_BROADCAST, 1);
  // Unlike the buffer size this is required: without it no destination address or interface comes
  // with a datagram, and unicasts to a unit could not be told from broadcasts.
  if (set_int_option(fd.get(), IPPROTO_IP, IP_PKTINFO, 1) != 0) {
    *error = reason("cannot switch on IP_PKTINFO");
    return {};
  }
  // Bound to every local address, so broadcasts and unicasts to any unit address all arrive on
  // this one socket.
  const sockaddr_in sa = to_sockaddr(INADDR_ANY, port);
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
    *error = reason("cannot bind UDP port " + std::to_string(port));
    return {};
  }
  return fd;
}

std::uint16_t bound_port(int fd) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  // A failing getsockname also gives 0, the same as an unknown port.
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return 0;
  return ntohs(sa.sin_port);
}

long receive_datagram(int fd, std::uint8_t* buffer, std::size_t capacity,
                      net::ipv4_endpoint* source, std::uint32_t* destination,
                      int* interface_index) {
  sockaddr_in from{};
  iovec io{buffer, capacity};
  // Room for exactly one in_pktinfo control message, aligned as cmsghdr requires.
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
  msghdr msg{};
  msg.msg_name = &from;
  msg.msg_namelen = sizeof from;
  msg.msg_iov = &io;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  // MSG_DONTWAIT makes an empty queue fail at once, which serve_datagrams takes as the end of its
  // loop.
  const ssize_t n = ::recvmsg(fd, &msg, MSG_DONTWAIT);
  if (n < 0) return -1;
  *source = {from.sin_addr.s_addr, ntohs(from.sin_port)};
  *destination = 0;
  // Destination stays 0 when no IP_PKTINFO message came with the datagram.
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_PKTINFO) continue;
    in_pktinfo info{};
    // Copied out rather than read through a cast, since the control data need not be aligned for
    // in_pktinfo.
    std::memcpy(&info, CMSG_DATA(c), sizeof info);
    *destination = info.ipi_addr.s_addr;
    if (interface_index) *interface_index = info.ipi_ifindex;
  }
  return static_cast<long>(n);
}

int send_datagram_from(int fd, std::uint32_t from, net::ipv4_endpoint to, const std::uint8_t* data,
                       std::size_t size, std::string* error, int interface_index) {
  sockaddr_in dest = to_sockaddr(to.addr, to.port);
  iovec io{const_cast<std::uint8_t*>(data), size};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
  msghdr msg{};
  msg.msg_name = &dest;
  msg.msg_namelen = sizeof dest;
  msg.msg_iov = &io;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  cmsghdr* c = CMSG_FIRSTHDR(&msg);
  c->cmsg_level = IPPROTO_IP;
  c->cmsg_type = IP_PKTINFO;
  c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
  // Interface 0 and a source address: the kernel routes as usual and puts
  // the unit's address into the header. A broadcast needs its interface:
  // unit addresses live on lo, where the kernel would send it otherwise.
  in_pktinfo info{};
  // ipi_spec_dst, not ipi_addr, is the field the kernel takes as the source address on send.
  info.ipi_spec_dst.s_addr = from;
  info.ipi_ifindex = interface_index;
  std::memcpy(CMSG_DATA(c), &info, sizeof info);
  ssize_t n;
  // Retried only when a signal interrupts the send; any other error, a full buffer included, is
  // reported at once.
  do {
    n = ::sendmsg(fd, &msg, 0);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    *error = std::strerror(errno);
    return -1;
  }
  return 0;
}

int send_datagram_from_port(std::uint32_t from, std::uint16_t port, net::ipv4_endpoint to,
                            const std::uint8_t* data, std::size_t size, std::string* error,
                            int interface_index) {
  // A fresh socket for each send, closed by unique_fd on return, so the unit's address and port
  // are held only for the length of one datagram.
  unique_fd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) {
    *error = std::strerror(errno);
    return -1;
  }
  set_int_option(fd.get(), SOL_SOCKET, SO_REUSEADDR, 1);
  set_int_option(fd.get(), SOL_SOCKET, SO_BROADCAST, 1);
  const sockaddr_in sa = to_sockaddr(from, port);
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
    *error = std::strerror(errno);
    return -1;
  }
  // The pktinfo source repeats the bound address, so the datagram leaves from from:port.
  return send_datagram_from(fd.get(), from, to, data, size, error, interface_index);
}

unique_fd open_listener(std::uint32_t address, std::uint16_t port, std::string* error) {
  const std::string where = ipv4_text(address) + ":" + std::to_string(port);
  unique_fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd.valid()) {
    *error = reason("cannot open a TCP socket for " + where);
    return {};
  }
  // A restarted simulator must not wait for the old connections' TIME_WAIT.
  set_int_option(fd.get(), SOL_SOCKET, SO_REUSEADDR, 1);
  const sockaddr_in sa = to_sockaddr(address, port);
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
    *error = reason("cannot listen on " + where);
    return {};
  }
  // Up to 64 connections may wait here; the server takes only a limited number per wake-up.
  if (::listen(fd.get(), 64) != 0) {
    *error = reason("cannot listen on " + where);
    return {};
  }
  return fd;
}

unique_fd accept_pending(int listener, net::ipv4_endpoint* peer) {
  sockaddr_in from{};
  socklen_t len = sizeof from;
  // SOCK_NONBLOCK is asked for here because Linux does not pass the listener's O_NONBLOCK on to
  // accepted sockets; *peer is written only on success.
  unique_fd fd(
      ::accept4(listener, reinterpret_cast<sockaddr*>(&from), &len, SOCK_CLOEXEC | SOCK_NONBLOCK));
  if (fd.valid()) *peer = {from.sin_addr.s_addr, ntohs(from.sin_port)};
  return fd;
}

bool open_wake_pipe(unique_fd* read_end, unique_fd* write_end) {
  int fds[2];
  // Both ends are non-blocking, so a write to a full pipe fails instead of blocking its caller.
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  read_end->reset(fds[0]);
  write_end->reset(fds[1]);
  return true;
}

}  // namespace volm::sim
