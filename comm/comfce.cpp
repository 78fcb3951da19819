#include "comm/comfce.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "comm/com_eth.h"
#include "comm/com_rs232.h"
#include "comm/comfce_log.h"
#include "platform/check.h"
#include "platform/last_error.h"
#include "platform/result_codes.h"
#include "support/useful.h"

namespace volm {
namespace {

// Pause between two polls of a reply: a reply is seen within about this
// long of its arrival.
constexpr auto poll_pause = std::chrono::milliseconds(2);
// A drain ends when nothing is pending; this only stops a peer that never
// stops sending from holding the caller for ever.
constexpr long double drain_limit_ms = 2000.0L;

void check_record(const comfce_st* hC) { VOLM_CHECK_NAMED(hC != nullptr, "hC"); }

bool is_ethernet(const comfce_st* hC) { return hC->type == COMFCE_ETHERNET; }

net::socket_t socket_of(const comfce_st* hC) { return static_cast<net::socket_t>(hC->handle); }
rs232_handle port_of(const comfce_st* hC) { return static_cast<rs232_handle>(hC->handle); }

long double elapsed_ms(long double start) { return clock_ms() - start; }

void pause_between_polls() { std::this_thread::sleep_for(poll_pause); }

// A heap block belongs to the record only while own_buffers is set and tx
// points somewhere else than the built-in area.
bool holds_heap_block(const comfce_st* hC) {
  return hC->own_buffers != 0 && hC->tx != nullptr && hC->tx != hC->tx_area;
}

void use_builtin_areas(comfce_st* hC) {
  hC->own_buffers = 0;
  hC->tx_size = COMFCE_TX_BUILTIN;
  hC->rx_size = COMFCE_RX_BUILTIN;
  hC->tx = hC->tx_area;
  hC->rx = hC->rx_area;
}

int allocate_heap_block(comfce_st* hC) {
  if (hC->tx_size <= COMFCE_TX_BUILTIN) hC->tx_size = COMFCE_TX_BUILTIN;
  if (hC->rx_size < COMFCE_RX_BUILTIN) hC->rx_size = COMFCE_RX_BUILTIN;
  // Counts and offsets into the block are 32-bit; a block they cannot
  // address is as unavailable as one the heap cannot give.
  const std::uint64_t bytes = std::uint64_t{hC->tx_size} + hC->rx_size + COMFCE_SPARE;
  void* block = bytes <= UINT32_MAX ? std::calloc(static_cast<std::size_t>(bytes), 1) : nullptr;
  if (block == nullptr) {
    hC->tx = nullptr;
    hC->rx = nullptr;
    return RC_OUTOFMEMORY;
  }
  hC->tx = static_cast<char*>(block);
  hC->rx = hC->tx + hC->tx_size;
  return RC_SUCCESS;
}

void release_buffers(comfce_st* hC) {
  if (holds_heap_block(hC)) std::free(hC->tx);
  hC->tx = nullptr;
  hC->rx = nullptr;
}

// --- port label ---

void append_ascii(std::u16string* out, const std::string& text) {
  for (char c : text) out->push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
}

std::u16string host_text(const comfce_st* hC) {
  std::u16string host;
  for (std::size_t i = 0; i < COMFCE_HOST_CHARS && hC->host[i] != u'\0'; ++i) {
    host.push_back(hC->host[i]);
  }
  return host;
}

std::u16string ethernet_label(const comfce_st* hC) {
  std::u16string suffix;
  append_ascii(&suffix, ":" + std::to_string(hC->tcp_port));
  std::u16string host = host_text(hC);
  const std::size_t room = COMFCE_PORT_NAME_CHARS - 1 - suffix.size();
  if (host.size() > room) host.resize(room);
  return host + suffix;
}

// --- logged operations ---

void count_result(comfce_st* hC, int result) {
  if (result != 0) {
    ++hC->errors;
  } else {
    hC->errors = 0;
  }
}

void store(std::uint32_t* count, std::uint32_t value) {
  if (count != nullptr) *count = value;
}

// The sent column shows what went out; after a failed write, the whole
// request, so that the log tells what could not be sent.
std::uint32_t logged_request_length(int write_result, std::uint32_t length, std::uint32_t sent) {
  return write_result != 0 ? length : sent;
}

// Length of the NUL-terminated text in tx, never looking past tx_size.
std::uint32_t tx_text_length(const comfce_st* hC) {
  VOLM_CHECK(hC->tx != nullptr && hC->rx != nullptr);
  const void* end = std::memchr(hC->tx, '\0', hC->tx_size);
  if (end == nullptr) return hC->tx_size;
  return static_cast<std::uint32_t>(static_cast<const char*>(end) - hC->tx);
}

// The text transaction behind comfce_query and comfce_command.
int text_transaction(comfce_st* hC, bool strip_terminator) {
  const std::uint32_t n = tx_text_length(hC);
  if (n > 0) comfce_purge(hC);  // an empty command only waits for a line
  std::uint32_t sent = 0;
  const int written = comfce_write(hC, hC->tx, n, &sent);
  if (written != 0) {
    count_result(hC, written);
    comfce_log(hC, written, hC->tx, n, nullptr, 0);
    return written;
  }
  std::uint32_t received = 0;
  hC->rx[0] = '\0';
  const int result = comfce_read_line(hC, hC->rx, hC->rx_size, &received, hC->timeout);
  hC->rx[received] = '\0';  // rx has spare bytes beyond rx_size
  count_result(hC, result);
  comfce_log(hC, result, hC->tx, sent, hC->rx, received);
  if (strip_terminator && received > 0 &&
      static_cast<unsigned char>(hC->rx[received - 1]) == static_cast<unsigned>(hC->eol)) {
    hC->rx[received - 1] = '\0';
  }
  return result;
}

// A request of `length` bytes of tx must stay inside the send buffer.
int check_tx_length(comfce_st* hC, std::uint32_t length) {
  if (hC->tx != nullptr && length <= hC->tx_size) return RC_SUCCESS;
  count_result(hC, RC_INVALID_PARAMETER);
  comfce_log(hC, RC_INVALID_PARAMETER, nullptr, 0, nullptr, 0);
  return RC_INVALID_PARAMETER;
}

// Shared by comfce_drain and comfce_drain_timed: reads and discards while
// something is pending, until nothing is, a read brings no byte (a closed
// TCP connection stays readable for ever) or limit_ms have passed.
int drain_loop(comfce_st* hC, void* buffer, std::uint32_t size, long double limit_ms) {
  comfce_purge(hC);
  const long double start = clock_ms();
  while (comfce_pending(hC) != 0) {
    if (elapsed_ms(start) >= limit_ms) return RC_SUCCESS;
    std::uint32_t got = 0;
    const int result = comfce_read(hC, buffer, size, &got);
    if (result != 0) return result;
    if (got == 0) return RC_SUCCESS;
  }
  return RC_SUCCESS;
}

}  // namespace

// --- Layer start and stop ------------------------------------------------------

int comfce_startup() { return com_eth_startup(); }

int comfce_cleanup() { return com_eth_cleanup(); }

// --- Record life cycle ---------------------------------------------------------

int comfce_alloc(comfce_st* hC) {
  check_record(hC);
  // The callers set up the buffers before opening and the open does it
  // again: the first heap block must not be lost.
  release_buffers(hC);
  const bool fits_builtin = hC->tx_size <= COMFCE_TX_BUILTIN && hC->rx_size <= COMFCE_RX_BUILTIN;
  if (hC->own_buffers == 0 || fits_builtin) {
    use_builtin_areas(hC);
    return RC_SUCCESS;
  }
  return allocate_heap_block(hC);
}

int comfce_free(comfce_st* hC) {
  check_record(hC);
  release_buffers(hC);
  return RC_SUCCESS;
}

void comfce_set_port_name(comfce_st* hC) {
  check_record(hC);
  std::u16string label;
  if (is_ethernet(hC)) {
    label = ethernet_label(hC);
  } else if (hC->type == COMFCE_USB) {
    label = u"USB";
  } else {
    append_ascii(&label, "COM" + std::to_string(hC->com_port));
  }
  label.copy(hC->port_name, COMFCE_PORT_NAME_CHARS - 1);
  hC->port_name[label.size()] = u'\0';
}

int comfce_open(comfce_st* hC) {
  check_record(hC);
  if (hC->handle != 0) comfce_close(hC);  // never leak a connection
  std::intptr_t handle = 0;
  if (is_ethernet(hC)) {
    handle = com_eth_connect(hC->host, static_cast<std::uint16_t>(hC->tcp_port & 0xFFFFu),
                             hC->connect_timeout);
  } else {
    handle = com_rs232_open(hC->com_port, hC->baud, hC->data_bits, hC->parity, hC->stop_bits,
                            hC->flow, hC->in_queue, hC->out_queue);
  }
  const int error = handle == 0 ? last_error() : RC_SUCCESS;
  comfce_set_port_name(hC);
  if (handle == 0) return error != 0 ? error : RC_OPEN_FAILED;

  hC->handle = handle;
  const int alloc_result = comfce_alloc(hC);
  if (alloc_result != 0) {
    comfce_close(hC);
    return alloc_result;
  }
  return RC_SUCCESS;
}

int comfce_close(comfce_st* hC) {
  check_record(hC);
  if (hC->handle == 0) return 0;
  comfce_free(hC);
  const int closed = is_ethernet(hC) ? com_eth_close(socket_of(hC)) : com_rs232_close(port_of(hC));
  hC->handle = 0;
  return closed;
}

int comfce_reopen(comfce_st* hC) {
  check_record(hC);
  comfce_close(hC);
  return comfce_open(hC);
}

int comfce_is_open(const comfce_st* hC) {
  check_record(hC);
  return hC->handle != 0 ? 1 : 0;
}

// --- Raw transport operations --------------------------------------------------

int comfce_write(comfce_st* hC, const void* data, std::uint32_t length, std::uint32_t* count) {
  check_record(hC);
  if (is_ethernet(hC)) return com_eth_send(socket_of(hC), data, length, count);
  return com_rs232_write(port_of(hC), data, length, count);
}

int comfce_read(comfce_st* hC, void* buffer, std::uint32_t size, std::uint32_t* count) {
  check_record(hC);
  VOLM_CHECK_NAMED(count != nullptr, "bread");
  if (is_ethernet(hC)) return com_eth_recv(socket_of(hC), buffer, size, count);
  return com_rs232_read(port_of(hC), buffer, size, count);
}

int comfce_pending(comfce_st* hC) {
  check_record(hC);
  if (is_ethernet(hC)) return com_eth_readable(socket_of(hC));
  return com_rs232_available(port_of(hC));
}

int comfce_purge(comfce_st* hC) {
  check_record(hC);
  if (!is_ethernet(hC)) com_rs232_purge(port_of(hC));
  return RC_SUCCESS;
}

namespace {

// The polling loop of both reads: until length bytes have arrived (or, for a
// line, the end-of-line character has), the time-out has passed, or a read
// fails. The count receives what was taken in every case.
int read_until(comfce_st* hC, void* buffer, std::uint32_t length, std::uint32_t* count,
               std::uint32_t timeout_ms, bool line) {
  check_record(hC);
  char* const bytes = static_cast<char*>(buffer);
  const long double start = clock_ms();
  std::uint32_t received = 0;
  int result = RC_SUCCESS;
  for (;;) {
    std::uint32_t got = 0;
    result = comfce_read(hC, bytes + received, length - received, &got);
    if (result != 0) break;
    if (line) {
      // Only the bytes of this read are searched: a terminator can only be
      // new there.
      const unsigned char* last = find_last_byte(bytes + received, hC->eol, got);
      if (last != nullptr) {
        received = static_cast<std::uint32_t>(reinterpret_cast<const char*>(last) - bytes) + 1;
        break;
      }
    }
    received += got;
    if (received >= length) break;  // a full buffer counts as a reply
    // Without a time-out, reading n bytes is exactly one read; a line has no
    // such rule and fails unless its first read completes it.
    if (!line && timeout_ms == 0) break;
    if (elapsed_ms(start) >= timeout_ms) {
      result = RC_TIMEOUT;
      break;
    }
    pause_between_polls();
  }
  store(count, received);
  return result;
}

}  // namespace

int comfce_read_n(comfce_st* hC, void* buffer, std::uint32_t length, std::uint32_t* count,
                  std::uint32_t timeout_ms) {
  return read_until(hC, buffer, length, count, timeout_ms, false);
}

int comfce_read_line(comfce_st* hC, void* buffer, std::uint32_t length, std::uint32_t* count,
                     std::uint32_t timeout_ms) {
  return read_until(hC, buffer, length, count, timeout_ms, true);
}

int comfce_drain(comfce_st* hC, void* buffer, std::uint32_t size) {
  check_record(hC);
  return drain_loop(hC, buffer, size, drain_limit_ms);
}

int comfce_drain_timed(comfce_st* hC) {
  check_record(hC);
  return drain_loop(hC, hC->rx, hC->rx_size, static_cast<long double>(hC->timeout));
}

int comfce_drain_rx(comfce_st* hC) {
  check_record(hC);
  return comfce_drain(hC, hC->rx, hC->rx_size);
}

// --- Logged operations -----------------------------------------------------------

int comfce_send(comfce_st* hC, const void* data, std::uint32_t length, std::uint32_t* count) {
  check_record(hC);
  std::uint32_t sent = 0;
  const int result = comfce_write(hC, data, length, &sent);
  count_result(hC, result);
  comfce_log(hC, result, data, logged_request_length(result, length, sent), nullptr, 0);
  store(count, sent);
  return result;
}

int comfce_recv_n(comfce_st* hC, void* buffer, std::uint32_t length, std::uint32_t* count,
                  std::uint32_t timeout_ms) {
  check_record(hC);
  std::uint32_t received = 0;
  const int result = comfce_read_n(hC, buffer, length, &received, timeout_ms);
  count_result(hC, result);
  comfce_log(hC, result, nullptr, 0, buffer, received);
  store(count, received);
  return result;
}

int comfce_recv_line(comfce_st* hC, void* buffer, std::uint32_t length, std::uint32_t* count,
                     std::uint32_t timeout_ms) {
  check_record(hC);
  std::uint32_t received = 0;
  const int result = comfce_read_line(hC, buffer, length, &received, timeout_ms);
  count_result(hC, result);
  comfce_log(hC, result, nullptr, 0, buffer, received);
  store(count, received);
  return result;
}

int comfce_xfer(comfce_st* hC, const void* data, std::uint32_t length, void* reply,
                std::uint32_t reply_length, std::uint32_t* count, std::uint32_t timeout_ms) {
  check_record(hC);
  comfce_purge(hC);
  std::uint32_t sent = 0;
  std::uint32_t received = 0;
  int result = comfce_write(hC, data, length, &sent);
  const int written = result;
  if (written == 0) result = comfce_read_n(hC, reply, reply_length, &received, timeout_ms);
  count_result(hC, result);
  comfce_log(hC, result, data, logged_request_length(written, length, sent), reply, received);
  store(count, received);
  return result;
}

int comfce_send_tx(comfce_st* hC, std::uint32_t length) {
  check_record(hC);
  if (const int invalid = check_tx_length(hC, length); invalid != 0) return invalid;
  return comfce_send(hC, hC->tx, length, nullptr);
}

int comfce_query_tx(comfce_st* hC, std::uint32_t length, std::uint32_t* count) {
  check_record(hC);
  if (const int invalid = check_tx_length(hC, length); invalid != 0) {
    store(count, 0);
    return invalid;
  }
  comfce_purge(hC);
  std::uint32_t sent = 0;
  std::uint32_t received = 0;
  int result = comfce_write(hC, hC->tx, length, &sent);
  const int written = result;
  if (written == 0) {
    result = comfce_read_line(hC, hC->rx, hC->rx_size, &received, hC->timeout);
  }
  count_result(hC, result);
  comfce_log(hC, result, hC->tx, logged_request_length(written, length, sent), hC->rx, received);
  store(count, received);
  return result;
}

int comfce_send_cmd(comfce_st* hC) {
  check_record(hC);
  return comfce_send(hC, hC->tx, tx_text_length(hC), nullptr);
}

int comfce_query(comfce_st* hC) {
  check_record(hC);
  return text_transaction(hC, false);
}

int comfce_command(comfce_st* hC) {
  check_record(hC);
  return text_transaction(hC, true);
}

}  // namespace volm
