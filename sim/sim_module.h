// How a protocol plugs into the simulator. The server owns the sockets, the
// unit table, the timers and the log; a module is told about the requests
// of its protocol and answers through the context. Adding a protocol is
// writing one sim_module and listing it in default_modules().
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/sockets.h"
#include "sim/sim_log.h"
#include "sim/sim_units.h"

namespace volm::sim {

// A datagram on the discovery port that is a well-formed request frame
// (request magic, checksum passes); the server checks that much itself.
struct sim_request {
  const std::uint8_t* frame = nullptr;  // the whole datagram
  std::size_t size = 0;
  std::uint16_t command = 0;
  const std::uint8_t* payload = nullptr;
  std::size_t payload_size = 0;
  net::ipv4_endpoint source;      // the requester: where answers go
  std::uint32_t destination = 0;  // the address it was sent to (network order)
  int interface_index = 0;        // the interface it arrived on (0: unknown)
};

// Where a discovery answer goes back to: the requester, and the interface
// the request came in on (broadcast answers leave there).
struct sim_reply_path {
  net::ipv4_endpoint requester;
  int interface_index = 0;
};

// A module's own state for one TCP connection (a line buffer, a login...).
class sim_session {
 public:
  virtual ~sim_session() = default;
};

// One accepted TCP connection as the modules see it.
struct sim_connection {
  std::uint64_t id = 0;
  std::size_t unit = 0;      // index into the unit table
  std::uint16_t port = 0;    // unit-side port (10001, 10011, 80), before any offset
  net::ipv4_endpoint local;  // where it was accepted, offset included
  net::ipv4_endpoint peer;
  std::unique_ptr<sim_session> session;
};

// What the server offers modules. Only the server's thread calls modules,
// so nothing here needs a lock.
class sim_context {
 public:
  virtual ~sim_context() = default;
  // The unit table; modules may change units (an assignment changes an
  // address) but not add or remove them, since indexes name units.
  virtual std::vector<sim_unit>& units() = 0;
  virtual sim_log& log() = 0;
  // Sends a datagram from the unit's own address and logs it as a reply
  // line with `note` appended. 0, or -1 (also logged).
  virtual int send_from_unit(std::size_t unit, net::ipv4_endpoint to, const std::uint8_t* data,
                             std::size_t size, const std::string& note) = 0;
  // Sends a search reply or a by-MAC acknowledgement the way the unit
  // answers those (its answer_by and reply_port), logged like send_from_unit.
  virtual int answer_from_unit(std::size_t unit, const sim_reply_path& path,
                               const std::uint8_t* data, std::size_t size,
                               const std::string& note) = 0;
  // Runs the action once, about delay_ms from now, on the server's thread.
  virtual void after(long delay_ms, std::function<void(sim_context&)> action) = 0;
  // Queues bytes on a connection (a bounded queue: overflow closes it) and
  // closes a connection once its queue is sent. Unknown ids are ignored.
  virtual void tcp_send(std::uint64_t connection, const std::uint8_t* data, std::size_t size) = 0;
  virtual void tcp_close(std::uint64_t connection) = 0;
  // Drops a connection at once with a reset, whatever is queued on it.
  virtual void tcp_reset(std::uint64_t connection) = 0;
  // The bytes queued on a connection that still takes output; nothing once
  // it is gone, closing or ending with a restart. Answers sent bit by bit
  // from timers ask this before each piece.
  virtual std::optional<std::size_t> tcp_queued(std::uint64_t connection) const = 0;
  // How long a silent connection is kept (the server's --tcp-idle-ms).
  virtual long tcp_idle_ms() const = 0;
  // The unit restarts its network at `address` (its old one or a new one),
  // as a unit does after taking new IP settings: when the address changes
  // its listeners move there at once (logged as "move"; an address that
  // cannot be bound leaves it listening nowhere, logged as "move-failed").
  // Its connections take no more input; what is queued on them, also by
  // tcp_send calls made right after this one, is sent, then they close.
  // So a module restarts the unit first and then sends the answer: whoever
  // has the answer finds the unit at its new address.
  virtual void restart_unit(std::size_t unit, std::uint32_t address) = 0;
  // The unit reboots in place: its connections end as with restart_unit
  // (what is queued, also by tcp_send calls made right after, is still
  // sent), its listeners close, and for silent_ms it answers nothing on any
  // port: datagrams addressed to it are dropped ("noreply ...
  // reason=restarting") and connections are refused. Then it listens at its
  // address again. Logged as "restart" and "back". A unit already
  // rebooting ignores this.
  virtual void reboot_unit(std::size_t unit, long silent_ms) = 0;
};

class sim_module {
 public:
  virtual ~sim_module() = default;
  virtual const char* name() const = 0;

  // Datagram side: whether the module answers this request command, and the
  // request once for each unit it is addressed to (every unit for a
  // broadcast, the one unit whose address it was sent to otherwise).
  virtual bool handles_command(std::uint16_t /*command*/) const { return false; }
  virtual void on_datagram(sim_context& /*ctx*/, std::size_t /*unit*/,
                           const sim_request& /*request*/) {}
  // The whole request with every unit it is addressed to; by default one
  // on_datagram per unit. A module that logs or decides once per request
  // (not once per unit) takes this instead.
  virtual void on_request(sim_context& ctx, const std::vector<std::size_t>& units,
                          const sim_request& request) {
    for (std::size_t unit : units) on_datagram(ctx, unit, request);
  }

  // Stream side: whether the module serves a unit-side TCP port of this unit
  // (the protocol on a port may depend on the unit's family); then every
  // connection accepted there and every chunk of bytes it brings (at most a
  // few kilobytes at a time; the module buffers what it needs).
  virtual bool serves_tcp(const sim_unit& /*unit*/, std::uint16_t /*port*/) const { return false; }
  virtual void on_tcp_accept(sim_context& /*ctx*/, sim_connection& /*connection*/) {}
  virtual void on_tcp_data(sim_context& /*ctx*/, sim_connection& /*connection*/,
                           const std::uint8_t* /*data*/, std::size_t /*size*/) {}
};

using module_list = std::vector<std::unique_ptr<sim_module>>;

// The modules of every protocol the simulator speaks, in the order they are
// asked; the first that claims a command or port gets it.
module_list default_modules();

}  // namespace volm::sim
