#include "protocol/device_search.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "comm/com_eth.h"
#include "platform/interfaces.h"
#include "platform/result_codes.h"
#include "platform/sockets.h"
#include "protocol/broadcast_workers.h"
#include "protocol/byte_order.h"
#include "protocol/dev_frame.h"
#include "protocol/device_record.h"
#include "support/useful.h"

namespace volm {
namespace {

namespace uo = unit_info_offset;

// Room for a few thousand replies queued between two polls: 250 units that
// answer at once must not overflow the socket.
constexpr int RECEIVE_BUFFER_BYTES = 4 * 1024 * 1024;
// Connection tests run side by side; each may take two time-outs on an
// unreachable unit, which one after another would add up to minutes.
constexpr unsigned MAX_PARALLEL_PROBES = 64;

bool send_search_request(broadcast_socket& s, const search_config& config) {
  std::uint8_t request[DEV_FRAME_OVERHEAD] = {};
  search_request_frame(request);
  return s.send(request, sizeof request, config);
}

void collect_replies(broadcast_socket& s, search_worker_args* args, const char* filter) {
  device_record rec;
  s.receive_window(*args->config, [&](const std::uint8_t* datagram, std::size_t count,
                                      const net::ipv4_endpoint& source) {
    if (!search_reply_accepted(datagram, count, filter)) return;
    char source_text[16];
    net::format_ipv4(source.addr, source_text, sizeof source_text);
    device_record_from_reply(&rec, datagram + DEV_FRAME_OFFSET_PAYLOAD, source_text,
                             args->local_addr);
    list_append(args->list, &rec);
    if (args->stop && args->config->stop_when && args->config->stop_when(rec)) {
      args->stop->store(true);
    }
  }, args->stop);
}

// The status of one unit by connection tests: online, or in use when both
// busy flags are set; in use when only the second port accepts; otherwise
// unreachable.
int probe_status(const device_record& rec, const search_config& config) {
  if (com_eth_probe(rec.ip_text, config.probe_port, config.probe_timeout_ms)) {
    const std::uint8_t* b = unit_info_bytes(&rec.info);
    return (b[uo::busy_a] != 0 && b[uo::busy_b] != 0) ? STATUS_IN_USE : STATUS_ONLINE;
  }
  if (com_eth_probe(rec.ip_text, config.probe_alt_port, config.probe_timeout_ms)) {
    return STATUS_IN_USE;
  }
  return STATUS_UNREACHABLE;
}

void probe_all(std::vector<device_record*>& records, const search_config& config) {
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next++; i < records.size(); i = next++) {
      records[i]->status = probe_status(*records[i], config);
    }
  };
  const std::size_t n = std::min<std::size_t>(records.size(), MAX_PARALLEL_PROBES);
  std::vector<std::thread> pool;
  pool.reserve(n);
  for (std::size_t i = 0; i < n; ++i) pool.emplace_back(work);
  for (auto& t : pool) t.join();
}

// Records of the temporary list that pass the name pattern, in list order.
std::vector<device_record*> matching_records(shared_list* temp, const char16_t* pattern) {
  std::vector<device_record*> out;
  for (list_node* n = list_step(temp, LIST_FIRST, 0); n; n = list_step(n, LIST_NEXT, 0)) {
    void* item = nullptr;
    list_item(n, &item);
    auto* rec = static_cast<device_record*>(item);
    if (!rec) continue;  // a copy that failed for lack of memory
    if (pattern && !wildcard_match(pattern, rec->name_text)) continue;
    out.push_back(rec);
  }
  return out;
}

int launch_and_join(shared_list* temp, const char* filter, const search_config& config) {
  search_worker_args args[SEARCH_MAX_ADDRESSES];
  std::atomic<bool> stop{false};
  return broadcast_run_workers(config, [&](int index, const char* local_addr) {
    search_worker_args& a = args[index];
    std::snprintf(a.local_addr, sizeof a.local_addr, "%s", local_addr);
    a.list = temp;
    a.filter = filter;
    a.config = &config;
    a.stop = &stop;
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
  if (!datagram || count <= 11) return false;
  if (detail::get_le16(datagram + DEV_FRAME_OFFSET_MAGIC) != DEV_FRAME_MAGIC_REPLY) return false;
  if (!frame_check(datagram, count)) return false;
  if (detail::get_le16(datagram + DEV_FRAME_OFFSET_LENGTH) < UNIT_INFO_SIZE) return false;
  const std::size_t filter_len = filter ? std::strlen(filter) : 0;
  // The family field is 8 bytes; a longer filter reads on into the block,
  // which frame_check has proven to be there.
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
  std::vector<device_record*> copy = records;
  probe_all(copy, config);
}

int search_worker(search_worker_args* args) {
  if (!args || !args->list || !args->config) return 0;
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
                       const search_config& config) {
  if (!dest) return 0;
  list_clear(dest);
  frame_crc_setup();
  shared_list* temp = list_create(device_record_traits);
  if (!temp) return RC_OUTOFMEMORY;
  launch_and_join(temp, family_filter, config);
  std::vector<device_record*> found = matching_records(temp, name_pattern);
  probe_all(found, config);
  int count = 0;
  for (device_record* rec : found) {
    list_append(dest, rec);
    ++count;
  }
  list_destroy(temp);
  return count;
}

}  // namespace volm
