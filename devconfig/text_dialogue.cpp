#include "devconfig/text_dialogue.h"

#include <cstdio>
#include <cstring>

#include "comm/comfce.h"
#include "platform/check.h"
#include "platform/result_codes.h"
#include "support/useful.h"

namespace volm {
namespace {

constexpr std::uint32_t connect_timeout_ms = 500;
constexpr std::uint32_t reply_timeout_ms = 500;
// Units take their time to report the rate.
constexpr std::uint32_t baud_reply_timeout_ms = 4000;
constexpr std::uint32_t baud_tx_size = 256;
constexpr std::uint32_t baud_rx_size = 8192;
constexpr std::int32_t line_feed = 10;

struct dialogue_settings {
  std::uint32_t timeout_ms;
  bool heap_buffers;
};

// One connection of the dialogue. Whatever happens after construction, the
// connection is closed and the buffers are released on the way out.
class dialogue_session {
 public:
  dialogue_session(const char16_t* host, std::uint16_t port, dialogue_settings settings) {
    c_.type = COMFCE_ETHERNET;
    std::size_t n = 0;
    for (; n + 1 < COMFCE_HOST_CHARS && host[n] != u'\0'; ++n) c_.host[n] = host[n];
    c_.host[n] = u'\0';
    c_.tcp_port = port;
    c_.connect_timeout = connect_timeout_ms;
    c_.timeout = settings.timeout_ms;
    c_.eol = line_feed;
    c_.log_text = 1;
    if (settings.heap_buffers) {
      c_.own_buffers = 1;
      c_.tx_size = baud_tx_size;
      c_.rx_size = baud_rx_size;
    }
  }
  dialogue_session(const dialogue_session&) = delete;
  dialogue_session& operator=(const dialogue_session&) = delete;
  ~dialogue_session() {
    comfce_close(&c_);
    comfce_free(&c_);
  }

  // Buffers, connection, then one immediate read that throws away whatever
  // the unit said on its own since the connect, so that it cannot be taken
  // for the answer to our first command. That read's result is not ours to
  // judge: a broken connection shows in the first transaction.
  int open() {
    if (const int alloc = comfce_alloc(&c_); alloc != 0) return alloc;
    if (const int opened = comfce_open(&c_); opened != 0) return opened;
    comfce_read_n(&c_, c_.rx, c_.rx_size, nullptr, 0);
    return RC_SUCCESS;
  }

  // Sends one command line and reads one answer line into rx, without its
  // line feed.
  int command(const std::string& line) {
    VOLM_CHECK(line.size() < c_.tx_size);
    std::memcpy(c_.tx, line.c_str(), line.size() + 1);
    return comfce_command(&c_);
  }

  bool answer_begins_with(const char* prefix) const {
    return std::strncmp(c_.rx, prefix, std::strlen(prefix)) == 0;
  }

  // The answer's text after a prefix known to be there.
  const char* answer_after(const char* prefix) const { return c_.rx + std::strlen(prefix); }

 private:
  comfce_st c_{};
};

// Runs one command; 4317 when the unit answers with anything but the
// accepted prefix (case matters).
int exchange(dialogue_session* session, const std::string& line, const char* accepted) {
  if (const int result = session->command(line); result != 0) return result;
  return session->answer_begins_with(accepted) ? RC_SUCCESS : RC_INVALID_OPERATION;
}

// A unit that does not answer "#DTr" with "DTr" does not speak the dialogue
// at all, which is a connection failure rather than a refused command.
int identify(dialogue_session* session) {
  const int result = exchange(session, "#DTr\n", "DTr");
  return result == RC_INVALID_OPERATION ? RC_FILE_INVALID : result;
}

// One hexadecimal digit after optional spaces; anything else reads as 0.
unsigned baud_code_of(const char* text) {
  while (*text == ' ') ++text;
  return hex_to_uint_n(text, 1);
}

}  // namespace

std::string ozu_network_line(const ip_settings* s) {
  VOLM_CHECK(s != nullptr);
  char line[64];
  std::snprintf(line, sizeof line, "#NSwO%02XI%02X%02X%02X%02XM%02X%02X%02X%02XG%02X%02X%02X%02X\n",
                s->dhcp, s->ip[0], s->ip[1], s->ip[2], s->ip[3], s->mask[0], s->mask[1], s->mask[2],
                s->mask[3], s->gateway[0], s->gateway[1], s->gateway[2], s->gateway[3]);
  return line;
}

unsigned ozu_baud_index_of_code(unsigned code, unsigned preset) {
  static constexpr unsigned index_of_code[] = {6, 7, 8, 9};
  return code < sizeof index_of_code / sizeof index_of_code[0] ? index_of_code[code] : preset;
}

int ozu_set_ip(const char16_t* host, std::uint16_t port, const ip_settings* s) {
  if (host == nullptr || s == nullptr) return RC_INVALID_HANDLE;
  dialogue_session session(host, port, {reply_timeout_ms, false});
  if (const int opened = session.open(); opened != 0) return opened;
  if (const int identified = identify(&session); identified != 0) return identified;
  return exchange(&session, ozu_network_line(s), "NSwO");
}

int ozu_read_baud(const char16_t* host, std::uint16_t port, serial_settings* rec) {
  if (host == nullptr || rec == nullptr) return RC_INVALID_HANDLE;
  dialogue_session session(host, port, {baud_reply_timeout_ms, true});
  if (const int opened = session.open(); opened != 0) return opened;
  if (const int identified = identify(&session); identified != 0) return identified;
  if (const int read = exchange(&session, "#BSr\n", "BSr"); read != 0) return read;
  const unsigned index =
      ozu_baud_index_of_code(baud_code_of(session.answer_after("BSr")), rec->baud_index);
  rec->marker = 0;
  rec->baud_index = static_cast<std::uint8_t>(index);
  rec->line_format = 0;
  rec->zero = 0;
  return RC_SUCCESS;
}

}  // namespace volm
