#include "comm/com_rs232.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstddef>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_map>
#include <utility>

#include "platform/check.h"
#include "platform/last_error.h"
#include "platform/result_codes.h"
#include "platform/serial.h"
#include "support/useful.h"

// Baud rates: only the termios speed constants are taken. Linux can set any
// rate through the termios2 ioctls (BOTHER), but their record clashes with
// the C library's termios in one source file and would need a second,
// hand-kept copy of a kernel structure. The rates PC serial ports and USB
// adapters run at are all in the standard list; a rate outside it (such as
// 14400, or 2625000 of a unit's own line) is refused with 87, so the caller
// learns at once that the port cannot run at it.

namespace volm {
namespace {

// Time-out values as the port's reads and writes use them, in milliseconds.
constexpr unsigned read_interval_ms = 20;  // a gap this long ends a collecting read
constexpr unsigned read_per_byte_ms = 10;
constexpr unsigned write_per_byte_ms = 10;
constexpr unsigned write_constant_ms = 100;
// How often a write looks whether its bytes have left the port.
constexpr long double drain_poll_ms = 1.0L;

struct port_timeouts {
  bool immediate_reads = true;
  unsigned read_interval = 0;
  unsigned read_multiplier = 0;
  unsigned read_constant = 0;
  unsigned write_multiplier = write_per_byte_ms;
  unsigned write_constant = write_constant_ms;
};

// Everything we know about one open port. termios has no time-outs and no
// DTR/DSR handshake, so both live here.
struct port_record {
  explicit port_record(int descriptor) : fd(descriptor) {}
  port_record(const port_record&) = delete;
  port_record& operator=(const port_record&) = delete;
  ~port_record() {
    if (fd >= 0) serial_close(fd);
  }

  int fd;
  port_timeouts timeouts;
  bool dtr_dsr = false;             // requested, remembered, not performed
  bool counts_line_errors = false;  // the driver keeps error totals
  serial_error_totals seen;         // totals at the last look
};

// Handles are numbers handed out once and never reused, so a handle that
// was closed is recognised as such (6) instead of reaching another port.
class handle_table {
 public:
  rs232_handle add(std::unique_ptr<port_record> record) {
    std::lock_guard<std::mutex> guard(lock_);
    const rs232_handle h = next_++;
    records_.emplace(h, std::move(record));
    return h;
  }
  port_record* find(rs232_handle h) {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = records_.find(h);
    return it != records_.end() ? it->second.get() : nullptr;
  }
  std::unique_ptr<port_record> take(rs232_handle h) {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = records_.find(h);
    if (it == records_.end()) return nullptr;
    std::unique_ptr<port_record> record = std::move(it->second);
    records_.erase(it);
    return record;
  }

 private:
  std::mutex lock_;
  std::unordered_map<rs232_handle, std::unique_ptr<port_record>> records_;
  rs232_handle next_ = 1;
};

handle_table& handles() {
  static handle_table table;
  return table;
}

int wait_ms(long double left) {
  if (left <= 0) return 0;
  if (left >= static_cast<long double>(INT_MAX)) return INT_MAX;
  return static_cast<int>(std::ceil(left));
}

void sleep_ms(long double ms) {
  std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(static_cast<double>(ms)));
}

bool flow_valid(int flow) { return flow >= FLOW_NONE && flow <= FLOW_BOTH; }

// DTR is raised in every mode: where the table asks for the DTR handshake,
// the tty layer has none and a raised DTR is the nearest it can offer. RTS is
// raised unless the driver drives it (CRTSCTS). A device without modem lines
// takes the set-up all the same.
int raise_modem_lines(const port_record& port, bool rts_by_driver) {
  int rc = serial_set_modem_line(port.fd, serial_modem_line::dtr, true);
  if (rc == RC_SUCCESS && !rts_by_driver) {
    rc = serial_set_modem_line(port.fd, serial_modem_line::rts, true);
  }
  return rc == SERIAL_RC_NOT_SUPPORTED ? RC_SUCCESS : rc;
}

int apply_setup(port_record& port, int baud, int data_bits, int parity, int stop_bits, int flow) {
  if (!flow_valid(flow)) return RC_INVALID_PARAMETER;
  serial_line line;
  line.baud = baud;
  line.data_bits = data_bits;
  line.parity = parity;
  line.stop_bits = stop_bits;
  line.rts_cts = (flow & FLOW_RTS_CTS) != 0;
  const int rc = serial_set_line(port.fd, line);
  if (rc != RC_SUCCESS) return rc;
  port.dtr_dsr = (flow & FLOW_DTR_DSR) != 0;
  return raise_modem_lines(port, line.rts_cts);
}

void apply_timeouts(port_record& port, unsigned timeout_ms) {
  port_timeouts t;
  if (timeout_ms > 0) {
    t.immediate_reads = false;
    t.read_interval = read_interval_ms;
    t.read_multiplier = read_per_byte_ms;
    t.read_constant = timeout_ms;
  }
  port.timeouts = t;
}

void note_error_totals(port_record& port) {
  port.counts_line_errors = serial_error_counts(port.fd, &port.seen) == RC_SUCCESS;
}

// 13 when the driver's error totals moved since the last look, else 0.
int new_line_errors(port_record& port) {
  if (!port.counts_line_errors) return RC_SUCCESS;
  serial_error_totals now;
  if (serial_error_counts(port.fd, &now) != RC_SUCCESS) return RC_SUCCESS;
  const bool changed = !(now == port.seen);
  port.seen = now;
  return changed ? RC_INVALID_DATA : RC_SUCCESS;
}

int pending_of(port_record& port, std::uint32_t* bytes) {
  const int errors = new_line_errors(port);
  const int rc = serial_input_queue(port.fd, bytes);
  return rc != RC_SUCCESS ? rc : errors;
}

// Hands bytes to the driver until all are taken or the deadline passes.
int push_bytes(const port_record& port, const unsigned char* data, std::uint32_t length,
               long double deadline, std::uint32_t* sent) {
  while (*sent < length) {
    std::size_t moved = 0;
    int rc = serial_write_some(port.fd, data + *sent, length - *sent, &moved);
    if (rc != RC_SUCCESS) return rc;
    *sent += static_cast<std::uint32_t>(moved);
    if (*sent == length) break;
    const long double left = deadline - clock_ms();
    if (left <= 0) return RC_TIMEOUT;
    bool ready = false;
    rc = serial_wait_writable(port.fd, wait_ms(left), &ready);
    if (rc != RC_SUCCESS) return rc;
  }
  return RC_SUCCESS;
}

// Waits until the driver's output queue is empty. Bytes still queued at the
// deadline are discarded, as a timed-out write sends no more, and do not
// count as written. A driver that cannot tell its queue is taken as empty.
int wait_until_sent(const port_record& port, long double deadline, std::uint32_t* sent) {
  for (;;) {
    std::uint32_t queued = 0;
    if (serial_output_queue(port.fd, &queued) != RC_SUCCESS || queued == 0) {
      return RC_SUCCESS;
    }
    const long double left = deadline - clock_ms();
    if (left <= 0) {
      serial_purge_output(port.fd);
      *sent -= std::min(queued, *sent);
      return RC_TIMEOUT;
    }
    sleep_ms(std::min(drain_poll_ms, left));
  }
}

// With a read time-out set, a read that found data goes on until the buffer
// is full, the line has been quiet for the interval, or the total time is up.
int collect_more(const port_record& port, unsigned char* buffer, std::uint32_t size,
                 long double start, std::size_t* got) {
  const port_timeouts& t = port.timeouts;
  const long double deadline = start + static_cast<long double>(t.read_multiplier) * size +
                               static_cast<long double>(t.read_constant);
  while (*got < size) {
    const long double left = deadline - clock_ms();
    if (left <= 0) break;
    bool ready = false;
    int rc = serial_wait_readable(
        port.fd, wait_ms(std::min(left, static_cast<long double>(t.read_interval))), &ready);
    if (rc != RC_SUCCESS) return rc;
    if (!ready) break;
    std::size_t more = 0;
    rc = serial_read_some(port.fd, buffer + *got, size - *got, &more);
    if (rc != RC_SUCCESS) return rc;
    if (more == 0) break;  // the other side hung up
    *got += more;
  }
  return RC_SUCCESS;
}

port_record* record_of(rs232_handle h) {
  VOLM_CHECK_NAMED(h, "hPort");
  return handles().find(h);
}

int modem_line(rs232_handle h, serial_modem_line which, int state) {
  port_record* port = record_of(h);
  const int rc =
      port != nullptr ? serial_set_modem_line(port->fd, which, state == 1) : RC_INVALID_HANDLE;
  if (rc != RC_SUCCESS) set_last_error(rc);
  return rc == RC_SUCCESS ? 1 : 0;
}

rs232_handle open_port(int port, int baud, int data_bits, int parity, int stop_bits, int flow) {
  int fd = -1;
  int rc = serial_open(port, &fd);
  if (rc != RC_SUCCESS) {
    set_last_error(rc);
    return 0;
  }
  auto record = std::make_unique<port_record>(fd);
  rc = apply_setup(*record, baud, data_bits, parity, stop_bits, flow);
  if (rc != RC_SUCCESS) {
    set_last_error(rc);
    return 0;  // the record closes the port
  }
  apply_timeouts(*record, 0);
  serial_purge(record->fd);
  note_error_totals(*record);
  return handles().add(std::move(record));
}

}  // namespace

rs232_handle com_rs232_open(int port, int baud, int data_bits, int parity, int stop_bits, int flow,
                            int in_queue, int out_queue) {
  // The driver sizes its own queues here; the suggested sizes have no use.
  static_cast<void>(in_queue);
  static_cast<void>(out_queue);
  try {
    return open_port(port, baud, data_bits, parity, stop_bits, flow);
  } catch (const std::bad_alloc&) {
    set_last_error(RC_OUTOFMEMORY);
    return 0;
  }
}

int com_rs232_setup(rs232_handle h, int baud, int data_bits, int parity, int stop_bits, int flow,
                    int in_queue, int out_queue) {
  static_cast<void>(in_queue);
  static_cast<void>(out_queue);
  port_record* port = record_of(h);
  if (port == nullptr) return RC_INVALID_HANDLE;
  return apply_setup(*port, baud, data_bits, parity, stop_bits, flow);
}

int com_rs232_get_setup(rs232_handle h, int* baud, int* data_bits, int* parity, int* stop_bits,
                        int* flow) {
  port_record* port = record_of(h);
  if (port == nullptr) return RC_INVALID_HANDLE;
  serial_line line;
  const int rc = serial_get_line(port->fd, &line);
  if (rc != RC_SUCCESS) return rc;
  if (baud != nullptr) *baud = line.baud;
  if (data_bits != nullptr) *data_bits = line.data_bits;
  if (parity != nullptr) *parity = line.parity;
  if (stop_bits != nullptr) *stop_bits = line.stop_bits;
  if (flow != nullptr) {
    *flow = (line.rts_cts ? FLOW_RTS_CTS : 0) | (port->dtr_dsr ? FLOW_DTR_DSR : 0);
  }
  return RC_SUCCESS;
}

int com_rs232_set_timeout(rs232_handle h, unsigned timeout_ms) {
  port_record* port = record_of(h);
  if (port == nullptr) return RC_INVALID_HANDLE;
  apply_timeouts(*port, timeout_ms);
  return RC_SUCCESS;
}

int com_rs232_get_timeout(rs232_handle h, unsigned* timeout_ms) {
  port_record* port = record_of(h);
  if (port == nullptr) return RC_INVALID_HANDLE;
  if (timeout_ms != nullptr) *timeout_ms = port->timeouts.read_constant;
  return RC_SUCCESS;
}

int com_rs232_pending(rs232_handle h, std::uint32_t* bytes) {
  VOLM_CHECK_NAMED(h, "hPort");
  VOLM_CHECK_NAMED(bytes, "bytes");
  port_record* port = handles().find(h);
  if (port == nullptr) return RC_INVALID_HANDLE;
  return pending_of(*port, bytes);
}

int com_rs232_available(rs232_handle h) {
  std::uint32_t bytes = 0;
  if (com_rs232_pending(h, &bytes) != RC_SUCCESS) return -1;
  return static_cast<int>(std::min<std::uint32_t>(bytes, INT_MAX));
}

int com_rs232_purge(rs232_handle h) {
  port_record* port = record_of(h);
  if (port == nullptr) return RC_INVALID_HANDLE;
  return serial_purge(port->fd);
}

int com_rs232_dtr(rs232_handle h, int state) {
  return modem_line(h, serial_modem_line::dtr, state);
}

int com_rs232_rts(rs232_handle h, int state) {
  return modem_line(h, serial_modem_line::rts, state);
}

int com_rs232_write(rs232_handle h, const void* data, std::uint32_t length, std::uint32_t* count) {
  port_record* port = record_of(h);
  std::uint32_t sent = 0;
  int rc = RC_SUCCESS;
  if (data != nullptr && length > 0) {
    if (port == nullptr) {
      rc = RC_INVALID_HANDLE;
    } else {
      const port_timeouts& t = port->timeouts;
      const long double deadline = clock_ms() +
                                   static_cast<long double>(t.write_multiplier) * length +
                                   static_cast<long double>(t.write_constant);
      rc = push_bytes(*port, static_cast<const unsigned char*>(data), length, deadline, &sent);
      if (rc == RC_SUCCESS || rc == RC_TIMEOUT) {
        const int drained = wait_until_sent(*port, deadline, &sent);
        if (rc == RC_SUCCESS) rc = drained;
      }
    }
  }
  if (count != nullptr) *count = sent;
  return rc;
}

int com_rs232_read(rs232_handle h, void* buffer, std::uint32_t size, std::uint32_t* count) {
  VOLM_CHECK_NAMED(h, "hPort");
  VOLM_CHECK_NAMED(count, "bread");
  *count = 0;
  if (buffer == nullptr || size == 0) return RC_SUCCESS;
  port_record* port = handles().find(h);
  if (port == nullptr) return RC_INVALID_HANDLE;
  const long double start = clock_ms();
  std::uint32_t waiting = 0;
  // Line errors are reported by com_rs232_pending only; the data waits for
  // the next read.
  if (pending_of(*port, &waiting) != RC_SUCCESS || waiting == 0) return RC_SUCCESS;
  auto* bytes = static_cast<unsigned char*>(buffer);
  std::size_t got = 0;
  int rc = serial_read_some(port->fd, bytes, size, &got);
  if (rc == RC_SUCCESS && !port->timeouts.immediate_reads) {
    rc = collect_more(*port, bytes, size, start, &got);
  }
  *count = static_cast<std::uint32_t>(got);
  return rc;
}

int com_rs232_close(rs232_handle h) {
  VOLM_CHECK_NAMED(h, "hPort");
  std::unique_ptr<port_record> port = handles().take(h);
  if (port == nullptr) {
    set_last_error(RC_INVALID_HANDLE);
    return 0;
  }
  const int rc = serial_close(std::exchange(port->fd, -1));
  if (rc != RC_SUCCESS) {
    set_last_error(rc);
    return 0;
  }
  return 1;
}

int com_rs232_exists(int port) {
  int fd = -1;
  if (serial_open(port, &fd) != RC_SUCCESS) return 0;
  serial_close(fd);
  return 1;
}

int com_rs232_valid(rs232_handle h) { return h != 0 ? 1 : 0; }

}  // namespace volm
