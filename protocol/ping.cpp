/*
 * Sends one ICMP echo of 32 identical bytes under a process-wide sequence number, waits for the
 * reply matching address and sequence, and maps the outcome to one of four result codes. Also
 * parses dotted IPv4 text given as UTF-16.
 */
#include "protocol/ping.h"

#include <atomic>

namespace volm {
namespace {

class icmp_guard {
 public:
  explicit icmp_guard(net::icmp_socket* s) : s_(s) {}
  ~icmp_guard() { net::icmp_close(s_); }
  icmp_guard(const icmp_guard&) = delete;
  icmp_guard& operator=(const icmp_guard&) = delete;

 private:
  net::icmp_socket* s_;
};

// Every echo of the process gets its own sequence number, so that pings
// running side by side never take each other's replies.
std::uint16_t next_sequence() {
  // The counter wraps from 65535 to 0, so sequences repeat only after that many echoes.
  static std::atomic<std::uint16_t> sequence{1};
  return sequence.fetch_add(1, std::memory_order_relaxed);
}

bool is_digit(char16_t c) { return c >= u'0' && c <= u'9'; }

// One decimal part of at most 255 at *p; advances p past its digits.
bool read_part(const char16_t*& p, std::uint32_t* part) {
  // The 255 check runs after each digit, so "300" fails at its third digit; leading zeros pass,
  // and "010" reads as 10.
  if (!is_digit(*p)) return false;
  std::uint32_t n = 0;
  for (; is_digit(*p); ++p) {
    n = n * 10 + static_cast<std::uint32_t>(*p - u'0');
    if (n > 255) return false;
  }
  *part = n;
  return true;
}

}  // namespace

int ping_device(std::uint32_t addr_network_order, unsigned timeout_ms) {
  return ping_device_with(addr_network_order, timeout_ms, ping_options{}, nullptr);
}

int ping_device_with(std::uint32_t addr_network_order, unsigned timeout_ms,
                     const ping_options& options, ping_report* report) {
  ping_report seen;
  net::icmp_socket s;
  int result = PING_NO_REPLY;
  if (!net::icmp_open(options.socket_kinds, &s)) {
    result = PING_NOT_AVAILABLE;
  } else {
    // The guard closes the socket on every path out of this branch.
    icmp_guard guard(&s);
    seen.socket_kind = s.kind;
    std::uint8_t data[PING_DATA_SIZE];
    for (auto& b : data) b = PING_DATA_BYTE;
    const std::uint16_t sequence = next_sequence();
    if (addr_network_order == 0) {
      result = PING_NO_REPLY;  // Linux would answer 0.0.0.0 from the host itself
    } else if (!net::icmp_send_echo(s, addr_network_order, sequence, data, sizeof data)) {
      result = PING_CANNOT_SEND;
    } else {
      seen.replied = net::icmp_wait_echo_reply(s, addr_network_order, sequence, timeout_ms,
                                               &seen.reply_data_size);
      // A reply of ours with any other data size still counts as no reply.
      result =
          seen.replied && seen.reply_data_size == PING_DATA_SIZE ? PING_ANSWERED : PING_NO_REPLY;
    }
  }
  // The report is filled on every path, even when no socket could be opened.
  if (report) *report = seen;
  return result;
}

int parse_ipv4_text(const char16_t* text, std::uint32_t* value_host_order) {
  if (!text || !value_host_order) return 0;
  const char16_t* p = text;
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    if (i > 0 && *p++ != u'.') return 0;
    std::uint32_t part = 0;
    if (!read_part(p, &part)) return 0;
    value = value << 8 | part;
  }
  if (*p != u'\0') return 0;
  *value_host_order = value;
  return 1;
}

}  // namespace volm
