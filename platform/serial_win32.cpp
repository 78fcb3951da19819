// The serial seam on the communications API: ports are \\.\COMn opened for
// this process alone (Windows never shares a COM port), line settings are a
// DCB, and COMMTIMEOUTS make every read and write return at once with what
// could be moved, so that callers wait with serial_wait_readable/_writable
// as they do on POSIX.
//
// Result codes are the system's own error numbers, which is the seam's
// vocabulary everywhere. Descriptors are the port handles' values (handle
// values fit into 32 bits on 64-bit Windows).
#include <windows.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "platform/result_codes.h"
#include "platform/serial.h"

namespace volm {
namespace {

// How often the waits look at the driver's queues.
constexpr int WAIT_STEP_MS = 2;
// Output counts as accepted while the driver holds less than this.
constexpr DWORD OUTPUT_ROOM_BYTES = 4096;

// --- Port paths ---------------------------------------------------------------

struct port_registry {
  std::mutex lock;
  std::map<int, std::string> paths;
};

port_registry& registry() {
  static port_registry instance;
  return instance;
}

// The device namespace name works for every port number, COM10 and above
// included.
std::string default_path(int n) { return "\\\\.\\COM" + std::to_string(n); }

std::string path_of(int n) {
  port_registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  auto it = r.paths.find(n);
  return it != r.paths.end() ? it->second : default_path(n);
}

std::wstring wide_of(const std::string& utf8) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  if (n <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, wide.data(), n);
  wide.resize(static_cast<std::size_t>(n - 1));
  return wide;
}

// --- Handles ------------------------------------------------------------------

int fd_of(HANDLE h) { return static_cast<int>(reinterpret_cast<std::intptr_t>(h)); }
HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(fd)); }

int last_code() {
  const DWORD e = GetLastError();
  return e == 0 ? SERIAL_RC_GEN_FAILURE : static_cast<int>(e);
}

int result_of(BOOL ok) { return ok ? RC_SUCCESS : last_code(); }

// A port that cannot be found under any of its names is "not there"; a port
// another program holds is "access denied", as the system reports it.
int open_error_code(DWORD e) {
  switch (e) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
    case ERROR_INVALID_NAME:
      return RC_FILE_NOT_FOUND;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return RC_ACCESS_DENIED;
    default:
      return e == 0 ? SERIAL_RC_GEN_FAILURE : static_cast<int>(e);
  }
}

// The driver's queues: room for a whole configuration exchange each way.
constexpr DWORD QUEUE_BYTES = 4096;

// Reads and writes return at once with what is there or what fits.
bool make_immediate(HANDLE h) {
  COMMTIMEOUTS t{};
  t.ReadIntervalTimeout = MAXDWORD;
  t.ReadTotalTimeoutMultiplier = 0;
  t.ReadTotalTimeoutConstant = 0;
  t.WriteTotalTimeoutMultiplier = 0;
  t.WriteTotalTimeoutConstant = 1;
  return SetCommTimeouts(h, &t) != 0;
}

struct queue_state {
  DWORD errors = 0;
  DWORD in = 0;
  DWORD out = 0;
};

int read_queues(int fd, queue_state* q) {
  COMSTAT stat{};
  DWORD errors = 0;
  if (!ClearCommError(handle_of(fd), &errors, &stat)) return last_code();
  q->errors = errors;
  q->in = stat.cbInQue;
  q->out = stat.cbOutQue;
  return RC_SUCCESS;
}

template <typename Ready>
int wait_until(int fd, int timeout_ms, bool* ready, Ready is_ready) {
  *ready = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    queue_state q;
    const int rc = read_queues(fd, &q);
    // A port that failed counts as ready: the next read or write says why.
    if (rc != RC_SUCCESS) {
      *ready = true;
      return RC_SUCCESS;
    }
    if (is_ready(q)) {
      *ready = true;
      return RC_SUCCESS;
    }
    if (std::chrono::steady_clock::now() >= deadline) return RC_SUCCESS;
    std::this_thread::sleep_for(std::chrono::milliseconds(WAIT_STEP_MS));
  }
}

// --- Line settings -------------------------------------------------------------

constexpr BYTE parity_codes[] = {NOPARITY, ODDPARITY, EVENPARITY, MARKPARITY, SPACEPARITY};
constexpr BYTE stop_codes[] = {ONESTOPBIT, ONE5STOPBITS, TWOSTOPBITS};

bool encode_line(const serial_line& line, DCB* dcb) {
  if (line.baud <= 0 || line.data_bits < 5 || line.data_bits > 8) return false;
  if (line.parity < 0 || line.parity > 4 || line.stop_bits < 0 || line.stop_bits > 2) return false;
  dcb->BaudRate = static_cast<DWORD>(line.baud);
  dcb->ByteSize = static_cast<BYTE>(line.data_bits);
  dcb->Parity = parity_codes[line.parity];
  dcb->StopBits = stop_codes[line.stop_bits];
  dcb->fBinary = TRUE;
  dcb->fParity = line.parity != 0 ? TRUE : FALSE;
  dcb->fOutxCtsFlow = line.rts_cts ? TRUE : FALSE;
  dcb->fRtsControl = line.rts_cts ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
  dcb->fOutxDsrFlow = FALSE;
  dcb->fDtrControl = DTR_CONTROL_ENABLE;
  dcb->fDsrSensitivity = FALSE;
  dcb->fOutX = FALSE;
  dcb->fInX = FALSE;
  dcb->fNull = FALSE;
  dcb->fAbortOnError = FALSE;
  return true;
}

void decode_line(const DCB& dcb, serial_line* line) {
  line->baud = static_cast<int>(dcb.BaudRate);
  line->data_bits = dcb.ByteSize;
  line->parity = 0;
  for (int i = 0; i < 5; ++i) {
    if (parity_codes[i] == dcb.Parity) line->parity = i;
  }
  line->stop_bits = dcb.StopBits == TWOSTOPBITS ? 2 : dcb.StopBits == ONE5STOPBITS ? 1 : 0;
  line->rts_cts = dcb.fOutxCtsFlow != 0;
}

}  // namespace

// --- Port paths ---------------------------------------------------------------

int serial_register_port(int n, const char* path) {
  if (n < 1 || path == nullptr || *path == '\0') return 0;
  port_registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  r.paths[n] = path;
  return 1;
}

int serial_unregister_port(int n) {
  port_registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  return r.paths.erase(n) > 0 ? 1 : 0;
}

int serial_port_path(int n, char* path, std::size_t size) {
  if (n < 1 || path == nullptr) return 0;
  const std::string p = path_of(n);
  if (p.size() >= size) return 0;
  std::memcpy(path, p.c_str(), p.size() + 1);
  return 1;
}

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

// --- Open ports --------------------------------------------------------------

int serial_open(int n, int* fd) {
  *fd = -1;
  if (n < 1) return RC_FILE_NOT_FOUND;
  const std::wstring path = wide_of(path_of(n));
  if (path.empty()) return RC_FILE_NOT_FOUND;
  // No sharing: the system refuses a second open with "access denied".
  const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return open_error_code(GetLastError());
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  // A file or another device answers no communications call: not a port.
  if (!GetCommState(h, &dcb) || !make_immediate(h)) {
    CloseHandle(h);
    return RC_FILE_NOT_FOUND;
  }
  // A driver that cannot size its queues keeps its own sizes.
  SetupComm(h, QUEUE_BYTES, QUEUE_BYTES);
  *fd = fd_of(h);
  return RC_SUCCESS;
}

int serial_close(int fd) { return result_of(CloseHandle(handle_of(fd))); }

int serial_get_line(int fd, serial_line* line) {
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(handle_of(fd), &dcb)) return last_code();
  decode_line(dcb, line);
  return RC_SUCCESS;
}

int serial_set_line(int fd, const serial_line& line) {
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(handle_of(fd), &dcb)) return last_code();
  if (!encode_line(line, &dcb)) return RC_INVALID_PARAMETER;
  // SetCommState leaves the previous settings in place when it fails.
  return result_of(SetCommState(handle_of(fd), &dcb));
}

int serial_purge(int fd) {
  return result_of(PurgeComm(handle_of(fd), PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT |
                                                PURGE_TXABORT));
}

int serial_purge_output(int fd) {
  return result_of(PurgeComm(handle_of(fd), PURGE_TXCLEAR | PURGE_TXABORT));
}

int serial_set_modem_line(int fd, serial_modem_line which, bool raised) {
  DWORD function = 0;
  if (which == serial_modem_line::dtr) {
    function = raised ? SETDTR : CLRDTR;
  } else {
    function = raised ? SETRTS : CLRRTS;
  }
  return result_of(EscapeCommFunction(handle_of(fd), function));
}

int serial_input_queue(int fd, std::uint32_t* bytes) {
  queue_state q;
  const int rc = read_queues(fd, &q);
  if (rc == RC_SUCCESS) *bytes = q.in;
  return rc;
}

int serial_output_queue(int fd, std::uint32_t* bytes) {
  queue_state q;
  const int rc = read_queues(fd, &q);
  if (rc == RC_SUCCESS) *bytes = q.out;
  return rc;
}

// The communications API reports which errors happened since the last look
// and clears them, but keeps no totals the way the Linux driver does; the
// seam answers as a driver without counters does there.
int serial_error_counts(int /*fd*/, serial_error_totals* /*totals*/) {
  return SERIAL_RC_NOT_SUPPORTED;
}

int serial_write_some(int fd, const void* data, std::size_t length, std::size_t* done) {
  *done = 0;
  DWORD written = 0;
  const DWORD ask = length > MAXDWORD ? MAXDWORD : static_cast<DWORD>(length);
  if (!WriteFile(handle_of(fd), data, ask, &written, nullptr)) {
    const DWORD e = GetLastError();
    if (e != ERROR_TIMEOUT && e != ERROR_COUNTER_TIMEOUT) return last_code();
  }
  *done = written;
  return RC_SUCCESS;
}

int serial_read_some(int fd, void* buffer, std::size_t size, std::size_t* done) {
  *done = 0;
  DWORD read = 0;
  const DWORD ask = size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
  if (!ReadFile(handle_of(fd), buffer, ask, &read, nullptr)) return last_code();
  *done = read;
  return RC_SUCCESS;
}

int serial_wait_writable(int fd, int timeout_ms, bool* ready) {
  return wait_until(fd, timeout_ms, ready,
                    [](const queue_state& q) { return q.out < OUTPUT_ROOM_BYTES; });
}

int serial_wait_readable(int fd, int timeout_ms, bool* ready) {
  return wait_until(fd, timeout_ms, ready, [](const queue_state& q) { return q.in > 0; });
}

}  // namespace volm
