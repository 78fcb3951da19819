// The simulator's event loop: one thread, one poll() over a wake pipe, the
// discovery datagram socket, every unit's TCP listeners and the accepted
// connections, plus a timer queue for answers that come later. Requests go
// to the protocol modules; the server itself logs what arrives.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <queue>
#include <set>
#include <string>
#include <vector>

#include "protocol/dev_frame.h"
#include "sim/sim_module.h"
#include "sim/sim_net.h"

namespace volm::sim {

struct sim_server_options {
  std::uint16_t udp_port = PORT_DEVICE_DISCOVERY;  // 0: any free port (see udp_port())
  int tcp_port_offset = 0;                         // added to every unit-side TCP port
  long tcp_idle_ms = 10000;                        // a connection silent this long is closed
  std::size_t max_connections = 256;
  std::size_t max_timers = 10000;  // delayed answers beyond this are dropped
};

class sim_server final : public sim_context {
 public:
  sim_server(std::vector<sim_unit> units, module_list modules, sim_log& log,
             sim_server_options options);
  ~sim_server() override;
  sim_server(const sim_server&) = delete;
  sim_server& operator=(const sim_server&) = delete;

  // Binds every socket. 0, or -1 with the reason in *error (then nothing
  // stays open).
  int open(std::string* error);
  // The bound discovery port, useful when 0 was asked for.
  std::uint16_t udp_port() const { return udp_port_; }
  // Serves until request_stop(); closes everything and returns 0.
  int run();
  // Ends run() soon. Safe from any thread and from a signal handler once
  // open() has succeeded (it only writes one byte to a pipe).
  void request_stop();
  // The descriptor request_stop() writes to, for a signal handler.
  int stop_fd() const { return wake_write_.get(); }

  std::vector<sim_unit>& units() override { return units_; }
  sim_log& log() override { return log_; }
  int send_from_unit(std::size_t unit, net::ipv4_endpoint to, const std::uint8_t* data,
                     std::size_t size, const std::string& note) override;
  int answer_from_unit(std::size_t unit, const sim_reply_path& path, const std::uint8_t* data,
                       std::size_t size, const std::string& note) override;
  void after(long delay_ms, std::function<void(sim_context&)> action) override;
  void tcp_send(std::uint64_t connection, const std::uint8_t* data, std::size_t size) override;
  void tcp_close(std::uint64_t connection) override;
  void tcp_reset(std::uint64_t connection) override;
  std::optional<std::size_t> tcp_queued(std::uint64_t connection) const override;
  long tcp_idle_ms() const override { return options_.tcp_idle_ms; }
  void restart_unit(std::size_t unit, std::uint32_t address) override;
  void reboot_unit(std::size_t unit, long silent_ms) override;

 private:
  using clock = std::chrono::steady_clock;

  struct listener {
    unique_fd fd;
    std::size_t unit;
    std::uint32_t address;  // network order
    std::uint16_t port;     // unit-side
    std::uint16_t bound_port;
  };
  struct connection {
    unique_fd fd;
    sim_connection info;
    sim_module* module = nullptr;  // null: held open, bytes only logged
    std::string pending;           // queued output
    bool closing = false;
    // The unit restarted: no more input reaches the module, but what it
    // queues is still sent before the connection closes.
    bool restarting = false;
    clock::time_point last_activity;
  };
  struct timer {
    clock::time_point due;
    std::uint64_t order;  // keeps equal due times first-in first-out
    std::function<void(sim_context&)> action;
    bool operator>(const timer& other) const {
      return due != other.due ? due > other.due : order > other.order;
    }
  };

  int poll_timeout_ms() const;
  void run_due_timers();
  void serve_datagrams();
  int send_unit_datagram(std::size_t unit, net::ipv4_endpoint to, int interface_index,
                         std::uint16_t source_port, const std::uint8_t* data, std::size_t size,
                         const std::string& note);
  void serve_datagram(const std::uint8_t* data, std::size_t size, net::ipv4_endpoint source,
                      std::uint32_t destination, int interface_index);
  int open_unit_listeners(std::size_t unit, std::string* error);
  void move_unit_listeners(std::size_t unit);
  void end_unit_connections(std::size_t unit);
  void unit_back(std::size_t unit);
  void accept_all(std::uint64_t listener_id);
  void read_connection(connection& c);
  void flush_connection(connection& c);
  void drop_finished_connections();
  void close_connection(std::map<std::uint64_t, connection>::iterator it, const char* reason);
  sim_module* module_for_command(std::uint16_t command) const;
  sim_module* module_for_port(std::size_t unit, std::uint16_t port) const;
  bool is_unit_address(std::uint32_t address) const;

  std::vector<sim_unit> units_;
  module_list modules_;
  sim_log& log_;
  sim_server_options options_;
  unique_fd wake_read_, wake_write_;
  unique_fd udp_;
  std::uint16_t udp_port_ = 0;
  // Keyed by an id that is never reused, so the loop can tell a listener
  // that a module closed meanwhile (a unit moved) from its successor.
  std::map<std::uint64_t, listener> listeners_;
  std::uint64_t next_listener_id_ = 1;
  // Addresses units have moved away from (and no unit holds now): datagrams
  // sent there reach no one, as on a network where the address is free.
  std::set<std::uint32_t> vacated_;
  // Units in the silent part of a reboot: no listeners, no datagram replies.
  std::set<std::size_t> rebooting_;
  std::map<std::uint64_t, connection> connections_;
  std::uint64_t next_connection_id_ = 1;
  std::priority_queue<timer, std::vector<timer>, std::greater<>> timers_;
  std::uint64_t next_timer_order_ = 0;
};

}  // namespace volm::sim
