/*
 * Helpers the command-port modules share around a connection's stream_session: buffering arrived
 * bytes, capping an unfinished request, sending answers at the tcp_drip pace or replacing them
 * with a reset, and log text. A module calls take_bytes, parses whole requests out of the buffer,
 * answers each through reset_instead and send_answer, then calls within_limit on what remains. The
 * finished flag, set by within_limit, reset_instead or the module, makes take_bytes drop all later
 * input.
 */
#include "sim/stream_session.h"

#include <memory>

#include "sim/misbehaviour.h"
#include "sim/sim_net.h"

namespace volm::sim {

stream_session& session_of(sim_connection& connection) {
  // Created lazily, so a connection that never receives data has no session.
  if (!connection.session) connection.session = std::make_unique<stream_session>();
  // Every session on the command port is made here, so the cast is safe.
  return static_cast<stream_session&>(*connection.session);
}

bool take_bytes(sim_connection& connection, const std::uint8_t* data, std::size_t size) {
  stream_session& session = session_of(connection);
  if (session.finished) return false;
  session.buffer.append(reinterpret_cast<const char*>(data), size);
  return true;
}

bool within_limit(sim_context& ctx, sim_connection& connection, std::size_t limit,
                  const char* module) {
  stream_session& session = session_of(connection);
  // The limit is inclusive: a remainder of exactly limit bytes is kept.
  if (session.buffer.size() <= limit) return true;
  ctx.log().line("tcp-oversize " + connection_text(ctx, connection) + " module=" + module +
                 " buffered=" + std::to_string(session.buffer.size()) +
                 " limit=" + std::to_string(limit));
  session.buffer.clear();
  // shrink_to_fit releases the memory the oversized request took, and finished makes take_bytes
  // drop whatever the peer still sends before the close completes.
  session.buffer.shrink_to_fit();
  session.finished = true;
  ctx.tcp_close(connection.id);
  return false;
}

namespace {

void drip_bytes(sim_context& ctx, std::uint64_t id, std::shared_ptr<const std::string> text,
                std::size_t at, long every_ms) {
  // Stops once every byte is sent or tcp_queued has no value for the id; the text stays alive only
  // through the pending timer's shared copy.
  if (at >= text->size() || !ctx.tcp_queued(id)) return;
  ctx.tcp_send(id, reinterpret_cast<const std::uint8_t*>(text->data() + at), 1);
  // Each byte schedules the next, so a 5-byte answer with tcp_drip_ms 1000 sends its first byte at
  // once and its last after 4000 ms.
  ctx.after(every_ms, [id, text, at, every_ms](sim_context& c) {
    drip_bytes(c, id, text, at + 1, every_ms);
  });
}

}  // namespace

void send_answer(sim_context& ctx, sim_connection& connection, const std::string& bytes) {
  const sim_unit& unit = ctx.units()[connection.unit];
  // An empty answer sends nothing and starts no drip.
  if (bytes.empty()) return;
  if (unit.misbehaviour & MIS_TCP_DRIP) {
    drip_bytes(ctx, connection.id, std::make_shared<const std::string>(bytes), 0, unit.tcp_drip_ms);
    return;
  }
  ctx.tcp_send(connection.id, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

std::string misbehave_field(unsigned misbehaviours) {
  return misbehaviours == 0 ? std::string() : " misbehave=" + misbehaviours_text(misbehaviours);
}

bool reset_instead(sim_context& ctx, sim_connection& connection, const std::string& line) {
  if ((ctx.units()[connection.unit].misbehaviour & MIS_TCP_RESET) == 0) return false;
  ctx.log().line(line + " misbehave=tcp_reset");
  stream_session& session = session_of(connection);
  // A finished session with an empty buffer ends the caller's parsing and makes take_bytes drop
  // later bytes.
  session.finished = true;
  session.buffer.clear();
  ctx.tcp_reset(connection.id);
  return true;
}

std::string connection_text(sim_context& ctx, const sim_connection& connection) {
  return "unit=" + ctx.units()[connection.unit].name + " at=" + endpoint_text(connection.local);
}

}  // namespace volm::sim
