// The sockets seam on Winsock. Error numbers are Winsock's own, which is the
// vocabulary of the seam on every system, so they pass through unchanged.
//
// Where Winsock behaves unlike the POSIX sockets, this file evens it out:
//   - a datagram socket reports WSAECONNRESET on the next receive after one
//     of its datagrams met an ICMP "port unreachable"; a search that sent to
//     a silent address would stop listening. SIO_UDP_CONNRESET turns that
//     off, as POSIX datagram sockets never report it unconnected;
//   - a datagram larger than the buffer fails with WSAEMSGSIZE after filling
//     the buffer; POSIX hands over the cut datagram, and so does this;
//   - there is no MSG_DONTWAIT: receive_from tests readiness first;
//   - a refused connect is reported through select's error set, and only
//     after Windows has retried the SYN (about two seconds), so a caller that
//     waits on poll_connected sees "not yet" until then or its own time-out.
// The search's connection tests wait on a few hundred sockets at once;
// Winsock's sets hold 64 unless told otherwise.
#define FD_SETSIZE 1024
#include <winsock2.h>
#include <ws2tcpip.h>
#include <mswsock.h>

#include <climits>

#include "platform/result_codes.h"
#include "platform/sockets.h"

namespace volm::net {
namespace {

thread_local int g_socket_error = 0;

// The version the units' home platform asks for; it covers everything here.
constexpr WORD WINSOCK_VERSION_USED = MAKEWORD(1, 1);

#ifndef SIO_UDP_CONNRESET
constexpr DWORD SIO_UDP_CONNRESET = _WSAIOW(IOC_VENDOR, 12);
#endif

// Socket values are handles plus one, so that the value 0 still means
// "none" whatever number Winsock hands out.
SOCKET handle_of(socket_t s) { return static_cast<SOCKET>(s - 1); }
socket_t socket_of(SOCKET h) { return static_cast<socket_t>(h + 1); }

int fail() {
  g_socket_error = WSAGetLastError();
  return -1;
}

int clamp_size(std::size_t size) { return size > INT_MAX ? INT_MAX : static_cast<int>(size); }

sockaddr_in to_sockaddr(ipv4_endpoint ep) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(ep.port);
  sa.sin_addr.s_addr = ep.addr;
  return sa;
}

void from_sockaddr(const sockaddr_in& sa, ipv4_endpoint* ep) {
  if (!ep) return;
  ep->addr = sa.sin_addr.s_addr;
  ep->port = ntohs(sa.sin_port);
}

// Tests and library users may open sockets without calling startup(); the
// first socket starts Winsock once for the life of the process.
bool ensure_started() {
  static const bool started = [] {
    WSADATA data{};
    return WSAStartup(WINSOCK_VERSION_USED, &data) == 0;
  }();
  return started;
}

socket_t make_socket(int type, int protocol) {
  if (!ensure_started()) {
    g_socket_error = WSANOTINITIALISED;
    return no_socket;
  }
  const SOCKET h = ::socket(AF_INET, type, protocol);
  if (h == INVALID_SOCKET) {
    fail();
    return no_socket;
  }
  // Not inherited by programs we start (the URL opener).
  SetHandleInformation(reinterpret_cast<HANDLE>(h), HANDLE_FLAG_INHERIT, 0);
  return socket_of(h);
}

void ignore_port_unreachable(socket_t s) {
  BOOL report = FALSE;
  DWORD returned = 0;
  WSAIoctl(handle_of(s), SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &returned, nullptr,
           nullptr);
}

struct readiness {
  bool read = false;
  bool write = false;
  bool error = false;
};

// A zero-time-out select on one socket; -1 when select itself failed.
int select_now(socket_t s, readiness* r) {
  fd_set reads;
  fd_set writes;
  fd_set errors;
  FD_ZERO(&reads);
  FD_ZERO(&writes);
  FD_ZERO(&errors);
  const SOCKET h = handle_of(s);
  FD_SET(h, &reads);
  FD_SET(h, &writes);
  FD_SET(h, &errors);
  timeval zero{0, 0};
  // The first argument is ignored by Winsock.
  if (::select(0, &reads, &writes, &errors, &zero) == SOCKET_ERROR) return fail();
  r->read = FD_ISSET(h, &reads) != 0;
  r->write = FD_ISSET(h, &writes) != 0;
  r->error = FD_ISSET(h, &errors) != 0;
  return 0;
}

int setsockopt_int(socket_t s, int level, int name, int value) {
  if (::setsockopt(handle_of(s), level, name, reinterpret_cast<const char*>(&value),
                   sizeof value) != 0) {
    return fail();
  }
  return 0;
}

}  // namespace

bool startup() {
  if (!ensure_started()) return false;
  WSADATA data{};
  return WSAStartup(WINSOCK_VERSION_USED, &data) == 0;
}

void cleanup() { WSACleanup(); }

socket_t udp_socket() {
  const socket_t s = make_socket(SOCK_DGRAM, IPPROTO_UDP);
  if (s != no_socket) ignore_port_unreachable(s);
  return s;
}

socket_t tcp_socket() { return make_socket(SOCK_STREAM, IPPROTO_TCP); }

int close_socket(socket_t s) {
  if (s == no_socket) return -1;
  return ::closesocket(handle_of(s)) == 0 ? 0 : fail();
}

int bind_ipv4(socket_t s, ipv4_endpoint local) {
  sockaddr_in sa = to_sockaddr(local);
  if (::bind(handle_of(s), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) return fail();
  return 0;
}

int set_broadcast(socket_t s, bool on) { return setsockopt_int(s, SOL_SOCKET, SO_BROADCAST, on); }
int set_reuse_address(socket_t s, bool on) {
  return setsockopt_int(s, SOL_SOCKET, SO_REUSEADDR, on);
}
int set_receive_buffer(socket_t s, int bytes) {
  return setsockopt_int(s, SOL_SOCKET, SO_RCVBUF, bytes);
}

int set_nonblocking(socket_t s, bool on) {
  u_long mode = on ? 1 : 0;
  return ::ioctlsocket(handle_of(s), static_cast<long>(FIONBIO), &mode) == 0 ? 0 : fail();
}

int connect_ipv4(socket_t s, ipv4_endpoint remote) {
  sockaddr_in sa = to_sockaddr(remote);
  g_socket_error = 0;
  if (::connect(handle_of(s), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) return fail();
  return 0;
}

int listen_on(socket_t s, int backlog) {
  return ::listen(handle_of(s), backlog) == 0 ? 0 : fail();
}

socket_t accept_connection(socket_t s, ipv4_endpoint* peer) {
  sockaddr_in sa{};
  int len = sizeof sa;
  const SOCKET h = ::accept(handle_of(s), reinterpret_cast<sockaddr*>(&sa), &len);
  if (h == INVALID_SOCKET) {
    fail();
    return no_socket;
  }
  from_sockaddr(sa, peer);
  return socket_of(h);
}

int local_endpoint(socket_t s, ipv4_endpoint* local) {
  sockaddr_in sa{};
  int len = sizeof sa;
  if (::getsockname(handle_of(s), reinterpret_cast<sockaddr*>(&sa), &len) != 0) return fail();
  from_sockaddr(sa, local);
  return 0;
}

long send_to(socket_t s, const void* data, std::size_t size, ipv4_endpoint remote) {
  sockaddr_in sa = to_sockaddr(remote);
  const int n = ::sendto(handle_of(s), static_cast<const char*>(data), clamp_size(size), 0,
                         reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  return n == SOCKET_ERROR ? fail() : static_cast<long>(n);
}

long receive_from(socket_t s, void* buffer, std::size_t size, ipv4_endpoint* source) {
  readiness r;
  if (select_now(s, &r) != 0) return -1;
  if (!r.read) {
    g_socket_error = RC_WSA_WOULDBLOCK;
    return -1;
  }
  sockaddr_in sa{};
  int len = sizeof sa;
  const int capacity = clamp_size(size);
  const int n = ::recvfrom(handle_of(s), static_cast<char*>(buffer), capacity, 0,
                           reinterpret_cast<sockaddr*>(&sa), &len);
  if (n == SOCKET_ERROR) {
    if (WSAGetLastError() != WSAEMSGSIZE) return fail();
    from_sockaddr(sa, source);
    return capacity;  // the buffer holds the datagram's first bytes
  }
  from_sockaddr(sa, source);
  return static_cast<long>(n);
}

long send_bytes(socket_t s, const void* data, std::size_t size) {
  const int n = ::send(handle_of(s), static_cast<const char*>(data), clamp_size(size), 0);
  return n == SOCKET_ERROR ? fail() : static_cast<long>(n);
}

long receive_bytes(socket_t s, void* buffer, std::size_t size) {
  const int n = ::recv(handle_of(s), static_cast<char*>(buffer), clamp_size(size), 0);
  return n == SOCKET_ERROR ? fail() : static_cast<long>(n);
}

int poll_readable(socket_t s) {
  readiness r;
  if (select_now(s, &r) != 0) return -1;
  return r.read || r.error ? 1 : 0;
}

int poll_connected(socket_t s) {
  readiness r;
  if (select_now(s, &r) != 0) return -1;
  // A failed connect lands in the error set, never in the write set; the
  // socket's error is read (and so cleared) as on POSIX.
  if (r.error) {
    int err = 0;
    int len = sizeof err;
    ::getsockopt(handle_of(s), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len);
    return 0;
  }
  if (!r.write) return 0;
  sockaddr_in peer{};
  int plen = sizeof peer;
  return ::getpeername(handle_of(s), reinterpret_cast<sockaddr*>(&peer), &plen) == 0 ? 1 : 0;
}

int poll_sockets(poll_entry* entries, std::size_t count, unsigned timeout_ms) {
  fd_set reads, writes, errors;
  FD_ZERO(&reads);
  FD_ZERO(&writes);
  FD_ZERO(&errors);
  std::size_t watched = 0;
  for (std::size_t i = 0; i < count; ++i) {
    entries[i].ready = false;
    if (entries[i].s == no_socket || watched >= FD_SETSIZE) continue;
    const SOCKET h = handle_of(entries[i].s);
    if (entries[i].want_connect) {
      // A failed connect shows in the error set, a finished one in the write set.
      FD_SET(h, &writes);
      FD_SET(h, &errors);
    } else {
      FD_SET(h, &reads);
    }
    ++watched;
  }
  if (watched == 0) {
    // select() refuses empty sets; the wait still lasts its time.
    ::Sleep(timeout_ms);
    return 0;
  }
  timeval tv{static_cast<long>(timeout_ms / 1000), static_cast<long>(timeout_ms % 1000) * 1000};
  if (::select(0, &reads, &writes, &errors, &tv) == SOCKET_ERROR) return fail();
  int ready = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (entries[i].s == no_socket) continue;
    const SOCKET h = handle_of(entries[i].s);
    const bool hit = entries[i].want_connect ? (FD_ISSET(h, &writes) || FD_ISSET(h, &errors))
                                             : FD_ISSET(h, &reads) != 0;
    if (hit) {
      entries[i].ready = true;
      ++ready;
    }
  }
  return ready;
}

// A datagram socket bound to an interface's unicast address already hears
// the broadcasts that arrive there on Windows: no second socket is needed.
socket_t open_broadcast_listener(std::uint32_t, std::uint16_t) {
  g_socket_error = 0;
  return no_socket;
}

int socket_error() { return g_socket_error; }
void set_socket_error(int code) { g_socket_error = code; }

}  // namespace volm::net
