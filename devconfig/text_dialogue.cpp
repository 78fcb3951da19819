#include "devconfig/text_dialogue.h"

#include <cstdio>
#include <cstring>

#include "comm/comfce.h"
#include "devconfig/tcp_session.h"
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

struct dialogue_settings {
  std::uint32_t timeout_ms;
  bool heap_buffers;
};

// One connection of the dialogue: text commands, one answer line each.
class dialogue_session {
 public:
  dialogue_session(const char16_t* host, std::uint16_t port, dialogue_settings settings)
      : session_(host, port, session_settings(settings)) {}

  int open() { return session_.open(); }

  // Sends one command line and reads one answer line into rx, without its
  // line feed. A receive buffer filled up without a line feed is no answer:
  // the unit is talking but has not finished a line within what we accept
  // (a prefix like "DTr" at its start proves nothing), so it ends like a
  // unit that never answered.
  int command(const std::string& line) {
    comfce_st& c = session_.state();
    VOLM_CHECK(line.size() < c.tx_size);
    std::memcpy(c.tx, line.c_str(), line.size() + 1);
    std::uint32_t received = 0;
    c.rx[0] = '\0';
    const int result = comfce_query_tx(&c, static_cast<std::uint32_t>(line.size()), &received);
    c.rx[received] = '\0';  // rx has spare bytes beyond rx_size
    if (result != 0) return result;
    return ozu_answer_line(c.rx, received, c.eol);
  }

  bool answer_begins_with(const char* prefix) const {
    return std::strncmp(session_.state().rx, prefix, std::strlen(prefix)) == 0;
  }

  // The answer's text after a prefix known to be there.
  const char* answer_after(const char* prefix) const {
    return session_.state().rx + std::strlen(prefix);
  }

 private:
  static tcp_session_settings session_settings(dialogue_settings settings) {
    tcp_session_settings s;
    s.connect_timeout_ms = connect_timeout_ms;
    s.reply_timeout_ms = settings.timeout_ms;
    s.log_as_text = true;
    if (settings.heap_buffers) {
      s.heap_tx = baud_tx_size;
      s.heap_rx = baud_rx_size;
    }
    return s;
  }

  tcp_session session_;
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

}  // namespace

int ozu_answer_line(char* rx, std::uint32_t received, int eol) {
  rx[received] = '\0';
  if (received == 0 || static_cast<unsigned char>(rx[received - 1]) != static_cast<unsigned>(eol)) {
    rx[0] = '\0';
    return RC_TIMEOUT;
  }
  rx[received - 1] = '\0';
  return RC_SUCCESS;
}

// One hexadecimal digit after optional spaces; anything else reads as 0.
unsigned ozu_baud_code_of(const char* rest) {
  while (*rest == ' ') ++rest;
  return hex_to_uint_n(rest, 1);
}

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
      ozu_baud_index_of_code(ozu_baud_code_of(session.answer_after("BSr")), rec->baud_index);
  rec->marker = 0;
  rec->baud_index = static_cast<std::uint8_t>(index);
  rec->line_format = 0;
  rec->zero = 0;
  return RC_SUCCESS;
}

}  // namespace volm
