// com_eth: the TCP client of the program, plus the few datagram calls the
// device search needs. Everything sits on the sockets seam (platform/sockets.h);
// a socket value of 0 means "no socket".
//
// Receiving never waits: readability is tested with a zero time-out. The
// connect waits by polling with short sleeps up to its time-out. Sends are
// single calls on a socket in blocking mode. The module keeps no state between
// calls; several threads may use it at once, each with its own socket.
#pragma once

#include <cstdint>

#include "platform/sockets.h"

namespace volm {

// Starts the sockets layer: 1 when it is usable, else 0.
int com_eth_startup();
// Stops the sockets layer; always 1.
int com_eth_cleanup();

// Connects to a dotted-decimal IPv4 host (no name resolution). Returns the
// connected socket, or 0 with the last error set to 6 (no socket could be
// created) or 1229 (not a dotted-decimal host, refused, failed or timed out).
// A failed connect leaves no socket open.
net::socket_t com_eth_connect(const char16_t* host, std::uint16_t port, unsigned timeout_ms);

// Connects the socket to the remote end, waiting at most timeout_ms by
// polling every 100 ms; a time-out of 0 does not poll at all. Returns 0 when
// connected, -1 when not. A connect that failed without a sockets error of
// its own leaves the sockets error at 10060. The socket is back in blocking
// mode afterwards (unless it could not be switched in the first place).
int com_eth_connect_timeout(net::socket_t s, const net::ipv4_endpoint& remote, unsigned timeout_ms);

// 1 if a connection could be made (it is closed again at once), else 0.
int com_eth_probe(const char16_t* host, std::uint16_t port, unsigned timeout_ms);

// One send of the whole length. 0 with *count = bytes accepted (may be fewer
// than length), or 1460 with *count = 0 when the send failed. count may be null.
int com_eth_send(net::socket_t s, const void* data, std::uint32_t length, std::uint32_t* count);

// Receives whatever has arrived, at most size bytes, without waiting.
// 0 with *count = bytes received (0 when nothing is waiting or the peer has
// closed), or 1460 on a socket error with *count left unchanged. count is
// required.
int com_eth_recv(net::socket_t s, void* buffer, std::uint32_t size, std::uint32_t* count);

// 1 if data (or the peer's close) can be read now, 0 if not, -1 on error.
int com_eth_readable(net::socket_t s);

// 1 if the socket closed cleanly, else 0.
int com_eth_close(net::socket_t s);

// 1 if the socket is non-zero, else 0.
int com_eth_valid(net::socket_t s);

// Switches the socket to non-blocking (*mode 1) or blocking (*mode 0) mode;
// the platform result (0 success, -1 failure with the sockets error set).
int com_eth_nonblocking(net::socket_t s, const unsigned long* mode);

// Nothing to purge on a TCP connection; always 0. Counterpart of the serial
// purge so that the communication interface can call it for either medium.
int com_eth_purge(net::socket_t s);

// --- Datagrams, for the device search ---------------------------------------

// Opens a UDP socket with broadcast and address reuse on, bound to the local
// dotted-decimal address and port. receive_buffer_bytes > 0 sets the socket's
// receive buffer, 0 keeps the system's size. Result: 0 with *out set; 87 for
// a null or not dotted-decimal address or a null out; 6 when no socket could
// be created; otherwise the sockets error of the step that failed (for
// example 10048, address in use). On failure *out is 0 and no socket is open.
int com_eth_udp_open(const char* local_addr, std::uint16_t port, int receive_buffer_bytes,
                     net::socket_t* out);

// Sends one datagram. 0, or 1460 when the send failed.
int com_eth_udp_send(net::socket_t s, const void* data, std::uint32_t length,
                     net::ipv4_endpoint remote);

// Receives one datagram without waiting. 0 with *count = its size and
// *source = its sender (source may be null), *count = 0 when nothing is
// waiting; 1460 on a socket error with *count left unchanged.
int com_eth_udp_recv(net::socket_t s, void* buffer, std::uint32_t size, std::uint32_t* count,
                     net::ipv4_endpoint* source);

// Closes a datagram socket: 1 if it closed cleanly, else 0.
int com_eth_udp_close(net::socket_t s);

}  // namespace volm
