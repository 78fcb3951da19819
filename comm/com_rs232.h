// com_rs232: the serial transport. Opens port n ("COM<n>", mapped to a device
// by platform/serial.h), sets the line, the time-outs and the modem lines,
// discards queued data, writes with a time limit and reads without waiting.
// The communication interface drives the serial and USB media through it.
//
// A handle names one open port; 0 means "no port". An operation given a
// handle of 0 stops the program ("hPort"); a non-zero handle that is not
// (or no longer) open gives 6. Results are 0 or a Windows system error
// number: 2 no such port, 5 the port is held by another open, 13 line errors
// were seen, 87 a setting the line cannot take, 1460 a write that ran out of
// time, and the numbers of platform/serial.h for other failures.
//
// Several handles may be open at once, from any threads; one handle is used
// by one thread at a time.
//
// What the tty layer can and cannot do of the flow-control table:
//   code 0 none:    no hardware flow control; DTR and RTS raised.
//   code 1 RTS-CTS: CRTSCTS. The kernel has one flag for both directions:
//                   output waits for CTS and the driver drives RTS.
//                   DTR raised.
//   code 2 DTR-DSR: there is no DTR/DSR handshake in termios. Output does NOT
//                   wait for DSR and DTR is not driven by the input level;
//                   DTR and RTS are raised instead. The requested mode is
//                   remembered for the handle, so com_rs232_get_setup reads
//                   the DTR-DSR part back as requested.
//   code 3 both:    CRTSCTS as for code 1, DTR-DSR as for code 2.
// com_rs232_get_setup therefore reads flow as 1 when the tty keeps CRTSCTS,
// plus 2 when DTR-DSR was requested on this handle. A device without modem
// lines (a pseudo-terminal) still takes every flow code; raising DTR and RTS
// is then skipped during the set-up.
//
// Other settings: baud rates are those with a termios speed (50 to 4000000
// of the standard list; others give 87, see com_rs232.cpp); data bits 5..8;
// parity none, odd, even, mark and space (CMSPAR); one and a half stop bits
// do not exist on this platform and are set, and read back, as two. The
// driver queue sizes have no equivalent here and are accepted and ignored.
#pragma once

#include <cstdint>

namespace volm {

using rs232_handle = std::intptr_t;  // 0 = no port

inline constexpr int FLOW_NONE = 0, FLOW_RTS_CTS = 1, FLOW_DTR_DSR = 2, FLOW_BOTH = 3;

// Opens port n and leaves it set up, with reads that return at once and both
// queues empty. Returns the handle, or 0 with the last error
// (platform/last_error.h) telling why; a failed open leaves nothing open.
rs232_handle com_rs232_open(int port, int baud, int data_bits, int parity, int stop_bits, int flow,
                            int in_queue, int out_queue);

// Changes the line settings of an open port. 0, or the error code; on
// failure the port keeps its previous settings.
int com_rs232_setup(rs232_handle h, int baud, int data_bits, int parity, int stop_bits, int flow,
                    int in_queue, int out_queue);

// Reads the settings back as the tty keeps them (see above). Every out
// pointer may be null.
int com_rs232_get_setup(rs232_handle h, int* baud, int* data_bits, int* parity, int* stop_bits,
                        int* flow);

// timeout_ms 0: reads return at once with what is queued. timeout_ms > 0: a
// read that found data goes on collecting until size bytes have come, no
// byte has come for 20 ms, or 10 ms per byte asked plus timeout_ms have
// passed. Writes may always take 10 ms per byte plus 100 ms.
int com_rs232_set_timeout(rs232_handle h, unsigned timeout_ms);
// The read time-out last set (0 when reads return at once). May be null.
int com_rs232_get_timeout(rs232_handle h, unsigned* timeout_ms);

// *bytes (required, "bytes") = bytes waiting in the input queue. 0, or 13
// when the driver counted framing, parity, overrun or break errors since the
// last call (the count is still given), or the error code. Drivers that
// count no line errors (pseudo-terminals, many USB adapters) never give 13.
int com_rs232_pending(rs232_handle h, std::uint32_t* bytes);
// Bytes waiting, or -1 when com_rs232_pending gave anything but 0.
int com_rs232_available(rs232_handle h);

// Discards both queues (received and not yet sent). 0, or the error code.
int com_rs232_purge(rs232_handle h);

// Raise (state 1) or drop (any other state) DTR or RTS: 1 on success, 0 on
// failure with the last error set (50 on a device without modem lines).
int com_rs232_dtr(rs232_handle h, int state);
int com_rs232_rts(rs232_handle h, int state);

// Writes length bytes and waits until they have left the port, for at most
// 10 ms per byte plus 100 ms. 0; 1460 when time ran out (bytes that had not
// left by then are discarded, *count tells how many did); or the error code.
// No data or length 0: 0 with a count of 0. count may be null.
int com_rs232_write(rs232_handle h, const void* data, std::uint32_t length, std::uint32_t* count);

// Reads what is queued, at most size bytes, without waiting (see
// com_rs232_set_timeout). *count (required, "bread") = bytes read. 0 with a
// count of 0 when nothing is waiting, and also while line errors are being
// reported: the data is read by the next call. Otherwise 0 or the error code.
int com_rs232_read(rs232_handle h, void* buffer, std::uint32_t size, std::uint32_t* count);

// Closes the port and forgets the handle: 1 if it closed cleanly, else 0.
int com_rs232_close(rs232_handle h);

// 1 if port n can be opened now (it is closed again at once), else 0.
int com_rs232_exists(int port);

// 1 if the handle is non-zero, else 0.
int com_rs232_valid(rs232_handle h);

}  // namespace volm
