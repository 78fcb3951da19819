// The serial seam: terminal devices driven through termios and the tty
// ioctls, with the same result vocabulary as the rest of the program (0 for
// success, otherwise the Windows system error number of the same meaning).
//
// Ports are known by number, as "COM<n>" is on the units' home platform. A
// number maps to a device path by a default rule (COM1 is /dev/ttyS0, COMn is
// /dev/ttyS<n-1>) unless the program or a test registered another path for it
// (a USB adapter, a pseudo-terminal).
//
// Descriptors handed out here are non-blocking: reads and writes move what
// they can at once, and the caller waits with serial_wait_readable/_writable.
#pragma once

#include <cstddef>
#include <cstdint>

struct termios;

namespace volm {

// Windows numbers this seam hands on that have no named code elsewhere.
inline constexpr int SERIAL_RC_TOO_MANY_OPEN_FILES = 4;  // ERROR_TOO_MANY_OPEN_FILES
inline constexpr int SERIAL_RC_GEN_FAILURE = 31;         // ERROR_GEN_FAILURE
inline constexpr int SERIAL_RC_NOT_SUPPORTED = 50;       // ERROR_NOT_SUPPORTED
inline constexpr int SERIAL_RC_IO_DEVICE = 1117;         // ERROR_IO_DEVICE

// --- Port numbers and paths -------------------------------------------------

// Makes COMn open the given device path instead of the default one.
// 1 on success; 0 for n < 1 or a null or empty path. A later registration of
// the same number replaces the earlier one. Safe to call from any thread.
int serial_register_port(int n, const char* path);
// Returns COMn to the default rule: 1 if a path was registered, else 0.
int serial_unregister_port(int n);
// Writes the device path of COMn, NUL-terminated, into path[size].
// 1 on success; 0 for n < 1, a null path or a buffer too small.
int serial_port_path(int n, char* path, std::size_t size);

// The Windows number for an errno value: ENOENT, ENODEV, ENXIO, ENOTDIR 2;
// EACCES, EPERM, EBUSY, EROFS 5; EBADF 6; ENOMEM 14; EINVAL 87; ENOTTY and
// EOPNOTSUPP 50; EMFILE, ENFILE 4; EIO 1117; ETIMEDOUT 1460; 0 stays 0; any
// other value 31.
int serial_error_code(int err);

// --- Line settings ----------------------------------------------------------

// Codes as the callers use them: parity 0 none, 1 odd, 2 even, 3 mark,
// 4 space; stop bits 0 one, 1 one and a half, 2 two.
struct serial_line {
  int baud = 9600;
  int data_bits = 8;
  int parity = 0;
  int stop_bits = 0;
  bool rts_cts = false;  // output waits for CTS and RTS drops when input fills
};

// Puts the settings into a termios record and makes it a raw binary line:
// no echo, no line editing, no character translation, no software flow
// control, modem status lines ignored for reading (CLOCAL), receiver on,
// reads that return at once (VMIN 0, VTIME 0). Input parity checking (INPCK)
// and hang-up on close (HUPCL) stay as the record had them.
// 0, or 87 when a value cannot be expressed: a baud rate without a termios
// speed constant (50 to 4000000 of the standard list), data bits outside 5..8,
// an unknown parity or stop-bit code. One and a half stop bits do not exist in
// termios; they become two. On failure the record is unchanged.
int serial_encode_line(const serial_line& line, ::termios* t);
// Reads the settings back from a termios record. A speed outside the list
// reads as baud 0; two stop bits read as code 2.
void serial_decode_line(const ::termios& t, serial_line* line);

// --- Open ports --------------------------------------------------------------

// Opens COMn for reading and writing, non-blocking, not as the controlling
// terminal, and for this open alone: an exclusive flock (which also holds
// against root) and TIOCEXCL (which holds against other users' opens).
// 0 with *fd set; 2 when the path does not exist, is not a terminal or has
// no hardware behind it (EIO on open);
// 5 when the port is held by another open (or access is denied); otherwise
// the code of the failing call. On failure *fd is -1 and nothing stays open.
int serial_open(int n, int* fd);
// 0 when the descriptor closed cleanly, else the error code.
int serial_close(int fd);

int serial_get_line(int fd, serial_line* line);
// Applies the settings at once (TCSANOW); on failure the port keeps its
// previous settings.
int serial_set_line(int fd, const serial_line& line);

// Discards both the received and the not yet transmitted data.
int serial_purge(int fd);
// Discards only the not yet transmitted data.
int serial_purge_output(int fd);

enum class serial_modem_line { dtr, rts };
// Raises or drops DTR or RTS. 50 when the device has no modem lines (a
// pseudo-terminal).
int serial_set_modem_line(int fd, serial_modem_line which, bool raised);

// Bytes waiting to be read, and bytes not yet transmitted.
int serial_input_queue(int fd, std::uint32_t* bytes);
int serial_output_queue(int fd, std::uint32_t* bytes);

// Running totals of the line errors the driver has counted since it was
// loaded; compare two readings to see new errors.
struct serial_error_totals {
  std::uint32_t frame = 0;
  std::uint32_t parity = 0;
  std::uint32_t overrun = 0;
  std::uint32_t buffer_overrun = 0;
  std::uint32_t breaks = 0;
  bool operator==(const serial_error_totals&) const = default;
};
// 0, or 50 when the driver does not count line errors (pseudo-terminals,
// many USB adapters).
int serial_error_counts(int fd, serial_error_totals* totals);

// Move what can be moved now: 0 with *done = bytes moved (0 when the device
// would block), or the error code. A read of 0 bytes at the end of the
// device (the other side of a pseudo-terminal closed) is reported as 0 / 0.
int serial_write_some(int fd, const void* data, std::size_t length, std::size_t* done);
int serial_read_some(int fd, void* buffer, std::size_t size, std::size_t* done);

// Waits at most timeout_ms for the port to accept output or to have input;
// a time-out of 0 only tests. 0 with *ready set (false at the time-out), or
// the error code. A hung-up or failed device counts as ready, so that the
// next read or write reports what went wrong.
int serial_wait_writable(int fd, int timeout_ms, bool* ready);
int serial_wait_readable(int fd, int timeout_ms, bool* ready);

}  // namespace volm
