// Finding units: one search request broadcast from every local IPv4 address
// at once, three seconds of replies, then a connection test of each unit
// that tells online, in use and unreachable apart.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "support/shared_list.h"

namespace volm {

struct device_record;

inline constexpr int SEARCH_MAX_ADDRESSES = 6;
inline constexpr unsigned SEARCH_WINDOW_MS = 3000;
inline constexpr unsigned SEARCH_PROBE_TIMEOUT_MS = 350;
inline constexpr const char* SEARCH_DEFAULT_FAMILY = "KVELO5";

// Where and how long a search listens. The defaults are what units expect;
// tests point a search at a simulator on other ports.
struct search_config {
  std::uint16_t local_port = 51454;
  std::uint16_t device_port = 51455;
  const char* broadcast_addr = "255.255.255.255";
  unsigned window_ms = SEARCH_WINDOW_MS;
  std::uint16_t probe_port = 10001;
  std::uint16_t probe_alt_port = 10011;
  unsigned probe_timeout_ms = SEARCH_PROBE_TIMEOUT_MS;
  // Local addresses to search from; null takes the host's own (local_address).
  const char* const* local_addrs = nullptr;
  int local_addr_count = 0;
  // A command after one unit ends the window as soon as an accepted reply
  // satisfies this (every worker stops listening); empty: the whole window.
  std::function<bool(const device_record&)> stop_when;
};

// The dotted text of the host's index-th IPv4 address (interfaces that are
// up, loopback excluded, in a stable order) into out; 1, or 0 when there are
// not that many addresses.
int local_address(int index, char* out, std::size_t size);

// Empties the destination list and appends every unit found whose family
// text begins with the filter (null: "KVELO5") and, when a pattern is given,
// whose name_text matches it. Returns the number of units appended; 0 for a
// null list; 14 when the temporary list cannot be made.
int device_search(shared_list* dest, const char16_t* name_pattern, const char* family_filter);
int device_search_with(shared_list* dest, const char16_t* name_pattern, const char* family_filter,
                       const search_config& config);

// One worker's task: its local address, the family filter and the list the
// records go to.
struct search_worker_args {
  shared_list* list = nullptr;
  char local_addr[64] = {};
  const char* filter = nullptr;
  const search_config* config = nullptr;
  std::atomic<bool>* stop = nullptr;  // set when the config's stop_when was met
};

// Broadcasts from the worker's address and appends every accepted reply of
// the window to its list. Returns 0 in every case: a failing interface
// simply contributes no units.
int search_worker(search_worker_args* args);

// True when a datagram is a unit's search reply of the given family: more
// than 11 bytes, reply magic, a sound frame, at least 192 payload bytes, and
// a family text that begins with the filter.
bool search_reply_accepted(const std::uint8_t* datagram, std::size_t count, const char* filter);

// The search request frame (DEV_FRAME_OVERHEAD bytes) into out.
void search_request_frame(std::uint8_t* out);

// The connection tests of the search, side by side: each record's status.
void search_probe_statuses(const std::vector<device_record*>& records, const search_config& config);

}  // namespace volm
