/*
 * Runs the simulator's single-threaded event loop. Each round polls a wake pipe, the shared
 * discovery socket, every unit's TCP listeners and every open connection, then runs due timers,
 * datagrams, accepts, writes and reads, and ends with a sweep that closes finished connections.
 * Request frames are routed to target units and handed to the first module that claims the
 * command; accepted connections go to the first module serving the unit's port, and modules act
 * back through the sim_context methods implemented here. Units can move or reboot, which ends
 * their connections and rebuilds their listeners, with vacated_ and rebooting_ kept for datagram
 * routing and answers. open() must succeed before run(), and request_stop() ends run().
 */
#include "sim/sim_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>

#include "protocol/byte_order.h"
#include "sim/log_text.h"

namespace volm::sim {
namespace {

// Requests are small; anything longer is cut and then fails the frame check.
constexpr std::size_t DATAGRAM_CAPACITY = DEV_FRAME_MAX_SIZE;
// Per wake-up limits, so that one busy socket cannot starve the others.
constexpr int DATAGRAMS_PER_WAKE = 64;
constexpr int ACCEPTS_PER_WAKE = 16;
// Each readable event brings one recv of at most this size, so a module sees data in chunks no
// larger than this.
constexpr std::size_t TCP_READ_CHUNK = 4096;
// Most bytes one connection may have queued: with 60 KiB queued, an 8 KiB send goes past 64 KiB
// and closes the connection.
constexpr std::size_t TCP_PENDING_LIMIT = 64 * 1024;

// Size is checked first so the magic and the checksum are read only inside the datagram.
bool is_request_frame(const std::uint8_t* data, std::size_t size) {
  return size >= DEV_FRAME_OVERHEAD &&
         detail::get_le16(data + DEV_FRAME_OFFSET_MAGIC) == DEV_FRAME_MAGIC_REQUEST &&
         frame_check(data, size);
}

}  // namespace

sim_server::sim_server(std::vector<sim_unit> units, module_list modules, sim_log& log,
                       sim_server_options options)
    : units_(std::move(units)), modules_(std::move(modules)), log_(log), options_(options) {}

sim_server::~sim_server() = default;

int sim_server::open(std::string* error) {
  // Runs before the first datagram, since is_request_frame relies on frame_check.
  frame_crc_setup();
  if (!open_wake_pipe(&wake_read_, &wake_write_)) {
    *error = "cannot create the wake-up pipe";
    return -1;
  }
  udp_ = open_discovery_socket(options_.udp_port, error);
  if (!udp_.valid()) return -1;
  // With udp_port 0 the kernel picks the port; the real one is kept for the log lines.
  udp_port_ = bound_port(udp_.get());
  for (std::size_t i = 0; i < units_.size(); ++i) {
    // A failure undoes the listeners of every unit opened so far and the UDP socket; the wake pipe
    // stays.
    if (open_unit_listeners(i, error) != 0) {
      listeners_.clear();
      udp_.reset();
      return -1;
    }
  }
  return 0;
}

// Every listener of one unit at its current address; the first failure
// stops and is described in *error (the listeners opened so far stay).
int sim_server::open_unit_listeners(std::size_t unit, std::string* error) {
  const sim_unit& u = units_[unit];
  for (std::uint16_t port : u.tcp_ports) {
    // Computed in long so an offset that leaves the port range is caught: 10001 plus 20000 gives
    // 30001, but 80 minus 100 gives -20 and is refused.
    const long real = static_cast<long>(port) + options_.tcp_port_offset;
    if (real < 1 || real > 65535) {
      *error = "TCP port " + std::to_string(port) + " plus the offset is not a port";
      return -1;
    }
    const auto bound = static_cast<std::uint16_t>(real);
    unique_fd fd = open_listener(u.address, bound, error);
    if (!fd.valid()) return -1;
    // Keeps both the unit-side port, which picks the module, and the bound port, which goes into
    // the connection's local endpoint.
    listeners_.emplace(next_listener_id_++, listener{std::move(fd), unit, u.address, port, bound});
  }
  return 0;
}

void sim_server::end_unit_connections(std::size_t unit) {
  // Only marks them: they still send what is queued, and drop_finished_connections closes them
  // with reason restart once empty.
  for (auto& [id, c] : connections_)
    if (c.info.unit == unit) c.restarting = true;
}

void sim_server::restart_unit(std::size_t unit, std::uint32_t address) {
  if (unit >= units_.size()) return;
  // Connections end even when the address stays the same, like a unit restarting its network in
  // place.
  end_unit_connections(unit);
  sim_unit& u = units_[unit];
  if (address == u.address) return;
  log_.line("move unit=" + u.name + " from=" + ipv4_text(u.address) + " to=" + ipv4_text(address));
  // The old address is remembered so a unicast to it reaches no unit instead of falling back to
  // every unit; the new one is taken off because a unit lives there again.
  vacated_.insert(u.address);
  vacated_.erase(address);
  u.address = address;
  move_unit_listeners(unit);
}

// A unit that moved is gone from its old address at once; where the new one
// cannot be bound (not local, taken) it listens nowhere, like a real unit
// that moved out of reach, and the simulator carries on.
void sim_server::move_unit_listeners(std::size_t unit) {
  // All of this unit's listeners close first, so it stops listening at the old address whatever
  // happens next.
  std::erase_if(listeners_, [unit](const auto& item) { return item.second.unit == unit; });
  const sim_unit& u = units_[unit];
  // A rebooting unit opens its listeners when it is back, wherever it is then.
  if (u.tcp_ports.empty() || rebooting_.contains(unit)) return;
  std::string why;
  if (!usable_unit_address(u.address))
    why = ipv4_text(u.address) + " is not an address a unit can listen on";
  else if (open_unit_listeners(unit, &why) == 0)
    return;
  // open_unit_listeners may have opened some ports before failing; removing them leaves the unit
  // listening nowhere rather than on part of its ports.
  std::erase_if(listeners_, [unit](const auto& item) { return item.second.unit == unit; });
  log_.line("move-failed unit=" + u.name + " to=" + ipv4_text(u.address) + " error=\"" + why +
            "\"");
}

void sim_server::reboot_unit(std::size_t unit, long silent_ms) {
  if (unit >= units_.size() || rebooting_.contains(unit)) return;
  end_unit_connections(unit);
  // Marked before its listeners go, so a restart_unit during the silence moves the address but
  // opens nothing.
  rebooting_.insert(unit);
  // Closing the listeners refuses connections at once, as a unit whose
  // network is down would never complete them.
  std::erase_if(listeners_, [unit](const auto& item) { return item.second.unit == unit; });
  log_.line("restart unit=" + units_[unit].name + " silent_ms=" + std::to_string(silent_ms));
  // Not through after(): the timer limit must never keep a unit away for good.
  timers_.push({clock::now() + std::chrono::milliseconds(silent_ms), next_timer_order_++,
                [this, unit](sim_context&) { unit_back(unit); }});
}

void sim_server::unit_back(std::size_t unit) {
  // Cleared before move_unit_listeners, which opens nothing for a unit still marked as rebooting.
  rebooting_.erase(unit);
  log_.line("back unit=" + units_[unit].name + " address=" + ipv4_text(units_[unit].address));
  move_unit_listeners(unit);
}

void sim_server::request_stop() {
  if (!wake_write_.valid()) return;
  // Any byte will do: run() stops as soon as the read end reports an event and never reads it.
  const char byte = 's';
  [[maybe_unused]] const ssize_t n = ::write(wake_write_.get(), &byte, 1);
}

int sim_server::run() {
  std::vector<pollfd> fds;
  std::vector<std::uint64_t> listener_ids;  // listener id of each listener entry
  std::vector<std::uint64_t> ids;           // connection id of each connection entry
  for (;;) {
    fds.clear();
    listener_ids.clear();
    ids.clear();
    // Fixed layout: slot 0 is the wake pipe, slot 1 the discovery socket, then listeners in
    // listener_ids order, then connections in ids order; the index arithmetic below relies on it.
    fds.push_back({wake_read_.get(), POLLIN, 0});
    fds.push_back({udp_.get(), POLLIN, 0});
    for (const auto& [id, l] : listeners_) {
      fds.push_back({l.fd.get(), POLLIN, 0});
      listener_ids.push_back(id);
    }
    for (const auto& [id, c] : connections_) {
      // Write readiness is asked for only while bytes are queued; otherwise poll would return at
      // once for every writable socket.
      const short events = static_cast<short>(POLLIN | (c.pending.empty() ? 0 : POLLOUT));
      fds.push_back({c.fd.get(), events, 0});
      ids.push_back(id);
    }
    const int n = ::poll(fds.data(), fds.size(), poll_timeout_ms());
    // An interrupted poll falls through so timers still run; any other poll error ends the loop
    // like a stop.
    if (n < 0 && errno != EINTR) break;
    if (fds[0].revents != 0) break;
    // Timers run first, so a move or reboot they cause already holds for this round's datagrams
    // and accepts.
    run_due_timers();
    if (fds[1].revents & POLLIN) serve_datagrams();
    // Modules may have moved units (and so listeners) since the poll: entries
    // are looked up by id, and a listener that is gone is skipped.
    for (std::size_t i = 0; i < listener_ids.size(); ++i) {
      if ((fds[2 + i].revents & POLLIN) == 0) continue;
      auto it = listeners_.find(listener_ids[i]);
      if (it != listeners_.end()) accept_all(it->first);
    }
    // Derived from listener_ids taken before the poll, not from listeners_, which may have changed
    // since.
    const std::size_t first_connection = 2 + listener_ids.size();
    for (std::size_t i = 0; i < ids.size(); ++i) {
      const short revents = fds[first_connection + i].revents;
      // A connection erased earlier in this round, for example by a module's tcp_reset, is
      // skipped.
      auto it = connections_.find(ids[i]);
      if (it == connections_.end() || revents == 0) continue;
      // Flushing first lets queued bytes leave before a read that finds the peer gone drops the
      // queue.
      if (revents & POLLOUT) flush_connection(it->second);
      if (revents & (POLLIN | POLLHUP | POLLERR)) read_connection(it->second);
    }
    // Closing happens only here, so the connection references used above stay valid for the whole
    // round.
    drop_finished_connections();
  }
  // The iterator advances before close_connection erases its entry.
  for (auto it = connections_.begin(); it != connections_.end();) close_connection(it++, "stop");
  listeners_.clear();
  udp_.reset();
  log_.line("stop");
  return 0;
}

// Sleeps until the earliest timer or the earliest idle deadline, or forever (-1) when there is
// neither. A deadline 1.2 ms away rounds up to 2, a past one gives 0, and anything past a minute
// is capped at 60000.
int sim_server::poll_timeout_ms() const {
  std::optional<clock::time_point> next;
  if (!timers_.empty()) next = timers_.top().due;
  const auto idle = std::chrono::milliseconds(options_.tcp_idle_ms);
  for (const auto& [id, c] : connections_) {
    const auto deadline = c.last_activity + idle;
    if (!next || deadline < *next) next = deadline;
  }
  if (!next) return -1;
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - clock::now()).count();
  return static_cast<int>(std::clamp<long long>(wait, 0, 60000));
}

void sim_server::run_due_timers() {
  while (!timers_.empty() && timers_.top().due <= clock::now()) {
    // Copied and popped before it runs, since the action may push new timers and change the top.
    auto action = timers_.top().action;
    timers_.pop();
    action(*this);
  }
}

void sim_server::after(long delay_ms, std::function<void(sim_context&)> action) {
  // Past the limit the timer is dropped with a log line; reboot_unit pushes its own timer without
  // this check.
  if (timers_.size() >= options_.max_timers) {
    log_.line("timer-dropped reason=limit");
    return;
  }
  timers_.push(
      {clock::now() + std::chrono::milliseconds(delay_ms), next_timer_order_++, std::move(action)});
}

void sim_server::serve_datagrams() {
  std::array<std::uint8_t, DATAGRAM_CAPACITY> buffer;
  // Stops at an empty socket or after the per-wake limit; what is left keeps the socket readable
  // for the next poll.
  for (int i = 0; i < DATAGRAMS_PER_WAKE; ++i) {
    net::ipv4_endpoint source;
    std::uint32_t destination = 0;
    int interface_index = 0;
    const long n = receive_datagram(udp_.get(), buffer.data(), buffer.size(), &source,
                                    &destination, &interface_index);
    if (n < 0) return;
    serve_datagram(buffer.data(), static_cast<std::size_t>(n), source, destination,
                   interface_index);
  }
}

void sim_server::serve_datagram(const std::uint8_t* data, std::size_t size,
                                net::ipv4_endpoint source, std::uint32_t destination,
                                int interface_index) {
  // The command is read whenever the header fits, even for a bad frame, so the log can show it;
  // otherwise it is 0.
  const bool valid = is_request_frame(data, size);
  const std::uint16_t command =
      size >= DEV_FRAME_HEADER_SIZE ? detail::get_le16(data + DEV_FRAME_OFFSET_COMMAND) : 0;
  // A unicast to one unit's address is for that unit only; anything else
  // (a broadcast, the host's own address) reaches every unit. Our own units'
  // datagrams are never answered, so two simulators cannot start a loop.
  std::vector<std::size_t> targets;
  // Datagrams from a unit address get no targets, but are still logged and passed on with an empty
  // list.
  if (!is_unit_address(source.addr)) {
    for (std::size_t i = 0; i < units_.size(); ++i)
      if (units_[i].address == destination && usable_unit_address(destination))
        targets.push_back(i);
    if (targets.empty() && !vacated_.contains(destination))
      for (std::size_t i = 0; i < units_.size(); ++i) targets.push_back(i);
  }
  // Only a valid frame gets a module; any other is logged and dropped.
  sim_module* module = valid ? module_for_command(command) : nullptr;
  std::string line =
      "udp " + endpoint_text(source) + " -> " + endpoint_text({destination, udp_port_}) +
      " magic=" + (size >= 2 ? hex16(detail::get_le16(data)) : "-") +
      " cmd=" + (size >= DEV_FRAME_HEADER_SIZE ? hex16(command) : "-") +
      " len=" + std::to_string(size) + " frame=" + (valid ? "ok" : "bad") +
      " units=" + std::to_string(targets.size()) + " module=" + (module ? module->name() : "none");
  log_.line(line);
  if (!module) return;
  // A rebooting unit hears nothing; the others still answer.
  std::erase_if(targets, [this, command](std::size_t unit) {
    // Each rebooting target gets one noreply line and is removed; the module may then see an empty
    // list.
    if (!rebooting_.contains(unit)) return false;
    log_.line("noreply unit=" + ipv4_text(units_[unit].address) + " name=" + units_[unit].name +
              " cmd=" + hex16(command) + " fault=none reason=restarting");
    return true;
  });
  sim_request request;
  request.frame = data;
  request.size = size;
  request.command = command;
  request.payload = data + DEV_FRAME_OFFSET_PAYLOAD;
  // payload_size comes from the frame's length field, not from the datagram size.
  request.payload_size = detail::get_le16(data + DEV_FRAME_OFFSET_LENGTH);
  request.source = source;
  request.destination = destination;
  request.interface_index = interface_index;
  // By default the module calls on_datagram once for each unit left after routing and reboot
  // filtering.
  module->on_request(*this, targets, request);
}

int sim_server::send_from_unit(std::size_t unit, net::ipv4_endpoint to, const std::uint8_t* data,
                               std::size_t size, const std::string& note) {
  // Source port 0 keeps the shared discovery socket with the unit's address as source, and
  // interface 0 leaves the way out to routing.
  return send_unit_datagram(unit, to, 0, 0, data, size, note);
}

int sim_server::answer_from_unit(std::size_t unit, const sim_reply_path& path,
                                 const std::uint8_t* data, std::size_t size,
                                 const std::string& note) {
  if (unit >= units_.size()) return -1;
  const sim_unit& u = units_[unit];
  net::ipv4_endpoint to = path.requester;
  int interface_index = 0;
  if (u.answer_by == sim_unit::answer_mode::broadcast) {
    to.addr = INADDR_BROADCAST;
    interface_index = path.interface_index;
  } else if (u.answer_by == sim_unit::answer_mode::subnet_broadcast) {
    const std::uint32_t mask = u.configured.mask ? u.configured.mask : htonl(0xFFFFFF00u);
    to.addr = u.address | ~mask;
    interface_index = path.interface_index;
  }
  // reply_port 0 sends through the shared socket; any other value binds a socket of its own at the
  // unit's address and that port.
  return send_unit_datagram(unit, to, interface_index, u.reply_port, data, size, note);
}

int sim_server::send_unit_datagram(std::size_t unit, net::ipv4_endpoint to, int interface_index,
                                   std::uint16_t source_port, const std::uint8_t* data,
                                   std::size_t size, const std::string& note) {
  if (unit >= units_.size() || !udp_.valid()) return -1;
  const sim_unit& u = units_[unit];
  std::string why = "the unit has no usable address";
  // Without this a unit at 0.0.0.0 would answer from whatever address the
  // kernel picks. A late answer due while the unit reboots is lost with it.
  int rc = -1;
  // A rebooting unit sends nothing even with a usable address, and the attempt is logged as failed
  // for that reason.
  if (rebooting_.contains(unit))
    why = "the unit is restarting";
  else if (usable_unit_address(u.address) && source_port != 0)
    rc = send_datagram_from_port(u.address, source_port, to, data, size, &why, interface_index);
  else if (usable_unit_address(u.address))
    rc = send_datagram_from(udp_.get(), u.address, to, data, size, &why, interface_index);
  // Every attempt is logged, sent or not, with the error only on failure.
  std::string line =
      std::string(rc == 0 ? "reply" : "reply-failed") + " unit=" + ipv4_text(u.address) +
      " name=" + u.name + " to=" + endpoint_text(to) +
      " magic=" + (size >= 2 ? hex16(detail::get_le16(data)) : "-") + " cmd=" +
      (size >= DEV_FRAME_HEADER_SIZE ? hex16(detail::get_le16(data + DEV_FRAME_OFFSET_COMMAND))
                                     : "-") +
      " len=" + std::to_string(size);
  if (source_port != 0) line += " from-port=" + std::to_string(source_port);
  if (!note.empty()) line += " " + note;
  if (rc != 0) line += " error=\"" + why + "\"";
  log_.line(line);
  return rc;
}

void sim_server::accept_all(std::uint64_t listener_id) {
  // Capped per wake-up like datagrams; the listener stays readable and is served again next round.
  for (int i = 0; i < ACCEPTS_PER_WAKE; ++i) {
    // Looked up each time: a module's accept hook may have moved the unit.
    const auto found = listeners_.find(listener_id);
    if (found == listeners_.end()) return;
    const listener& l = found->second;
    net::ipv4_endpoint peer;
    unique_fd fd = accept_pending(l.fd.get(), &peer);
    // Ends when nothing is pending, the non-blocking accept giving an invalid descriptor.
    if (!fd.valid()) return;
    const net::ipv4_endpoint local{l.address, l.bound_port};
    // Past the limit the connection is accepted and closed at once, so the peer sees a close
    // rather than waiting in the backlog.
    if (connections_.size() >= options_.max_connections) {
      log_.line("tcp-refused " + endpoint_text(local) + " from " + endpoint_text(peer) +
                " reason=limit");
      continue;  // fd closes here
    }
    connection c;
    c.fd = std::move(fd);
    c.info.id = next_connection_id_++;
    c.info.unit = l.unit;
    c.info.port = l.port;
    c.info.local = local;
    c.info.peer = peer;
    // The module is picked by the unit-side port, before the offset, so an offset never changes
    // which protocol a port speaks.
    c.module = module_for_port(l.unit, l.port);
    c.last_activity = clock::now();
    log_.line("tcp-accept " + endpoint_text(local) + " from " + endpoint_text(peer) +
              " unit=" + units_[l.unit].name + " port=" + std::to_string(l.port) +
              " module=" + (c.module ? c.module->name() : "none"));
    // The hook gets the info inside the map entry, whose address stays fixed while the entry
    // lives, so the session stored there lives as long as the connection.
    auto [it, inserted] = connections_.emplace(c.info.id, std::move(c));
    if (it->second.module) it->second.module->on_tcp_accept(*this, it->second.info);
  }
}

void sim_server::read_connection(connection& c) {
  std::array<std::uint8_t, TCP_READ_CHUNK> buffer;
  // One chunk per readable event; what is left makes poll report the socket again next round.
  const ssize_t n = ::recv(c.fd.get(), buffer.data(), buffer.size(), MSG_DONTWAIT);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
  // Zero means the peer closed, negative a real error; either way the queue, session and module go
  // and the descriptor closes here, and the sweep then erases the entry without a second log line.
  if (n <= 0) {
    // The peer has gone; nothing more can be said to it.
    c.pending.clear();
    c.closing = true;
    c.info.session.reset();
    c.module = nullptr;
    log_.line("tcp-close " + endpoint_text(c.info.local) + " from " + endpoint_text(c.info.peer) +
              " reason=" + (n == 0 ? "peer" : "error"));
    c.fd.reset();
    return;
  }
  // Input counts as activity even when no module takes it, so the idle deadline moves on any data.
  c.last_activity = clock::now();
  const auto size = static_cast<std::size_t>(n);
  log_.line("tcp-data " + endpoint_text(c.info.local) + " from " + endpoint_text(c.info.peer) +
            " len=" + std::to_string(size));
  // Closing and restarting connections are still read to notice the peer leaving, but their data
  // reaches no module.
  if (c.module && !c.closing && !c.restarting)
    c.module->on_tcp_data(*this, c.info, buffer.data(), size);
}

void sim_server::flush_connection(connection& c) {
  // Sends until the queue is empty or the socket is full; MSG_NOSIGNAL keeps a vanished peer from
  // raising SIGPIPE.
  while (!c.pending.empty() && c.fd.valid()) {
    const ssize_t n =
        ::send(c.fd.get(), c.pending.data(), c.pending.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    // A send error drops the queue and marks the connection closing, so the sweep closes it.
    if (n < 0) {
      c.pending.clear();
      c.closing = true;
      return;
    }
    // A partial send removes only what left: 10 bytes sent of 25 queued leaves 15.
    c.pending.erase(0, static_cast<std::size_t>(n));
    c.last_activity = clock::now();
  }
}

void sim_server::tcp_send(std::uint64_t id, const std::uint8_t* data, std::size_t size) {
  auto it = connections_.find(id);
  // Bytes for a closing connection are dropped silently; restarting ones still take bytes, which
  // is how an answer goes out after restart_unit.
  if (it == connections_.end() || it->second.closing) return;
  connection& c = it->second;
  if (c.pending.size() + size > TCP_PENDING_LIMIT) {
    log_.line("tcp-overflow " + endpoint_text(c.info.local) + " from " +
              endpoint_text(c.info.peer));
    c.pending.clear();
    c.closing = true;
    return;
  }
  c.pending.append(reinterpret_cast<const char*>(data), size);
  // Tries to send at once; what the socket cannot take yet waits for POLLOUT.
  flush_connection(c);
}

std::optional<std::size_t> sim_server::tcp_queued(std::uint64_t id) const {
  const auto it = connections_.find(id);
  if (it == connections_.end() || !it->second.fd.valid() || it->second.closing ||
      it->second.restarting)
    return std::nullopt;
  return it->second.pending.size();
}

// Only marks it; the sweep closes it once the queue has drained.
void sim_server::tcp_close(std::uint64_t id) {
  auto it = connections_.find(id);
  if (it != connections_.end()) it->second.closing = true;
}

void sim_server::tcp_reset(std::uint64_t id) {
  auto it = connections_.find(id);
  if (it == connections_.end() || !it->second.fd.valid()) return;
  // A zero linger time makes the close send a reset instead of a FIN.
  const linger abort_now{1, 0};
  ::setsockopt(it->second.fd.get(), SOL_SOCKET, SO_LINGER, &abort_now, sizeof abort_now);
  // Erasing the entry destroys its unique_fd, and that close sends the reset.
  close_connection(it, "reset");
}

void sim_server::drop_finished_connections() {
  const auto now = clock::now();
  const auto idle = std::chrono::milliseconds(options_.tcp_idle_ms);
  for (auto it = connections_.begin(); it != connections_.end();) {
    // The iterator advances before any erase, so removing the current entry cannot break the loop.
    connection& c = (it++)->second;
    // No descriptor means read_connection already closed and logged it. Closing and restarting
    // connections wait for an empty queue, and any connection silent past tcp_idle_ms closes,
    // bytes still queued or not.
    if (!c.fd.valid())
      connections_.erase(c.info.id);
    else if (c.closing && c.pending.empty())
      close_connection(connections_.find(c.info.id), "unit");
    else if (c.restarting && c.pending.empty())
      close_connection(connections_.find(c.info.id), "restart");
    else if (now - c.last_activity >= idle)
      close_connection(connections_.find(c.info.id), "idle");
  }
}

void sim_server::close_connection(std::map<std::uint64_t, connection>::iterator it,
                                  const char* reason) {
  const connection& c = it->second;
  // Connections whose peer left were logged by read_connection already and are erased without a
  // line.
  if (c.fd.valid())
    log_.line("tcp-close " + endpoint_text(c.info.local) + " from " + endpoint_text(c.info.peer) +
              " reason=" + reason);
  connections_.erase(it);
}

sim_module* sim_server::module_for_command(std::uint16_t command) const {
  for (const auto& m : modules_)
    if (m->handles_command(command)) return m.get();
  return nullptr;
}

sim_module* sim_server::module_for_port(std::size_t unit, std::uint16_t port) const {
  for (const auto& m : modules_)
    if (m->serves_tcp(units_[unit], port)) return m.get();
  return nullptr;
}

// Only current addresses count; an address a unit has moved away from no longer marks a datagram
// as a unit's own.
bool sim_server::is_unit_address(std::uint32_t address) const {
  return std::any_of(units_.begin(), units_.end(),
                     [address](const sim_unit& u) { return u.address == address; });
}

}  // namespace volm::sim
