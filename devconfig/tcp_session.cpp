/*
 * Fills the Ethernet communication state from the host, port and settings when constructed. open()
 * then allocates buffers, connects and discards one read. The destructor closes and frees that
 * state, whichever way the owner leaves.
 */
#include "devconfig/tcp_session.h"

#include "platform/result_codes.h"

namespace volm {

tcp_session::tcp_session(const char16_t* host, std::uint16_t port,
                         const tcp_session_settings& settings) {
  c_.type = COMFCE_ETHERNET;
  std::size_t n = 0;
  // Copies at most COMFCE_HOST_CHARS - 1 characters and always terminates, so a longer host is cut
  // short.
  for (; n + 1 < COMFCE_HOST_CHARS && host[n] != u'\0'; ++n) c_.host[n] = host[n];
  c_.host[n] = u'\0';
  c_.tcp_port = port;
  c_.connect_timeout = settings.connect_timeout_ms;
  c_.timeout = settings.reply_timeout_ms;
  c_.eol = '\n';
  c_.log_text = settings.log_as_text ? 1 : 0;
  if (settings.heap_tx != 0 && settings.heap_rx != 0) {
    c_.own_buffers = 1;
    c_.tx_size = settings.heap_tx;
    c_.rx_size = settings.heap_rx;
  }
}

tcp_session::~tcp_session() {
  comfce_close(&c_);
  comfce_free(&c_);
}

int tcp_session::open() {
  if (const int alloc = comfce_alloc(&c_); alloc != RC_SUCCESS) return alloc;
  if (const int opened = comfce_open(&c_); opened != RC_SUCCESS) return opened;
  comfce_read_n(&c_, c_.rx, c_.rx_size, nullptr, 0);
  return RC_SUCCESS;
}

}  // namespace volm
