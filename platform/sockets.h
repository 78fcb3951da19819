// The sockets seam: IPv4 datagram and stream sockets with the vocabulary the
// transports above rely on. A socket value of 0 means "no socket"; errors are
// reported as sockets error numbers (10035 would block, 10060 timed out, ...)
// through socket_error(), per thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace volm::net {

using socket_t = std::intptr_t;
inline constexpr socket_t no_socket = 0;

// Addresses are IPv4 in network byte order, ports in host byte order.
struct ipv4_endpoint {
  std::uint32_t addr = 0;
  std::uint16_t port = 0;
};

// Starts and stops the sockets layer; true when it is usable.
bool startup();
void cleanup();

socket_t udp_socket();
socket_t tcp_socket();
// 0 when the socket closed cleanly, -1 otherwise.
int close_socket(socket_t s);

// Each of these returns 0 on success and -1 on failure (see socket_error()).
int bind_ipv4(socket_t s, ipv4_endpoint local);
int set_broadcast(socket_t s, bool on);
int set_reuse_address(socket_t s, bool on);
int set_receive_buffer(socket_t s, int bytes);
int set_nonblocking(socket_t s, bool on);
// Starts (non-blocking socket) or makes (blocking socket) a connection.
int connect_ipv4(socket_t s, ipv4_endpoint remote);

// Listening side of a stream socket (tests and the simulator play units).
int listen_on(socket_t s, int backlog);
// An accepted connection, or no_socket.
socket_t accept_connection(socket_t s, ipv4_endpoint* peer);
// The address and port the socket is bound to (port 0 binds pick one).
int local_endpoint(socket_t s, ipv4_endpoint* local);

// Number of bytes moved, or -1. A received count of 0 on a stream socket
// means the peer has closed the connection.
long send_to(socket_t s, const void* data, std::size_t size, ipv4_endpoint remote);
long receive_from(socket_t s, void* buffer, std::size_t size, ipv4_endpoint* source);
long send_bytes(socket_t s, const void* data, std::size_t size);
long receive_bytes(socket_t s, void* buffer, std::size_t size);

// Zero-time-out readiness tests: 1 ready, 0 not ready, -1 the test failed.
int poll_readable(socket_t s);
// 1 only when a connect on the socket has been established; a refused or
// failed connect is never reported as established.
int poll_connected(socket_t s);

// Waits at most timeout_ms until one of the sockets is ready: readable, or
// for want_connect entries, done connecting (established or failed; tell
// which with poll_connected). Fills each entry's ready. Returns how many are
// ready, 0 on time-out, -1 when the wait failed. Entries holding no_socket
// are never ready.
struct poll_entry {
  socket_t s = no_socket;
  bool want_connect = false;
  bool ready = false;
};
int poll_sockets(poll_entry* entries, std::size_t count, unsigned timeout_ms);

// A datagram socket that hears what arrives to `port` on the interface that
// owns local_addr, broadcasts included (the subnet's and 255.255.255.255),
// for systems where a socket bound to the unicast address does not. Bound
// with address reuse, so it shares the port with the unicast socket, which
// keeps the unicasts. no_socket when this system needs none (its bound
// sockets hear broadcasts already) or it cannot be made (socket_error()).
socket_t open_broadcast_listener(std::uint32_t local_addr, std::uint16_t port);

int socket_error();
void set_socket_error(int code);

// Dotted-decimal IPv4 text to an address in network order; false when the
// text is not exactly four decimal octets.
bool parse_ipv4(const char* text, std::uint32_t* addr);
// Dotted-decimal text of an address in network order, into at least 16 bytes.
void format_ipv4(std::uint32_t addr, char* text, std::size_t size);

}  // namespace volm::net
