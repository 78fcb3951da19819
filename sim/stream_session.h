// The per-connection state of the command-port protocols: the bytes that
// arrived but do not yet make a whole line or frame. TCP hands data over in
// arbitrary pieces, so requests are parsed from this buffer only; it is
// bounded, so a peer that never ends its request cannot grow it for ever.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "sim/sim_module.h"

namespace volm::sim {

class stream_session final : public sim_session {
 public:
  std::string buffer;     // received and not yet parsed
  bool finished = false;  // the unit restarted: later bytes are dropped unread
};

// The connection's session, created on first use.
stream_session& session_of(sim_connection& connection);

// Adds the bytes to the connection's buffer, unless the session is finished.
// False when they were dropped.
bool take_bytes(sim_connection& connection, const std::uint8_t* data, std::size_t size);

// Called after the complete requests have been taken out of the buffer: when
// what is left (an unfinished request) exceeds limit bytes the unit gives up
// on the peer: the buffer is dropped, the connection closed and a
// "tcp-oversize" line logged; false then.
bool within_limit(sim_context& ctx, sim_connection& connection, std::size_t limit,
                  const char* module);

// Sends an answer on the command port, dripped one byte every tcp_drip_ms
// when the unit plays tcp_drip.
void send_answer(sim_context& ctx, sim_connection& connection, const std::string& bytes);
// " misbehave=a+b" for a log line, or nothing when there are none.
std::string misbehave_field(unsigned misbehaviours);

// A unit playing tcp_reset drops the connection with a reset on receiving
// a request, before doing anything: the request line is logged with
// "misbehave=tcp_reset" and true returned.
bool reset_instead(sim_context& ctx, sim_connection& connection, const std::string& line);

// "unit=<name> at=<address>:<port>" for the log lines of a connection.
std::string connection_text(sim_context& ctx, const sim_connection& connection);

}  // namespace volm::sim
