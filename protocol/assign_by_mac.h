// Giving a unit IP settings by its MAC address: one request broadcast from
// every local IPv4 address at once, like the search's, and three seconds of
// listening for the units' acknowledgements. It reaches units that have no
// usable address yet or sit on a subnet the PC cannot route to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "protocol/device_record.h"
#include "protocol/device_search.h"

namespace volm {

// Header, the 24-byte settings record, checksum.
inline constexpr std::size_t ASSIGN_BY_MAC_FRAME_SIZE = 36;

// Broadcasts the settings from every local address and waits for all
// workers. Returns 0 whether or not a unit acknowledged (the caller searches
// again to see the outcome); a null record sends nothing and returns 0.
int assign_by_mac(const ip_settings* s);
// The same with the ports, addresses and window of config; *acknowledgements
// (may be null) receives how many units acknowledged: acknowledgements are
// counted per source address over all workers, so a unit heard on three
// interfaces, or answering twice, counts once, and two units that share
// the MAC count twice. The address being assigned counts only when it is
// the only one (the unit acknowledging again after it took the settings).
int assign_by_mac_with(const ip_settings* s, const search_config& config, int* acknowledgements);

// At most this many acknowledging addresses are told apart per worker; a
// unit never has a reason to send from more.
inline constexpr std::size_t MAC_WORKER_MAX_SOURCES = 64;

// One worker's task: the settings to send (read only), its local address,
// where it sends and listens, and the acknowledgements it counted: the
// addresses they came from, each once, and how many those are.
struct mac_worker_args {
  const ip_settings* settings = nullptr;
  char local_addr[64] = {};
  const search_config* config = nullptr;
  int acknowledgements = 0;
  std::vector<std::uint32_t> ack_sources;
};

// Thread body: broadcasts the request from the worker's address and counts
// the units that acknowledged within the window into args->acknowledgements
// and args->ack_sources (none when the socket cannot be opened or the send
// fails). Returns 0 in every case.
int mac_worker(mac_worker_args* args);

// The sealed request frame for the settings (command 0x0901).
void assign_by_mac_frame(const ip_settings* s, std::uint8_t out[ASSIGN_BY_MAC_FRAME_SIZE]);

// True when a datagram counts as an acknowledgement: more than 11 bytes,
// reply magic, a sound frame and command 0x0901. Never reads past count.
bool assign_by_mac_acknowledged(const std::uint8_t* datagram, std::size_t count);

}  // namespace volm
