/*
 * Implements the sockets seam over POSIX sockets. A socket value is its descriptor plus one, and
 * every failing call goes through fail(), which records a translated errno in a per-thread error
 * and returns -1 (or no_socket). Readiness is tested with poll(): zero time-out for single sockets
 * and the caller's time-out in poll_sockets, each retried on EINTR. open_broadcast_listener looks
 * up the device owning a local address through list_ipv4_interfaces and ties a wildcard-bound
 * datagram socket to that device.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/interfaces.h"
#include "platform/result_codes.h"
#include "platform/sockets.h"

namespace volm::net {
namespace {

// Each thread sees only its own last error. Successful calls leave it as it was, except
// connect_ipv4, which clears it first.
thread_local int g_socket_error = 0;

// Socket values are descriptors plus one, so that descriptor 0 is a real
// socket and the value 0 still means "none".
int fd_of(socket_t s) { return static_cast<int>(s - 1); }
// Descriptor 0 becomes 1, and fd_of(no_socket) gives -1, which calls reject as not open.
socket_t socket_of(int fd) { return static_cast<socket_t>(fd) + 1; }

// errno values without a listed counterpart become 10000 + errno, so 5 gives 10005.
int translate_errno(int e) {
  switch (e) {
    case 0:
      return 0;
    case EWOULDBLOCK:
#if EAGAIN != EWOULDBLOCK
    case EAGAIN:
#endif
    // A non-blocking connect that is still under way reads as the same would-block code as a read
    // or write with nothing to move.
    case EINPROGRESS:
      return RC_WSA_WOULDBLOCK;
    case ETIMEDOUT:
      return RC_WSA_TIMEDOUT;
    case ECONNREFUSED:
      return RC_WSA_CONNREFUSED;
    case ECONNRESET:
    case EPIPE:
      return RC_WSA_CONNRESET;
    case ENETUNREACH:
      return 10051;
    case EHOSTUNREACH:
      return 10065;
    case EADDRINUSE:
      return 10048;
    case EADDRNOTAVAIL:
      return 10049;
    case EACCES:
      return 10013;
    case ENOTCONN:
      return 10057;
    case EBADF:
      return 10038;
    case EINVAL:
      return 10022;
    case EMFILE:
    case ENFILE:
      return 10024;
    case ENOBUFS:
    case ENOMEM:
      return 10055;
    default:
      return 10000 + e;
  }
}

// Reads errno, so it must be called straight after the failing system call.
int fail() {
  g_socket_error = translate_errno(errno);
  return -1;
}

sockaddr_in to_sockaddr(ipv4_endpoint ep) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(ep.port);
  sa.sin_addr.s_addr = ep.addr;
  return sa;
}

socket_t make_socket(int type) {
  int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    fail();
    return no_socket;
  }
  return socket_of(fd);
}

// A zero time-out makes this a test, not a wait. It returns poll's count (0 or 1) with the events,
// or -1 with the error set.
int poll_one(socket_t s, short events, short* revents) {
  pollfd p{fd_of(s), events, 0};
  int n;
  do {
    n = ::poll(&p, 1, 0);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return fail();
  if (p.revents & POLLNVAL) {
    // A descriptor that is not open gets the same number as EBADF in translate_errno.
    g_socket_error = 10038;
    return -1;
  }
  *revents = p.revents;
  return n;
}

int setsockopt_int(socket_t s, int level, int name, int value) {
  if (::setsockopt(fd_of(s), level, name, &value, sizeof value) != 0) return fail();
  return 0;
}

// The device that owns the address, into out; an alias label ("eth0:1")
// names its device before the colon.
bool device_of_address(std::uint32_t addr, char (&out)[iface_name_size]) {
  // At most 64 interfaces are asked for and searched.
  ipv4_interface ifaces[64];
  const int n = list_ipv4_interfaces(ifaces, 64);
  for (int i = 0; i < n; ++i) {
    if (ifaces[i].addr != addr) continue;
    // snprintf truncates to the array's size and always terminates it.
    std::snprintf(out, sizeof out, "%s", ifaces[i].name);
    // For example "eth0:1" becomes "eth0".
    if (char* colon = std::strchr(out, ':')) *colon = '\0';
    return true;
  }
  return false;
}

int bind_to_device(socket_t s, const char* device) {
  // The option length counts the terminating zero byte.
  if (::setsockopt(fd_of(s), SOL_SOCKET, SO_BINDTODEVICE, device,
                   static_cast<socklen_t>(std::strlen(device) + 1)) != 0)
    return fail();
  return 0;
}

}  // namespace

// Nothing needs starting on POSIX, so the layer is always usable.
bool startup() { return true; }
void cleanup() {}

socket_t udp_socket() { return make_socket(SOCK_DGRAM); }
socket_t tcp_socket() { return make_socket(SOCK_STREAM); }

int close_socket(socket_t s) {
  // no_socket fails without changing the recorded error.
  if (s == no_socket) return -1;
  return ::close(fd_of(s)) == 0 ? 0 : fail();
}

int bind_ipv4(socket_t s, ipv4_endpoint local) {
  sockaddr_in sa = to_sockaddr(local);
  if (::bind(fd_of(s), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) return fail();
  return 0;
}

int set_broadcast(socket_t s, bool on) { return setsockopt_int(s, SOL_SOCKET, SO_BROADCAST, on); }
int set_reuse_address(socket_t s, bool on) {
  return setsockopt_int(s, SOL_SOCKET, SO_REUSEADDR, on);
}
int set_receive_buffer(socket_t s, int bytes) {
  // SO_RCVBUFFORCE goes past the system's cap when we are allowed to; the
  // plain option is the fallback (the kernel then caps the size itself).
  if (::setsockopt(fd_of(s), SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) == 0) return 0;
  return setsockopt_int(s, SOL_SOCKET, SO_RCVBUF, bytes);
}

int set_nonblocking(socket_t s, bool on) {
  int flags = ::fcntl(fd_of(s), F_GETFL, 0);
  if (flags < 0) return fail();
  // Read, modify and write back, so the descriptor's other status flags are kept.
  flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  return ::fcntl(fd_of(s), F_SETFL, flags) == 0 ? 0 : fail();
}

int connect_ipv4(socket_t s, ipv4_endpoint remote) {
  sockaddr_in sa = to_sockaddr(remote);
  // Cleared first, so a connect that succeeds leaves no stale error behind.
  g_socket_error = 0;
  if (::connect(fd_of(s), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) return fail();
  return 0;
}

int listen_on(socket_t s, int backlog) { return ::listen(fd_of(s), backlog) == 0 ? 0 : fail(); }

socket_t accept_connection(socket_t s, ipv4_endpoint* peer) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  // The accepted socket is also close-on-exec; peer may be null.
  int fd = ::accept4(fd_of(s), reinterpret_cast<sockaddr*>(&sa), &len, SOCK_CLOEXEC);
  if (fd < 0) {
    fail();
    return no_socket;
  }
  if (peer) {
    peer->addr = sa.sin_addr.s_addr;
    peer->port = ntohs(sa.sin_port);
  }
  return socket_of(fd);
}

int local_endpoint(socket_t s, ipv4_endpoint* local) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (::getsockname(fd_of(s), reinterpret_cast<sockaddr*>(&sa), &len) != 0) return fail();
  if (local) {
    local->addr = sa.sin_addr.s_addr;
    local->port = ntohs(sa.sin_port);
  }
  return 0;
}

long send_to(socket_t s, const void* data, std::size_t size, ipv4_endpoint remote) {
  sockaddr_in sa = to_sockaddr(remote);
  // MSG_NOSIGNAL turns a send to a closed stream into an EPIPE failure (reset code) instead of a
  // SIGPIPE.
  ssize_t n =
      ::sendto(fd_of(s), data, size, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  return n < 0 ? fail() : static_cast<long>(n);
}

long receive_from(socket_t s, void* buffer, std::size_t size, ipv4_endpoint* source) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  // MSG_DONTWAIT keeps even a blocking socket from waiting; with nothing queued the call fails
  // with the would-block code.
  ssize_t n =
      ::recvfrom(fd_of(s), buffer, size, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&sa), &len);
  if (n < 0) return fail();
  if (source) {
    source->addr = sa.sin_addr.s_addr;
    source->port = ntohs(sa.sin_port);
  }
  return static_cast<long>(n);
}

long send_bytes(socket_t s, const void* data, std::size_t size) {
  ssize_t n = ::send(fd_of(s), data, size, MSG_NOSIGNAL);
  return n < 0 ? fail() : static_cast<long>(n);
}

long receive_bytes(socket_t s, void* buffer, std::size_t size) {
  // No flags: this waits unless the socket was made non-blocking.
  ssize_t n = ::recv(fd_of(s), buffer, size, 0);
  return n < 0 ? fail() : static_cast<long>(n);
}

int poll_readable(socket_t s) {
  short revents = 0;
  int n = poll_one(s, POLLIN, &revents);
  if (n < 0) return -1;
  // Hang-up and error count as readable, so the next receive reports the close or the error.
  return (revents & (POLLIN | POLLHUP | POLLERR)) ? 1 : 0;
}

int poll_connected(socket_t s) {
  short revents = 0;
  int n = poll_one(s, POLLOUT, &revents);
  if (n < 0) return -1;
  if (!(revents & (POLLOUT | POLLERR | POLLHUP))) return 0;
  // Writable also means "the connect failed". Only a socket with a peer is
  // connected; SO_ERROR is read (and so cleared) to keep the record clean.
  int err = 0;
  socklen_t len = sizeof err;
  ::getsockopt(fd_of(s), SOL_SOCKET, SO_ERROR, &err, &len);
  sockaddr_in peer{};
  socklen_t plen = sizeof peer;
  // Ready only when SO_ERROR is 0 and a peer exists; a still-pending connect has no peer.
  if (err == 0 && ::getpeername(fd_of(s), reinterpret_cast<sockaddr*>(&peer), &plen) == 0) return 1;
  return 0;
}

int poll_sockets(poll_entry* entries, std::size_t count, unsigned timeout_ms) {
  std::vector<pollfd> fds(count);
  for (std::size_t i = 0; i < count; ++i) {
    entries[i].ready = false;
    // A negative descriptor is skipped by poll().
    fds[i].fd = entries[i].s == no_socket ? -1 : fd_of(entries[i].s);
    fds[i].events = entries[i].want_connect ? POLLOUT : POLLIN;
  }
  int n;
  do {
    // Each retry after EINTR waits the full timeout_ms again.
    n = ::poll(fds.data(), fds.size(), static_cast<int>(timeout_ms));
  } while (n < 0 && errno == EINTR);
  if (n < 0) return fail();
  int ready = 0;
  for (std::size_t i = 0; i < count; ++i) {
    // Error, hang-up and invalid-descriptor events also mark an entry ready; a skipped entry gets
    // no events, so no_socket is never ready.
    if (fds[i].revents & (fds[i].events | POLLERR | POLLHUP | POLLNVAL)) {
      entries[i].ready = true;
      ++ready;
    }
  }
  return ready;
}

// A socket bound to a unicast address never receives broadcasts here, so
// the broadcasts of one interface need a wildcard socket tied to it.
socket_t open_broadcast_listener(std::uint32_t local_addr, std::uint16_t port) {
  char device[iface_name_size] = {};
  // An address no interface owns gives the not-available error and no socket.
  if (!device_of_address(local_addr, device)) {
    g_socket_error = 10049;  // address not available
    return no_socket;
  }
  const socket_t s = udp_socket();
  if (s == no_socket) return no_socket;
  // Address reuse and the device are both set before bind, so the wildcard bind can share the port
  // with the unicast socket.
  if (setsockopt_int(s, SOL_SOCKET, SO_REUSEADDR, 1) != 0 || bind_to_device(s, device) != 0 ||
      bind_ipv4(s, {INADDR_ANY, port}) != 0) {
    // The caller sees the error of the step that failed.
    const int error = g_socket_error;
    ::close(fd_of(s));
    g_socket_error = error;
    return no_socket;
  }
  return s;
}

int socket_error() { return g_socket_error; }
void set_socket_error(int code) { g_socket_error = code; }

}  // namespace volm::net
