/*
 * Sends the search request unicast to each target from one socket bound to every local address. It
 * then reads that socket for the window, accepting replies by the same rule as the broadcast
 * search and keeping one record per answering address. The kept records are filtered by name,
 * given statuses by search_probe_statuses, and appended to the caller's list in arrival order.
 */
#include "protocol/directed_search.h"

#include <chrono>
#include <cstdio>
#include <set>
#include <thread>

#include "comm/com_eth.h"
#include "platform/interfaces.h"
#include "platform/result_codes.h"
#include "platform/sockets.h"
#include "protocol/broadcast_workers.h"
#include "protocol/dev_frame.h"
#include "protocol/device_record.h"
#include "support/useful.h"

namespace volm {
namespace {

constexpr int RECEIVE_BUFFER_BYTES = 4 * 1024 * 1024;
constexpr int MAX_INTERFACES = 64;

// One socket on every local address: replies come back to wherever the
// route sent the request from.
class any_address_socket {
 public:
  ~any_address_socket() {
    if (s_ != net::no_socket) com_eth_udp_close(s_);
  }
  bool open(std::uint16_t port) {
    return com_eth_udp_open("0.0.0.0", port, RECEIVE_BUFFER_BYTES, &s_) == RC_SUCCESS;
  }
  net::socket_t get() const { return s_; }

 private:
  net::socket_t s_ = net::no_socket;
};

void send_requests(net::socket_t s, const std::vector<std::uint32_t>& targets,
                   const search_config& config) {
  std::uint8_t request[DEV_FRAME_OVERHEAD];
  search_request_frame(request);
  const std::size_t count = std::min(targets.size(), DIRECTED_SEARCH_MAX_TARGETS);
  for (std::size_t i = 0; i < count; ++i) {
    // The pause comes only between sends: 1024 targets give 1023 pauses of 2000 µs, about two
    // seconds before listening begins.
    if (i > 0)
      std::this_thread::sleep_for(std::chrono::microseconds(DIRECTED_SEARCH_SEND_INTERVAL_US));
    // A target the route refuses simply stays silent.
    com_eth_udp_send(s, request, sizeof request,
                     net::ipv4_endpoint{targets[i], config.device_port});
  }
}

// The accepted replies of the window, one record per answering address.
void collect(net::socket_t s, shared_list* temp, const char* filter, const search_config& config) {
  std::uint8_t datagram[BROADCAST_DATAGRAM_CAPACITY];
  std::set<std::uint32_t> seen;
  device_record rec;
  // The window is timed from here, after the last send, not from the first.
  const long double start = clock_ms();
  while (clock_ms() - start < static_cast<long double>(config.window_ms)) {
    const int readable = com_eth_readable(s);
    // A negative readable count ends listening early with whatever was already kept.
    if (readable < 0) break;
    if (readable == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    std::uint32_t count = 0;
    net::ipv4_endpoint source;
    if (com_eth_udp_recv(s, datagram, sizeof datagram, &count, &source) != RC_SUCCESS) continue;
    if (!search_reply_accepted(datagram, count, filter)) continue;
    // As many units as a broadcast search keeps, however many addresses answer.
    if (seen.size() >= config.max_units || !seen.insert(source.addr).second) continue;
    char source_text[16];
    char local_text[16];
    net::format_ipv4(source.addr, source_text, sizeof source_text);
    directed_local_address(source.addr, local_text, sizeof local_text);
    device_record_from_reply(&rec, datagram + DEV_FRAME_OFFSET_PAYLOAD, source_text, local_text);
    list_append(temp, &rec);
    if (config.stop_when && config.stop_when(rec)) break;
  }
}

}  // namespace

void directed_local_address(std::uint32_t addr, char* out, std::size_t size) {
  net::ipv4_interface ifaces[MAX_INTERFACES];
  const int n = net::list_ipv4_interfaces(ifaces, MAX_INTERFACES);
  std::uint32_t chosen = 0;
  for (int i = 0; i < n; ++i) {
    const net::ipv4_interface& f = ifaces[i];
    if (!(f.flags & net::iface_up) || (f.flags & net::iface_loopback)) continue;
    if (chosen == 0) chosen = f.addr;
    if ((f.addr & f.mask) == (addr & f.mask)) {
      chosen = f.addr;
      break;
    }
  }
  net::format_ipv4(chosen, out, size);
}

int directed_search(shared_list* dest, const std::vector<std::uint32_t>& targets,
                    const char16_t* name_pattern, const char* family_filter,
                    const search_config& config) {
  if (!dest) return 0;
  list_clear(dest);
  frame_crc_setup();
  shared_list* temp = list_create(device_record_traits);
  if (!temp) return RC_OUTOFMEMORY;
  any_address_socket s;
  // If the socket cannot be opened nothing is sent, and the search returns 0 with dest emptied.
  if (s.open(config.local_port)) {
    send_requests(s.get(), targets, config);
    collect(s.get(), temp, family_filter ? family_filter : SEARCH_DEFAULT_FAMILY, config);
  }
  std::vector<device_record*> found;
  for (list_node* n = list_step(temp, LIST_FIRST, 0); n; n = list_step(n, LIST_NEXT, 0)) {
    void* item = nullptr;
    list_item(n, &item);
    auto* rec = static_cast<device_record*>(item);
    // The name pattern is applied only after collection, so units it excludes still count toward
    // max_units and can still meet stop_when.
    if (!rec || (name_pattern && !wildcard_match(name_pattern, rec->name_text))) continue;
    found.push_back(rec);
  }
  search_probe_statuses(found, config);
  for (device_record* rec : found) list_append(dest, rec);
  list_destroy(temp);
  return static_cast<int>(found.size());
}

}  // namespace volm
