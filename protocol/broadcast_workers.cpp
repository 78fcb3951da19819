#include "protocol/broadcast_workers.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "comm/com_eth.h"
#include "platform/result_codes.h"
#include "support/useful.h"

namespace volm {
namespace {

// The index-th local address the broadcast goes out from, into out.
bool worker_address(const search_config& config, int index, char* out, std::size_t size) {
  if (!config.local_addrs) return local_address(index, out, size) != 0;
  if (index >= config.local_addr_count || !config.local_addrs[index]) return false;
  std::snprintf(out, size, "%s", config.local_addrs[index]);
  return true;
}

}  // namespace

int broadcast_run_workers(const search_config& config,
                          const std::function<void(int index, const char* local_addr)>& worker) {
  char addrs[SEARCH_MAX_ADDRESSES][BROADCAST_ADDR_TEXT_SIZE] = {};
  std::vector<std::thread> threads;
  for (int i = 0; i < SEARCH_MAX_ADDRESSES; ++i) {
    if (!worker_address(config, i, addrs[i], sizeof addrs[i])) break;
    threads.emplace_back(worker, i, addrs[i]);
  }
  // Every worker ends after its window; waiting for all of them keeps the
  // launcher's arguments alive for as long as they are used.
  for (auto& t : threads) t.join();
  return static_cast<int>(threads.size());
}

broadcast_socket::~broadcast_socket() {
  if (s_ != net::no_socket) com_eth_udp_close(s_);
  if (broadcasts_ != net::no_socket) net::close_socket(broadcasts_);
}

bool broadcast_socket::open(const char* local_addr, const search_config& config,
                            int receive_buffer_bytes) {
  if (s_ != net::no_socket) return false;
  if (com_eth_udp_open(local_addr, config.local_port, receive_buffer_bytes, &s_) != RC_SUCCESS)
    return false;
  // The port actually bound: a configured 0 lets the system pick one, and
  // the broadcasts come to that one too.
  net::ipv4_endpoint bound;
  if (net::local_endpoint(s_, &bound) == 0) {
    broadcasts_ = net::open_broadcast_listener(bound.addr, bound.port);
    if (broadcasts_ != net::no_socket && receive_buffer_bytes > 0)
      net::set_receive_buffer(broadcasts_, receive_buffer_bytes);
  }
  return true;
}

bool broadcast_socket::send(const std::uint8_t* frame, std::size_t size,
                            const search_config& config) {
  net::ipv4_endpoint to{0, config.device_port};
  if (s_ == net::no_socket || !config.broadcast_addr ||
      !net::parse_ipv4(config.broadcast_addr, &to.addr)) {
    return false;
  }
  return com_eth_udp_send(s_, frame, static_cast<std::uint32_t>(size), to) == RC_SUCCESS;
}

// Takes what the socket holds now, a bounded batch at a time so that a
// flood cannot keep the window open.
void broadcast_socket::receive_ready(
    net::socket_t s,
    const std::function<void(const std::uint8_t*, std::size_t, const net::ipv4_endpoint&)>& fn) {
  constexpr int BATCH = 256;
  std::uint8_t datagram[BROADCAST_DATAGRAM_CAPACITY];
  for (int i = 0; i < BATCH; ++i) {
    net::ipv4_endpoint source;
    const long count = net::receive_from(s, datagram, sizeof datagram, &source);
    if (count < 0) return;  // nothing left (or a failed receive: skipped)
    fn(datagram, static_cast<std::size_t>(count), source);
  }
}

void broadcast_socket::receive_window(
    const search_config& config,
    const std::function<void(const std::uint8_t*, std::size_t, const net::ipv4_endpoint&)>&
        on_datagram,
    const std::atomic<bool>* stop) {
  if (s_ == net::no_socket) return;
  net::poll_entry entries[2];
  entries[0].s = s_;
  entries[1].s = broadcasts_;
  const long double start = clock_ms();
  for (;;) {
    if (stop && stop->load()) break;
    const long double left = static_cast<long double>(config.window_ms) - (clock_ms() - start);
    if (left <= 0) break;
    const unsigned wait = static_cast<unsigned>(std::min<long double>(left, BROADCAST_POLL_SLEEP_MS));
    const int ready = net::poll_sockets(entries, 2, wait);
    if (ready < 0) break;
    for (const net::poll_entry& e : entries)
      if (e.ready) receive_ready(e.s, on_datagram);
  }
}

}  // namespace volm
