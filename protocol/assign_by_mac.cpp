#include "protocol/assign_by_mac.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "protocol/broadcast_workers.h"
#include "protocol/byte_order.h"
#include "protocol/dev_frame.h"

namespace volm {

void assign_by_mac_frame(const ip_settings* s, std::uint8_t out[ASSIGN_BY_MAC_FRAME_SIZE]) {
  for (std::size_t i = 0; i < ASSIGN_BY_MAC_FRAME_SIZE; ++i) out[i] = 0;
  detail::put_le16(out + DEV_FRAME_OFFSET_MAGIC, DEV_FRAME_MAGIC_REQUEST);
  detail::put_le16(out + DEV_FRAME_OFFSET_LENGTH, static_cast<std::uint16_t>(IP_SETTINGS_SIZE));
  detail::put_le16(out + DEV_FRAME_OFFSET_COMMAND, DEV_CMD_SET_IP_BY_MAC);
  ip_settings_to_bytes(s, out + DEV_FRAME_OFFSET_PAYLOAD);
  frame_seal(out);
}

bool assign_by_mac_acknowledged(const std::uint8_t* datagram, std::size_t count) {
  if (!datagram || count <= 11) return false;
  if (detail::get_le16(datagram + DEV_FRAME_OFFSET_MAGIC) != DEV_FRAME_MAGIC_REPLY) return false;
  if (!frame_check(datagram, count)) return false;
  return detail::get_le16(datagram + DEV_FRAME_OFFSET_COMMAND) == DEV_CMD_SET_IP_BY_MAC;
}

int mac_worker(mac_worker_args* args) {
  if (!args) return 0;
  args->acknowledgements = 0;
  args->ack_sources.clear();
  if (!args->settings || !args->config) return 0;
  broadcast_socket s;
  if (!s.open(args->local_addr, *args->config, 0)) return 0;
  std::uint8_t request[ASSIGN_BY_MAC_FRAME_SIZE];
  assign_by_mac_frame(args->settings, request);
  if (!s.send(request, sizeof request, *args->config)) return 0;
  std::vector<std::uint32_t>& sources = args->ack_sources;
  s.receive_window(*args->config, [&sources](const std::uint8_t* datagram, std::size_t size,
                                             const net::ipv4_endpoint& from) {
    if (!assign_by_mac_acknowledged(datagram, size)) return;
    if (std::find(sources.begin(), sources.end(), from.addr) != sources.end()) return;
    if (sources.size() < MAC_WORKER_MAX_SOURCES) sources.push_back(from.addr);
  });
  args->acknowledgements = static_cast<int>(sources.size());
  return 0;
}

namespace {

// Units are told apart by the address they acknowledge from, over all
// workers: the same unit heard on several interfaces counts once. A unit
// that hears the request on several interfaces may take the settings after
// the first and acknowledge the others from its new address; that address
// therefore counts only when nothing else acknowledged.
int acknowledging_units(const mac_worker_args* args, int workers, const ip_settings& s) {
  std::vector<std::uint32_t> units;
  for (int i = 0; i < workers; ++i)
    for (std::uint32_t source : args[i].ack_sources)
      if (std::find(units.begin(), units.end(), source) == units.end()) units.push_back(source);
  std::uint32_t assigned = 0;
  std::memcpy(&assigned, s.ip, 4);  // the octets in order: network byte order
  if (!s.dhcp && units.size() > 1) std::erase(units, assigned);
  return static_cast<int>(units.size());
}

}  // namespace

int assign_by_mac(const ip_settings* s) { return assign_by_mac_with(s, search_config{}, nullptr); }

int assign_by_mac_with(const ip_settings* s, const search_config& config, int* acknowledgements) {
  if (acknowledgements) *acknowledgements = 0;
  if (!s) return 0;
  frame_crc_setup();
  mac_worker_args args[SEARCH_MAX_ADDRESSES];
  const int started = broadcast_run_workers(config, [&](int index, const char* local_addr) {
    mac_worker_args& a = args[index];
    std::snprintf(a.local_addr, sizeof a.local_addr, "%s", local_addr);
    a.settings = s;
    a.config = &config;
    mac_worker(&a);
  });
  if (acknowledgements) *acknowledgements = acknowledging_units(args, started, *s);
  return 0;
}

}  // namespace volm
