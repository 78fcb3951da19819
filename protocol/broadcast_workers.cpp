#include "protocol/broadcast_workers.h"

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "comm/com_eth.h"
#include "platform/result_codes.h"
#include "support/useful.h"

namespace volm {
namespace {

void sleep_ms(unsigned ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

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
}

bool broadcast_socket::open(const char* local_addr, const search_config& config,
                            int receive_buffer_bytes) {
  if (s_ != net::no_socket) return false;
  return com_eth_udp_open(local_addr, config.local_port, receive_buffer_bytes, &s_) == RC_SUCCESS;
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

void broadcast_socket::receive_window(
    const search_config& config,
    const std::function<void(const std::uint8_t*, std::size_t, const net::ipv4_endpoint&)>&
        on_datagram,
    const std::atomic<bool>* stop) {
  if (s_ == net::no_socket) return;
  std::uint8_t datagram[BROADCAST_DATAGRAM_CAPACITY];
  const long double start = clock_ms();
  while (clock_ms() - start < static_cast<long double>(config.window_ms) &&
         !(stop && stop->load())) {
    const int readable = com_eth_readable(s_);
    if (readable < 0) break;
    if (readable == 0) {
      sleep_ms(BROADCAST_POLL_SLEEP_MS);
      continue;
    }
    std::uint32_t count = 0;
    net::ipv4_endpoint source;
    if (com_eth_udp_recv(s_, datagram, sizeof datagram, &count, &source) != RC_SUCCESS) continue;
    on_datagram(datagram, count, source);
  }
}

}  // namespace volm
