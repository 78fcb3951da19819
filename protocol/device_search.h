// Finding units: one search request broadcast from every local IPv4 address
// at once, three seconds of replies, and a connection test of each unit,
// started as its reply arrives, that tells online, in use and unreachable
// apart.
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
// More units than any network of ours holds; replies beyond it are a flood
// (or an attack) and must not make a search grow without bound.
inline constexpr std::size_t SEARCH_MAX_UNITS = 4096;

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
  // At most this many units per search.
  std::size_t max_units = SEARCH_MAX_UNITS;
  // A command after one unit ends the window as soon as a kept reply
  // satisfies this (every worker stops listening); empty: the whole window.
  std::function<bool(const device_record&)> stop_when;
  // When set, counts the units kept as their replies arrive, for a progress
  // display on another thread.
  std::atomic<std::size_t>* units_heard = nullptr;
};

// What a search has to say beyond its units.
struct search_outcome {
  bool overflowed = false;  // more units answered than max_units; the first ones are listed
};

// The dotted text of the host's index-th IPv4 address (interfaces that are
// up, loopback excluded, in a stable order) into out; 1, or 0 when there are
// not that many addresses.
int local_address(int index, char* out, std::size_t size);

// Empties the destination list and appends every unit found whose family
// text begins with the filter (null: "KVELO5") and, when a pattern is given,
// whose name_text matches it, in the order the replies came. A unit that
// answers one interface several times from one address is listed once; at
// most config.max_units units are kept (outcome->overflowed says when more
// answered). Each unit's connection test starts as its reply arrives.
// Returns the number of units appended; 0 for a null list.
int device_search(shared_list* dest, const char16_t* name_pattern, const char* family_filter);
int device_search_with(shared_list* dest, const char16_t* name_pattern, const char* family_filter,
                       const search_config& config, search_outcome* outcome = nullptr);

class search_collector;

// One worker's task: its local address, the family filter and the
// collection the replies go to.
struct search_worker_args {
  search_collector* collector = nullptr;
  char local_addr[64] = {};
  const char* filter = nullptr;
  const search_config* config = nullptr;
  std::atomic<bool>* stop = nullptr;  // set when the config's stop_when was met
};

// Broadcasts from the worker's address and offers every accepted reply of
// the window to its collection. Returns 0 in every case: a failing interface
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
