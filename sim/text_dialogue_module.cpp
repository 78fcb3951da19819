/*
 * Answers the line-based text dialogue on a unit's command port: each request ends in a line feed
 * and is matched against the identify, baud and network-settings commands, getting a one-line
 * answer shaped by the unit's faults and misbehaviours. on_tcp_data splits the session buffer into
 * lines and lets reset_instead cut the connection. It builds each answer through answer_text_line
 * and plain_answer, logs it, applies accepted settings and sends the answer. The partial line left
 * over is bounded by TEXT_LINE_LIMIT.
 */
#include "sim/text_dialogue_module.h"

#include <cstdio>
#include <cstring>

#include "protocol/dev_frame.h"
#include "sim/log_text.h"
#include "sim/misbehaviour.h"
#include "sim/stream_session.h"

namespace volm::sim {
namespace {

constexpr char NSWO_PREFIX[] = "#NSwO";
// sizeof counts the NUL, hence minus one: 5.
constexpr std::size_t NSWO_PREFIX_SIZE = sizeof NSWO_PREFIX - 1;
// "#NSwO" dd "I" 8 "M" 8 "G" 8
constexpr std::size_t NSWO_LINE_SIZE = NSWO_PREFIX_SIZE + 2 + 3 * (1 + 8);

int upper_hex_digit(char c) {
  // Only uppercase hex is accepted, so a lowercase digit makes the whole line fail to parse.
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// `count` bytes of two hexadecimal digits each from text into out.
bool read_hex_bytes(const char* text, std::size_t count, std::uint8_t* out) {
  for (std::size_t i = 0; i < count; ++i) {
    // Reads 2·count characters with no end check; callers keep them inside the line through its
    // fixed length.
    const int hi = upper_hex_digit(text[2 * i]), lo = upper_hex_digit(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[i] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  return true;
}

// One address after its letter; its bytes land in memory in dotted order,
// which is the network order the unit table holds.
bool read_address(const std::string& line, std::size_t at, char letter, std::uint32_t* out) {
  if (line[at] != letter) return false;
  std::uint8_t bytes[4];
  if (!read_hex_bytes(line.data() + at + 1, 4, bytes)) return false;
  std::memcpy(out, bytes, 4);
  return true;
}

std::string baud_answer(const sim_unit& unit) {
  char text[8];
  // Only the low four bits are reported, as one uppercase hex digit; the 8-byte buffer fits
  // "BSrF\n" and its NUL.
  std::snprintf(text, sizeof text, "BSr%X\n", static_cast<unsigned>(unit.dip_baud_code & 0x0F));
  return text;
}

// The answer's first half, without its line feed: the peer waits for a line
// end that never comes.
std::string half_line(const std::string& answer) {
  // For example "DTr\n" loses its line feed to "DTr", then keeps (3+1)/2 = 2 characters, "DT"; odd
  // lengths round up.
  const std::string line = answer.substr(0, answer.size() - 1);
  return line.substr(0, (line.size() + 1) / 2);
}

text_answer plain_answer(const sim_unit& unit, const std::string& line) {
  text_answer a;
  sim_new_settings settings;
  // Lines are compared without their line feed but with everything else, so "#DTr\r" is answered
  // "ERR\n".
  if (line == "#DTr") {
    const bool dtx = (unit.faults & FAULT_IDENTIFY_DTX) != 0;
    a.text = dtx ? "DTx\n" : "DTr\n";
    if (dtx) a.fault = "identify_dtx";
  } else if (line == "#BSr") {
    a.text = baud_answer(unit);
  } else if (parse_nswo_line(line, &settings)) {
    if (unit.faults & FAULT_NSWO_REFUSED) {
      a.text = "ERR\n";
      a.fault = "nswo_refused";
    } else {
      a.text = "NSwO\n";
      a.take_settings = true;
      a.settings = settings;
    }
  } else {
    a.text = "ERR\n";
  }
  return a;
}

}  // namespace

bool parse_nswo_line(const std::string& line, sim_new_settings* out) {
  // The line must be exactly 34 characters: the prefix, two hex digits for DHCP, then I, M and G
  // each followed by eight hex digits.
  if (line.size() != NSWO_LINE_SIZE || line.compare(0, NSWO_PREFIX_SIZE, NSWO_PREFIX) != 0)
    return false;
  std::uint8_t dhcp = 0;
  // The DHCP field must read 00 or 01.
  if (!read_hex_bytes(line.data() + NSWO_PREFIX_SIZE, 1, &dhcp) || dhcp > 1) return false;
  sim_new_settings s;
  s.dhcp = dhcp == 1;
  const std::size_t first = NSWO_PREFIX_SIZE + 2;
  if (!read_address(line, first, 'I', &s.ip.ip) ||
      !read_address(line, first + 9, 'M', &s.ip.mask) ||
      !read_address(line, first + 18, 'G', &s.ip.gateway))
    return false;
  *out = s;
  return true;
}

text_answer answer_text_line(const sim_unit& unit, const std::string& line) {
  // tcp_silent wins over every other answer: empty text means nothing is sent and no settings are
  // taken.
  if (unit.faults & FAULT_TCP_SILENT) {
    text_answer a;
    a.fault = "tcp_silent";
    return a;
  }
  text_answer a = plain_answer(unit, line);
  // Applied after plain_answer, so it cuts whatever answer the unit would give, ERR included.
  if (unit.faults & FAULT_TCP_SHORT) {
    a.text = half_line(a.text);
    a.fault = "tcp_short";
  }
  return a;
}

bool text_dialogue_module::serves_tcp(const sim_unit& unit, std::uint16_t port) const {
  return port == PORT_DEVICE_COMMAND && tcp_protocol_of(unit) == tcp_protocol::text_dialogue;
}

void text_dialogue_module::on_tcp_data(sim_context& ctx, sim_connection& connection,
                                       const std::uint8_t* data, std::size_t size) {
  if (!take_bytes(connection, data, size)) return;
  stream_session& session = session_of(connection);
  std::size_t end;
  // finished ends the loop once settings were taken, leaving the lines that follow unanswered.
  while (!session.finished && (end = session.buffer.find('\n')) != std::string::npos) {
    const std::string line = session.buffer.substr(0, end);
    // The line feed leaves the buffer with its line; a line without one stays buffered until more
    // bytes arrive.
    session.buffer.erase(0, end + 1);
    const std::string logged =
        "tcp-line " + connection_text(ctx, connection) + " line=" + quoted_text(line);
    if (reset_instead(ctx, connection, logged)) return;
    const sim_unit& unit = ctx.units()[connection.unit];
    text_answer a = answer_text_line(unit, line);
    if ((unit.misbehaviour & MIS_TEXT_UNENDED) && !a.text.empty()) {
      // The right answer's start, then filler and never a line end.
      a.text.pop_back();
      // resize pads or cuts to TEXT_UNENDED_SIZE with 'x', keeping the answer's start.
      a.text.resize(TEXT_UNENDED_SIZE, 'x');
    }
    // The logged answer is cut to its first 64 characters, and only the drip and unended
    // misbehaviours are named.
    ctx.log().line(logged + " answer=" + quoted_text(a.text.substr(0, 64)) + " fault=" + a.fault +
                   misbehave_field(unit.misbehaviour & (MIS_TCP_DRIP | MIS_TEXT_UNENDED)));
    if (a.take_settings) {
      // The unit restarts its network: what follows on this connection is lost.
      session.finished = true;
      session.buffer.clear();
      // Settings are applied before the answer is queued; the answer still goes out on this
      // connection.
      apply_settings(ctx, connection.unit, a.settings, "text");
    }
    send_answer(ctx, connection, a.text);
  }
  // After settings were taken the buffer is empty, so this check passes; it only bites on an
  // unended line left over.
  within_limit(ctx, connection, TEXT_LINE_LIMIT, name());
}

}  // namespace volm::sim
