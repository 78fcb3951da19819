// Misbehaviours of a unit's configuration channel, for hostile-unit tests:
// a command port that drips or resets, web answers that are cut, endless,
// headless or padded, logins refused, serial replies of the wrong size, text
// answers without a line end. Configured per unit as "misbehave": [names];
// each one spoils one kind of answer and they combine.
#pragma once

#include <string>

namespace volm::sim {

enum sim_misbehaviour : unsigned {
  MIS_TCP_DRIP = 1u << 0,               // port 10001 answers one byte every tcp_drip_ms
  MIS_TCP_RESET = 1u << 1,              // port 10001 resets the connection at the first request
  MIS_TEXT_UNENDED = 1u << 2,           // text answers: right prefix, 2048 bytes, no line feed
  MIS_HTTP_TRAILING_BREAK = 1u << 3,    // web body followed by CR LF (counted in its length)
  MIS_HTTP_PIECES = 1u << 4,            // head and half the body, the rest 300 ms later
  MIS_HTTP_HUGE_LENGTH = 1u << 5,       // Content-Length 4000000000, the body, then silence
  MIS_HTTP_NO_HEADERS = 1u << 6,        // the body alone: no status line, no headers
  MIS_HTTP_BAD_STATUS = 1u << 7,        // status line "HTTP/1.0 2OO OK"
  MIS_HTTP_CLOSE_MID_BODY = 1u << 8,    // the whole body's length, half the body, then close
  MIS_HTTP_LOGIN_REFUSED = 1u << 9,     // every login answered 0380 (bad credentials)
  MIS_HTTP_RELOGIN_REFUSED = 1u << 10,  // logins after a restart answered 0380
  MIS_SERIAL_TRUNCATED = 1u << 11,      // the GET_SERIAL reply cut to its first 10 bytes
  MIS_SERIAL_OVERSIZED = 1u << 12,      // the GET_SERIAL reply with a 16000-byte payload
};

// http_pieces waits this long before the rest of the answer.
inline constexpr long HTTP_PIECES_GAP_MS = 300;
inline constexpr const char* HTTP_HUGE_LENGTH = "4000000000";
inline constexpr std::size_t TEXT_UNENDED_SIZE = 2048;
inline constexpr std::size_t SERIAL_TRUNCATED_SIZE = 10;
inline constexpr std::size_t SERIAL_OVERSIZED_PAYLOAD = 16000;

// The misbehaviour of a configuration name; false for an unknown name.
bool misbehaviour_from_name(const std::string& name, unsigned* misbehaviour);
// Every misbehaviour of a set joined by "+", or "none".
std::string misbehaviours_text(unsigned misbehaviours);

}  // namespace volm::sim
