/*
 * Implements the serial port functions on POSIX terminals. A port number becomes a device path
 * through a mutex-guarded registry, or /dev/ttyS(n-1) when nothing is registered. serial_open
 * opens that path non-blocking, checks that it is a terminal and takes exclusive use of it.
 * serial_set_line and serial_get_line turn serial_line into termios flags and back through lookup
 * tables. Reads and writes move only what is there or what fits at once, so callers wait with
 * serial_wait_readable or serial_wait_writable between them, and every errno becomes a result code
 * through serial_error_code.
 */
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "platform/result_codes.h"
#include "platform/serial.h"

namespace volm {
namespace {

// --- Port paths ---------------------------------------------------------------

struct port_registry {
  // Guards paths, since registration and lookups may come from different threads.
  std::mutex lock;
  // Port number to device path; an entry exists only where serial_register_port put one, and it
  // overrides default_path.
  std::map<int, std::string> paths;
};

// A function-local static is built on its first call, so the registry exists whenever any function
// first needs it.
port_registry& registry() {
  static port_registry instance;
  return instance;
}

// Port numbers count from 1 and ttyS devices from 0: port 1 is /dev/ttyS0 and port 4 is
// /dev/ttyS3.
std::string default_path(int n) { return "/dev/ttyS" + std::to_string(n - 1); }

std::string path_of(int n) {
  port_registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  auto it = r.paths.find(n);
  // Returns a copy made under the lock, so a later unregister cannot change a path a caller
  // already holds.
  return it != r.paths.end() ? it->second : default_path(n);
}

// --- Descriptors -------------------------------------------------------------

// Closes a descriptor we opened unless it was handed on, so that no failure
// path of an open leaves one behind.
class fd_owner {
 public:
  explicit fd_owner(int fd) : fd_(fd) {}
  fd_owner(const fd_owner&) = delete;
  fd_owner& operator=(const fd_owner&) = delete;
  // A negative value means nothing to close; this covers both a failed open (-1) and a descriptor
  // given up by release().
  ~fd_owner() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Hands the descriptor to the caller and leaves -1, so the destructor then closes nothing.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// errno is read here, so call this directly on the system call's return before anything else can
// change errno.
int result_of(int rc) { return rc == 0 ? RC_SUCCESS : serial_error_code(errno); }

// An open that fails because nothing answers behind an existing device node
// (a ttyS without a UART gives EIO) means the port is not there.
int open_error_code(int err) { return err == EIO ? RC_FILE_NOT_FOUND : serial_error_code(err); }

// The exclusive flock keeps out every other open of ours, root's included;
// TIOCEXCL keeps out other programs that do not use flock, except root's.
int make_exclusive(int fd) {
  // LOCK_NB makes a port already locked fail at once with EWOULDBLOCK, reported as access denied,
  // instead of waiting for the holder.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    return errno == EWOULDBLOCK ? RC_ACCESS_DENIED : serial_error_code(errno);
  }
  // If TIOCEXCL fails, the flock stays held until the caller's fd_owner closes the descriptor.
  return result_of(::ioctl(fd, TIOCEXCL));
}

// ready is false on every error and on time-out; any returned event, POLLERR or POLLHUP included,
// sets it.
int wait_for(int fd, short events, int timeout_ms, bool* ready) {
  *ready = false;
  pollfd p{fd, events, 0};
  const int rc = ::poll(&p, 1, timeout_ms);
  if (rc < 0) {
    // An interrupted wait is a short wait; callers loop to their deadline.
    return errno == EINTR ? RC_SUCCESS : serial_error_code(errno);
  }
  // POLLNVAL means the descriptor is not open, which is reported as a bad handle rather than as
  // ready.
  if (rc > 0 && (p.revents & POLLNVAL) != 0) return RC_INVALID_HANDLE;
  *ready = rc > 0;
  return RC_SUCCESS;
}

// --- Line settings -----------------------------------------------------------

struct speed_entry {
  int baud;
  speed_t speed;
};

// One table serves both directions: a baud rate not listed is refused when encoding, and a speed
// not listed decodes as 0.
constexpr speed_entry speeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

bool speed_of(int baud, speed_t* speed) {
  for (const speed_entry& e : speeds) {
    if (e.baud == baud) {
      *speed = e.speed;
      return true;
    }
  }
  return false;
}

int baud_of(speed_t speed) {
  for (const speed_entry& e : speeds) {
    if (e.speed == speed) return e.baud;
  }
  return 0;
}

// Only 5 to 8 data bits exist in termios; any other count is refused.
bool size_flag(int data_bits, tcflag_t* flag) {
  switch (data_bits) {
    case 5:
      *flag = CS5;
      return true;
    case 6:
      *flag = CS6;
      return true;
    case 7:
      *flag = CS7;
      return true;
    case 8:
      *flag = CS8;
      return true;
    default:
      return false;
  }
}

// CS8 and any other size value both read as 8.
int data_bits_of(tcflag_t cflag) {
  switch (cflag & CSIZE) {
    case CS5:
      return 5;
    case CS6:
      return 6;
    case CS7:
      return 7;
    default:
      return 8;
  }
}

// Mark and space parity are the "stick" parity of CMSPAR: the parity bit is
// always 1 (with PARODD) or always 0 (without).
bool parity_flags(int parity, tcflag_t* flags) {
  // Indexed by the parity code: 0 none, 1 odd, 2 even, 3 mark, 4 space.
  constexpr tcflag_t table[] = {0, PARENB | PARODD, PARENB, PARENB | CMSPAR | PARODD,
                                PARENB | CMSPAR};
  // The range check comes before the table index, so a code such as 5 or -1 never reads past the
  // table.
  if (parity < 0 || parity > 4) return false;
  *flags = table[parity];
  return true;
}

// Inverse of parity_flags, for example PARENB|CMSPAR without PARODD gives 4 (space).
int parity_of(tcflag_t cflag) {
  if ((cflag & PARENB) == 0) return 0;
  const bool odd = (cflag & PARODD) != 0;
  if ((cflag & CMSPAR) != 0) return odd ? 3 : 4;
  return odd ? 1 : 2;
}

}  // namespace

// --- Port paths ---------------------------------------------------------------

int serial_register_port(int n, const char* path) {
  // Returns 1 on success and 0 for a port below 1 or a null or empty path; registering a number
  // again replaces its path.
  if (n < 1 || path == nullptr || *path == '\0') return 0;
  port_registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  r.paths[n] = path;
  return 1;
}

int serial_unregister_port(int n) {
  port_registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  // 1 only when an entry existed; the port then falls back to default_path.
  return r.paths.erase(n) > 0 ? 1 : 0;
}

int serial_port_path(int n, char* path, std::size_t size) {
  if (n < 1 || path == nullptr) return 0;
  const std::string p = path_of(n);
  // size must hold the path and its terminator: "/dev/ttyS0" has 10 characters and needs size 11.
  // On failure the buffer is left untouched.
  if (p.size() >= size) return 0;
  std::memcpy(path, p.c_str(), p.size() + 1);
  return 1;
}

// Unlisted errno values become the general failure code, and 0 is success.
int serial_error_code(int err) {
  switch (err) {
    case 0:
      return RC_SUCCESS;
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case ENOTDIR:
      return RC_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EBUSY:
    case EROFS:
      return RC_ACCESS_DENIED;
    case EBADF:
      return RC_INVALID_HANDLE;
    case ENOMEM:
      return RC_OUTOFMEMORY;
    case EINVAL:
      return RC_INVALID_PARAMETER;
    case ENOTTY:
    case EOPNOTSUPP:
      return SERIAL_RC_NOT_SUPPORTED;
    case EMFILE:
    case ENFILE:
      return SERIAL_RC_TOO_MANY_OPEN_FILES;
    case EIO:
      return SERIAL_RC_IO_DEVICE;
    case ETIMEDOUT:
      return RC_TIMEOUT;
    default:
      return SERIAL_RC_GEN_FAILURE;
  }
}

// --- Line settings -----------------------------------------------------------

int serial_encode_line(const serial_line& line, ::termios* t) {
  speed_t speed = B0;
  tcflag_t size = 0;
  tcflag_t parity = 0;
  // Every field is checked before *t is touched, so invalid input leaves the caller's termios as
  // it was.
  if (!speed_of(line.baud, &speed) || !size_flag(line.data_bits, &size) ||
      !parity_flags(line.parity, &parity) || line.stop_bits < 0 || line.stop_bits > 2) {
    return RC_INVALID_PARAMETER;
  }
  ::termios r = *t;
  // Bytes with a parity or framing error are delivered, not dropped or
  // marked, as the units' protocols expect; INPCK decides whether the byte
  // is checked at all and stays as the driver had it.
  r.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | IGNPAR | PARMRK | ISTRIP | INLCR | IGNCR |
                                      ICRNL | IUCLC | IXON | IXOFF | IXANY | IMAXBEL);
  // Output goes out byte for byte, with no newline translation.
  r.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  // Without canonical mode, echo or signal characters, input bytes are handed over as they arrive.
  r.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
  // Clears every field set below, so no earlier size, parity, stop or flow setting mixes with the
  // new one.
  r.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  // Both 1.5 and 2 stop bits set CSTOPB: termios has nothing in between.
  const tcflag_t stop = line.stop_bits == 0 ? 0 : CSTOPB;
  // CLOCAL makes the port ignore the modem status lines, and CREAD turns the receiver on.
  r.c_cflag |= size | parity | stop | CLOCAL | CREAD | (line.rts_cts ? CRTSCTS : 0);
  // With VMIN and VTIME at 0, a read returns at once with whatever is queued, matching the
  // O_NONBLOCK open.
  r.c_cc[VMIN] = 0;
  r.c_cc[VTIME] = 0;
  // Input and output run at the same rate; on failure *t is still unchanged.
  if (::cfsetispeed(&r, speed) != 0 || ::cfsetospeed(&r, speed) != 0) return RC_INVALID_PARAMETER;
  *t = r;
  return RC_SUCCESS;
}

void serial_decode_line(const ::termios& t, serial_line* line) {
  // The output speed is taken as the baud rate; a speed missing from the table gives 0.
  line->baud = baud_of(::cfgetospeed(&t));
  line->data_bits = data_bits_of(t.c_cflag);
  line->parity = parity_of(t.c_cflag);
  // CSTOPB always decodes as 2, so a line set with stop_bits 1 reads back as 2.
  line->stop_bits = (t.c_cflag & CSTOPB) != 0 ? 2 : 0;
  line->rts_cts = (t.c_cflag & CRTSCTS) != 0;
}

// --- Open ports --------------------------------------------------------------

int serial_open(int n, int* fd) {
  *fd = -1;
  // A number below 1 is reported not found without touching the filesystem.
  if (n < 1) return RC_FILE_NOT_FOUND;
  const std::string path = path_of(n);
  // O_NOCTTY keeps the port from becoming a controlling terminal, and O_NONBLOCK keeps both the
  // open and later reads and writes from waiting.
  fd_owner port(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (port.get() < 0) return open_error_code(errno);
  // A regular file or other non-terminal is treated as no port; fd_owner closes it on return.
  if (::isatty(port.get()) == 0) return RC_FILE_NOT_FOUND;
  const int rc = make_exclusive(port.get());
  // On failure fd_owner closes the descriptor, which also drops any flock already taken.
  if (rc != RC_SUCCESS) return rc;
  *fd = port.release();
  return RC_SUCCESS;
}

int serial_close(int fd) {
  // A pseudo-terminal keeps its exclusive flag while the other side lives;
  // give it up so that the next open of the port is not refused.
  ::ioctl(fd, TIOCNXCL);
  // Closing also releases the flock taken in make_exclusive; the TIOCNXCL result is not checked.
  return result_of(::close(fd));
}

int serial_get_line(int fd, serial_line* line) {
  ::termios t{};
  if (::tcgetattr(fd, &t) != 0) return serial_error_code(errno);
  serial_decode_line(t, line);
  return RC_SUCCESS;
}

int serial_set_line(int fd, const serial_line& line) {
  ::termios t{};
  // Starting from the driver's current settings keeps every field that serial_encode_line leaves
  // alone, INPCK among them.
  if (::tcgetattr(fd, &t) != 0) return serial_error_code(errno);
  const int rc = serial_encode_line(line, &t);
  if (rc != RC_SUCCESS) return rc;
  // TCSANOW applies the settings at once, without waiting for queued output to drain.
  return result_of(::tcsetattr(fd, TCSANOW, &t));
}

// Discards both received bytes not yet read and output not yet sent.
int serial_purge(int fd) { return result_of(::tcflush(fd, TCIOFLUSH)); }

int serial_purge_output(int fd) { return result_of(::tcflush(fd, TCOFLUSH)); }

int serial_set_modem_line(int fd, serial_modem_line which, bool raised) {
  // Any value other than dtr selects RTS.
  int bits = which == serial_modem_line::dtr ? TIOCM_DTR : TIOCM_RTS;
  // TIOCMBIS sets and TIOCMBIC clears only the bit given, leaving the other modem lines as they
  // are.
  return result_of(::ioctl(fd, raised ? TIOCMBIS : TIOCMBIC, &bits));
}

int serial_input_queue(int fd, std::uint32_t* bytes) {
  int n = 0;
  if (::ioctl(fd, FIONREAD, &n) != 0) return serial_error_code(errno);
  *bytes = n > 0 ? static_cast<std::uint32_t>(n) : 0;
  return RC_SUCCESS;
}

int serial_output_queue(int fd, std::uint32_t* bytes) {
  int n = 0;
  // TIOCOUTQ gives the bytes still waiting to be sent.
  if (::ioctl(fd, TIOCOUTQ, &n) != 0) return serial_error_code(errno);
  *bytes = n > 0 ? static_cast<std::uint32_t>(n) : 0;
  return RC_SUCCESS;
}

int serial_error_counts(int fd, serial_error_totals* totals) {
  serial_icounter_struct c{};
  if (::ioctl(fd, TIOCGICOUNT, &c) != 0) {
    // Drivers without counters answer "no such ioctl" in one of two ways.
    return errno == EINVAL || errno == ENOTTY ? SERIAL_RC_NOT_SUPPORTED : serial_error_code(errno);
  }
  // The driver's counters are narrowed to 32 bits.
  totals->frame = static_cast<std::uint32_t>(c.frame);
  totals->parity = static_cast<std::uint32_t>(c.parity);
  totals->overrun = static_cast<std::uint32_t>(c.overrun);
  totals->buffer_overrun = static_cast<std::uint32_t>(c.buf_overrun);
  totals->breaks = static_cast<std::uint32_t>(c.brk);
  return RC_SUCCESS;
}

int serial_write_some(int fd, const void* data, std::size_t length, std::size_t* done) {
  *done = 0;
  for (;;) {
    // Moves only what fits now: with room for 100 of 300 bytes, done is 100, and a full queue
    // (EAGAIN) gives done 0 with success.
    const ssize_t n = ::write(fd, data, length);
    if (n >= 0) {
      *done = static_cast<std::size_t>(n);
      return RC_SUCCESS;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK) return RC_SUCCESS;
    // An interrupted call is retried; any other error ends the call with done 0.
    if (errno != EINTR) return serial_error_code(errno);
  }
}

int serial_read_some(int fd, void* buffer, std::size_t size, std::size_t* done) {
  *done = 0;
  for (;;) {
    // done 0 with success means nothing was queued; EINTR is retried as in serial_write_some.
    const ssize_t n = ::read(fd, buffer, size);
    if (n >= 0) {
      *done = static_cast<std::size_t>(n);
      return RC_SUCCESS;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK) return RC_SUCCESS;
    if (errno != EINTR) return serial_error_code(errno);
  }
}

int serial_wait_writable(int fd, int timeout_ms, bool* ready) {
  return wait_for(fd, POLLOUT, timeout_ms, ready);
}

int serial_wait_readable(int fd, int timeout_ms, bool* ready) {
  return wait_for(fd, POLLIN, timeout_ms, ready);
}

}  // namespace volm
