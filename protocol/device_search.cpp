/*
 * Broadcasts one search request from each local address, one worker per address, checks each
 * reply's frame and family prefix, and offers accepted payloads to a shared search_collector. Each
 * unit the collector keeps goes to a probe_pool at once, so its connection test runs while the
 * window is still open. After the workers return, the pool's statuses are matched to records by
 * index and the records are appended to the caller's list. A shared stop flag, raised when
 * stop_when is met, ends every worker's window early.
 */
#include "protocol/device_search.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "platform/interfaces.h"
#include "platform/result_codes.h"
#include "platform/sockets.h"
#include "protocol/broadcast_workers.h"
#include "protocol/byte_order.h"
#include "protocol/dev_frame.h"
#include "protocol/device_record.h"
#include "protocol/probe_pool.h"
#include "protocol/search_collector.h"

namespace volm {
namespace {

namespace uo = unit_info_offset;

// Room for a few thousand replies queued between two polls: 250 units that
// answer at once must not overflow the socket.
constexpr int RECEIVE_BUFFER_BYTES = 4 * 1024 * 1024;

bool send_search_request(broadcast_socket& s, const search_config& config) {
  std::uint8_t request[DEV_FRAME_OVERHEAD] = {};
  search_request_frame(request);
  return s.send(request, sizeof request, config);
}

// Only the payload, the source address and this worker's local address reach the collector;
// catching bad_alloc inside the callback keeps the receive loop running for later replies.
void collect_replies(broadcast_socket& s, search_worker_args* args, const char* filter) {
  s.receive_window(*args->config, [&](const std::uint8_t* datagram, std::size_t count,
                                      const net::ipv4_endpoint& source) {
    if (!search_reply_accepted(datagram, count, filter)) return;
    try {
      args->collector->offer(datagram + DEV_FRAME_OFFSET_PAYLOAD, source.addr, args->local_addr);
    } catch (const std::bad_alloc&) {
      // Out of memory: this unit is left out, as a failed list copy would.
    }
  }, args->stop);
}

// The probe pool records a unit with both bytes nonzero as in use even when its main port
// connects; one nonzero byte alone changes nothing.
bool both_busy(const device_record& rec) {
  const std::uint8_t* b = unit_info_bytes(&rec.info);
  return b[uo::busy_a] != 0 && b[uo::busy_b] != 0;
}

void launch_and_join(search_collector* collector, const char* filter,
                     const search_config& config, std::atomic<bool>* stop) {
  // Each worker gets only its own slot, chosen by its index.
  search_worker_args args[SEARCH_MAX_ADDRESSES];
  broadcast_run_workers(config, [&](int index, const char* local_addr) {
    search_worker_args& a = args[index];
    std::snprintf(a.local_addr, sizeof a.local_addr, "%s", local_addr);
    a.collector = collector;
    a.filter = filter;
    a.config = &config;
    a.stop = stop;
    search_worker(&a);
  });
}

}  // namespace

int local_address(int index, char* out, std::size_t size) {
  if (index < 0 || !out || size == 0) return 0;
  std::uint32_t addrs[64];
  int n = net::local_ipv4_addresses(addrs, 64);
  if (index >= n) return 0;
  net::format_ipv4(addrs[index], out, size);
  return 1;
}

bool search_reply_accepted(const std::uint8_t* datagram, std::size_t count, const char* filter) {
  // Each test leans on the ones before it: the size is checked before any header field is read,
  // and frame_check passes before the length field is trusted.
  if (!datagram || count <= 11) return false;
  if (detail::get_le16(datagram + DEV_FRAME_OFFSET_MAGIC) != DEV_FRAME_MAGIC_REPLY) return false;
  if (!frame_check(datagram, count)) return false;
  if (detail::get_le16(datagram + DEV_FRAME_OFFSET_LENGTH) < UNIT_INFO_SIZE) return false;
  const std::size_t filter_len = filter ? std::strlen(filter) : 0;
  // The family field is 8 bytes; a longer filter reads on into the block,
  // which frame_check has proven to be there.
  if (filter_len == 0) return true;  // memcmp wants a real pointer even for no bytes
  // Example: the default filter's 6 bytes must equal the first 6 bytes at the family offset.
  return filter_len <= UNIT_INFO_SIZE &&
         std::memcmp(datagram + DEV_FRAME_OFFSET_PAYLOAD + uo::family, filter, filter_len) == 0;
}

void search_request_frame(std::uint8_t* out) {
  std::memset(out, 0, DEV_FRAME_OVERHEAD);
  detail::put_le16(out + DEV_FRAME_OFFSET_MAGIC, DEV_FRAME_MAGIC_REQUEST);
  detail::put_le16(out + DEV_FRAME_OFFSET_COMMAND, DEV_CMD_SEARCH);
  frame_seal(out);
}

void search_probe_statuses(const std::vector<device_record*>& records,
                           const search_config& config) {
  probe_pool prober({config.probe_port, config.probe_alt_port, config.probe_timeout_ms});
  for (std::size_t i = 0; i < records.size(); ++i) {
    std::uint32_t addr = 0;
    char ip[16] = {};
    const char16_t* text = records[i]->ip_text;
    // Each UTF-16 unit is narrowed to its low byte, and copying stops after 15 characters, so ip
    // stays terminated.
    for (std::size_t k = 0; k + 1 < sizeof ip && text[k]; ++k) ip[k] = static_cast<char>(text[k]);
    // The record's index is its probe id, so statuses line up with records; a record whose text
    // does not parse is never submitted and ends as STATUS_NOT_EVALUATED.
    if (net::parse_ipv4(ip, &addr)) prober.submit(i, addr, both_busy(*records[i]));
  }
  const std::vector<int> statuses = prober.finish();
  for (std::size_t i = 0; i < records.size(); ++i)
    records[i]->status = i < statuses.size() ? statuses[i] : STATUS_NOT_EVALUATED;
}

int search_worker(search_worker_args* args) {
  if (!args || !args->collector || !args->config) return 0;
  const char* filter = args->filter ? args->filter : SEARCH_DEFAULT_FAMILY;
  broadcast_socket s;
  if (!s.open(args->local_addr, *args->config, RECEIVE_BUFFER_BYTES)) return 0;
  if (!send_search_request(s, *args->config)) return 0;
  collect_replies(s, args, filter);
  return 0;
}

int device_search(shared_list* dest, const char16_t* name_pattern, const char* family_filter) {
  return device_search_with(dest, name_pattern, family_filter, search_config{});
}

int device_search_with(shared_list* dest, const char16_t* name_pattern, const char* family_filter,
                       const search_config& config, search_outcome* outcome) {
  if (outcome) *outcome = search_outcome{};
  if (!dest) return 0;
  list_clear(dest);
  // Runs before any worker builds or checks a frame.
  frame_crc_setup();
  // The prober is declared before the collector whose callback uses it, so it outlives every
  // callback; finish then waits for tests still running after the window.
  probe_pool prober({config.probe_port, config.probe_alt_port, config.probe_timeout_ms});
  std::atomic<bool> stop{false};
  search_collector collector(
      name_pattern, config.max_units,
      [&](std::size_t index, std::uint32_t source, const device_record& rec) {
        prober.submit(index, source, both_busy(rec));
        if (config.units_heard) config.units_heard->fetch_add(1);
        if (config.stop_when && config.stop_when(rec)) stop.store(true);
      });
  launch_and_join(&collector, family_filter, config, &stop);
  const std::vector<int> statuses = prober.finish();
  int count = 0;
  std::vector<device_record>& found = collector.records();
  for (std::size_t i = 0; i < found.size(); ++i) {
    // A unit whose test left no status entry is marked STATUS_NOT_EVALUATED.
    found[i].status = i < statuses.size() ? statuses[i] : STATUS_NOT_EVALUATED;
    list_append(dest, &found[i]);
    ++count;
  }
  if (outcome) outcome->overflowed = collector.overflowed();
  return count;
}

}  // namespace volm
