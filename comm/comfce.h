// comfce: one way to talk to a device whatever the medium, a TCP connection
// (com_eth) or a serial port (com_rs232). The caller zero-fills a comfce_st,
// sets the medium and the limits of the exchange, sets up the buffers, opens
// it, runs request/reply transactions on its send and receive buffers and
// closes it:
//
//   comfce_st c{};  c.type = COMFCE_ETHERNET; ...
//   comfce_alloc(&c);  comfce_open(&c);  comfce_read_n(&c, c.rx, c.rx_size, nullptr, 0);
//   ... comfce_command(&c) / comfce_xfer(&c, ...) ...
//   comfce_close(&c);  comfce_free(&c);
//
// Every wait is a poll with 2 ms sleeps bounded by a millisecond time-out.
// The logged operations count consecutive failures in `errors` and hand what
// was sent and received to the communication log (comfce_log.h). Results are
// result codes (0 = success) unless said otherwise. A null record stops the
// program by assertion ("hC"). A record is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace volm {

// Medium codes of comfce_st::type; every other value is a serial port.
inline constexpr std::int32_t COMFCE_ETHERNET = 1;
inline constexpr std::int32_t COMFCE_USB = 10;

// Built-in areas: the usable sizes plus 4 spare bytes, so that a reply that
// fills the receive buffer can still be NUL-terminated.
inline constexpr std::uint32_t COMFCE_TX_BUILTIN = 512;
inline constexpr std::uint32_t COMFCE_RX_BUILTIN = 1024;
inline constexpr std::uint32_t COMFCE_SPARE = 4;

inline constexpr std::size_t COMFCE_HOST_CHARS = 128;
inline constexpr std::size_t COMFCE_PORT_NAME_CHARS = 64;

// State of one connection. A plain aggregate: zero-fill it (comfce_st c{} or
// memset) before setting any field. The byte buffers are char so that text
// commands can be written into tx without casts.
struct comfce_st {
  std::int32_t type;  // COMFCE_ETHERNET, COMFCE_USB, anything else = serial
  char tx_area[COMFCE_TX_BUILTIN + COMFCE_SPARE];
  char rx_area[COMFCE_RX_BUILTIN + COMFCE_SPARE];
  std::int32_t own_buffers;  // non-zero: heap buffers of tx_size and rx_size
  std::uint32_t tx_size;
  std::uint32_t rx_size;
  char* tx;               // built-in area or the start of the heap block
  char* rx;               // built-in area or heap block + tx_size
  std::uint32_t timeout;  // reply time-out of the record's own transactions, ms
  std::int32_t eol;       // reply terminator (10 in every use)
  std::int32_t log_text;  // 1: the log shows escaped text, else hexadecimal
  std::int32_t com_port;  // serial port number: "COM%d"
  std::int32_t baud;
  std::int32_t data_bits;  // 5..8
  std::int32_t parity;     // 0 none, 1 odd, 2 even, 3 mark, 4 space
  std::int32_t stop_bits;  // 0 one, 1 one and a half, 2 two
  std::int32_t flow;       // 0 none, 1 RTS-CTS, 2 DTR-DSR, 3 both
  std::int32_t in_queue;
  std::int32_t out_queue;
  char16_t host[COMFCE_HOST_CHARS];            // dotted-decimal IPv4 address, NUL-terminated
  std::uint32_t tcp_port;                      // only the low 16 bits are used to connect
  std::uint32_t connect_timeout;               // ms
  char16_t port_name[COMFCE_PORT_NAME_CHARS];  // label built by comfce_open
  std::intptr_t handle;                        // socket or serial handle; 0 = closed
  std::int32_t errors;                         // consecutive failed logged operations
};

// --- Layer start and stop ----------------------------------------------------

// 1 if the sockets layer started, else 0.
int comfce_startup();
// Stops the sockets layer; 1.
int comfce_cleanup();

// --- Record life cycle -------------------------------------------------------

// Sets up tx/rx. With own_buffers set and a size above the built-in areas,
// one zero-filled heap block of tx_size + rx_size + 4 bytes (the smaller size
// raised to its built-in size); otherwise the built-in areas, with
// own_buffers cleared. A heap block left by an earlier set-up is released
// first. 0, or 14 when the block cannot be allocated (tx and rx are then null).
int comfce_alloc(comfce_st* hC);
// Releases a heap block and sets tx and rx to null; never passes the
// built-in areas to free(). own_buffers is left as it is. Always 0.
int comfce_free(comfce_st* hC);
// Opens the medium, builds port_name (also when the open fails) and sets up
// the buffers. 0, or the transport's last error (6, 1229, serial errors), or
// 14. An already open record is closed first.
int comfce_open(comfce_st* hC);
// If open: releases the buffers, closes the connection, sets handle to 0 and
// returns the transport's close result (non-zero = closed cleanly). If not
// open: changes nothing and returns 0.
int comfce_close(comfce_st* hC);
// comfce_close, then comfce_open; the result of the open.
int comfce_reopen(comfce_st* hC);
// 1 if handle is non-zero, else 0.
int comfce_is_open(const comfce_st* hC);

// Builds port_name from the medium: "<host>:<tcp_port>" for Ethernet, "USB"
// for USB, "COM<com_port>" otherwise. A host too long for the 63-character
// label is cut so that ":<port>" always stays whole. comfce_open calls it.
void comfce_set_port_name(comfce_st* hC);

// --- Raw transport operations (no error counting, no log) --------------------

// One send (Ethernet) or serial write. count may be null.
int comfce_write(comfce_st* hC, const void* data, std::uint32_t length, std::uint32_t* count);
// Takes what has arrived, at most size bytes, without waiting. count is
// required ("bread").
int comfce_read(comfce_st* hC, void* buffer, std::uint32_t size, std::uint32_t* count);
// Not a result code. Ethernet: 1 readable, 0 not, -1 error. Serial: bytes
// waiting, or -1 on error.
int comfce_pending(comfce_st* hC);
// Serial: discards both driver queues. Ethernet: nothing. 0.
int comfce_purge(comfce_st* hC);
// Reads until length bytes have arrived (0) or the time-out has passed
// (1460). A time-out of 0 means exactly one read, which succeeds whatever it
// got. count (may be null) receives the bytes received.
int comfce_read_n(comfce_st* hC, void* buffer, std::uint32_t length, std::uint32_t* count,
                  std::uint32_t timeout_ms);
// Reads until a read brings the eol byte, the buffer is full (both 0) or the
// time-out has passed (1460; a time-out of 0 is no special case). The count
// runs up to and including the last eol of the read that brought it; bytes
// after it stay in the buffer uncounted. count may be null.
int comfce_read_line(comfce_st* hC, void* buffer, std::uint32_t length, std::uint32_t* count,
                     std::uint32_t timeout_ms);
// Purges, then reads and discards while anything is pending. Ends with 0
// when nothing is pending or a read brings no byte (the peer has closed),
// with the read's result when it fails.
int comfce_drain(comfce_st* hC, void* buffer, std::uint32_t size);
// As comfce_drain into rx, giving up (0) after `timeout` ms.
int comfce_drain_timed(comfce_st* hC);
// comfce_drain into rx with rx_size.
int comfce_drain_rx(comfce_st* hC);

// --- Logged operations -------------------------------------------------------
// Each one counts its result in `errors` (0 resets it) and logs one line. In
// the two-phase ones the reply is read only after a successful write; a
// failed write is counted once and logged with the request and no reply.

// comfce_write, logged. count may be null.
int comfce_send(comfce_st* hC, const void* data, std::uint32_t length, std::uint32_t* count);
// comfce_read_n, logged.
int comfce_recv_n(comfce_st* hC, void* buffer, std::uint32_t length, std::uint32_t* count,
                  std::uint32_t timeout_ms);
// comfce_read_line, logged.
int comfce_recv_line(comfce_st* hC, void* buffer, std::uint32_t length, std::uint32_t* count,
                     std::uint32_t timeout_ms);
// Framed transaction: purge, write, then read exactly reply_length bytes.
// count (may be null) receives the bytes received.
int comfce_xfer(comfce_st* hC, const void* data, std::uint32_t length, void* reply,
                std::uint32_t reply_length, std::uint32_t* count, std::uint32_t timeout_ms);
// Writes the first length bytes of tx (no purge). 87 when length exceeds tx_size.
int comfce_send_tx(comfce_st* hC, std::uint32_t length);
// Purge, write length bytes of tx, read one line into rx (rx_size, timeout);
// rx is not NUL-terminated. 87 when length exceeds tx_size.
int comfce_query_tx(comfce_st* hC, std::uint32_t length, std::uint32_t* count);
// Writes the NUL-terminated text in tx (no purge, no reply).
int comfce_send_cmd(comfce_st* hC);
// Text transaction: writes the text in tx (purging first unless it is
// empty), reads one reply line into rx and NUL-terminates it; the
// terminator stays in rx.
int comfce_query(comfce_st* hC);
// As comfce_query, then drops the final terminator: rx is plain text.
int comfce_command(comfce_st* hC);

}  // namespace volm
