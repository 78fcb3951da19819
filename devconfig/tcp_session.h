// One connection of a device operation over TCP: the communication state
// filled for the Ethernet medium, opened in the order every operation uses,
// and closed with its buffers released on every way out.
#pragma once

#include <cstdint>

#include "comm/comfce.h"

namespace volm {

struct tcp_session_settings {
  std::uint32_t connect_timeout_ms = 500;
  std::uint32_t reply_timeout_ms = 500;
  bool log_as_text = false;   // text dialogue: escaped text; frames: hexadecimal
  std::uint32_t heap_tx = 0;  // both non-zero: ask for heap buffers of these sizes
  std::uint32_t heap_rx = 0;
};

class tcp_session {
 public:
  tcp_session(const char16_t* host, std::uint16_t port, const tcp_session_settings& settings);
  tcp_session(const tcp_session&) = delete;
  tcp_session& operator=(const tcp_session&) = delete;
  ~tcp_session();

  // Buffers, connection, then one immediate read that throws away whatever
  // the unit sent on its own since the connect, so that it cannot be taken
  // for the answer to our first request. That read's result is not ours to
  // judge: a broken connection shows in the first transaction.
  int open();

  comfce_st& state() { return c_; }
  const comfce_st& state() const { return c_; }

 private:
  comfce_st c_{};
};

}  // namespace volm
