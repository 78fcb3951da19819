// What the search and the assignment by MAC share: one worker thread per
// local IPv4 address, each with a UDP socket bound to its address that
// broadcasts one frame and then listens for the window, also to the answers
// units send to a broadcast address on that interface. The launcher waits
// for every worker, so the arguments it owns outlive them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/sockets.h"
#include "protocol/device_search.h"

namespace volm {

inline constexpr std::size_t BROADCAST_ADDR_TEXT_SIZE = 64;  // 63 characters and the NUL
inline constexpr std::size_t BROADCAST_DATAGRAM_CAPACITY = 512;
inline constexpr unsigned BROADCAST_POLL_SLEEP_MS = 100;

// Runs worker(index, local_addr) on its own thread for each local address
// the broadcast goes out from: the config's list when it has one, else the
// host's own (local_address); at most SEARCH_MAX_ADDRESSES, each cut to 63
// characters. Returns after every worker has ended, with the number started;
// 0 at once when there is no address.
int broadcast_run_workers(const search_config& config,
                          const std::function<void(int index, const char* local_addr)>& worker);

// A worker's datagram socket; closed when it goes out of scope.
class broadcast_socket {
 public:
  broadcast_socket() = default;
  ~broadcast_socket();
  broadcast_socket(const broadcast_socket&) = delete;
  broadcast_socket& operator=(const broadcast_socket&) = delete;

  // Opens the socket with broadcast and address reuse on, bound to
  // local_addr and the config's local port; receive_buffer_bytes 0 keeps the
  // system's size. False when any step fails (nothing stays open). Where the
  // system needs one, a second socket hears the broadcasts that arrive on
  // the same interface and port (units that answer to the subnet's or the
  // limited broadcast address); without it only unicasts are heard.
  bool open(const char* local_addr, const search_config& config, int receive_buffer_bytes);

  // Sends the frame to the config's broadcast address and device port.
  bool send(const std::uint8_t* frame, std::size_t size, const search_config& config);

  // Hands every datagram (at most 512 bytes) that arrives within the
  // config's window on either socket to on_datagram, waking at least every
  // 100 ms. A failed wait ends the window early, and so does stop once set;
  // a failed receive is skipped.
  void receive_window(const search_config& config,
                      const std::function<void(const std::uint8_t* datagram, std::size_t count,
                                               const net::ipv4_endpoint& source)>& on_datagram,
                      const std::atomic<bool>* stop = nullptr);

 private:
  void receive_ready(
      net::socket_t s,
      const std::function<void(const std::uint8_t*, std::size_t, const net::ipv4_endpoint&)>& fn);

  net::socket_t s_ = net::no_socket;
  net::socket_t broadcasts_ = net::no_socket;
};

}  // namespace volm
