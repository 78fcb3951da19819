#include "sim/stream_session.h"

#include "sim/sim_net.h"

namespace volm::sim {

stream_session& session_of(sim_connection& connection) {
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
  if (session.buffer.size() <= limit) return true;
  ctx.log().line("tcp-oversize " + connection_text(ctx, connection) + " module=" + module +
                 " buffered=" + std::to_string(session.buffer.size()) +
                 " limit=" + std::to_string(limit));
  session.buffer.clear();
  session.buffer.shrink_to_fit();
  session.finished = true;
  ctx.tcp_close(connection.id);
  return false;
}

std::string connection_text(sim_context& ctx, const sim_connection& connection) {
  return "unit=" + ctx.units()[connection.unit].name + " at=" + endpoint_text(connection.local);
}

}  // namespace volm::sim
