// A search whose request goes to given addresses instead of a broadcast:
// units behind a router, which no broadcast reaches, answer it; and a
// command after one unit asks that unit straight away. The same request,
// the same acceptance of replies and the same connection tests as the
// broadcast search.
#pragma once

#include <cstdint>
#include <vector>

#include "protocol/device_search.h"

namespace volm {

// At most this many addresses per search, sent no faster than one per
// interval so that a router's ARP queue and the units keep up.
inline constexpr std::size_t DIRECTED_SEARCH_MAX_TARGETS = 1024;
inline constexpr unsigned DIRECTED_SEARCH_SEND_INTERVAL_US = 2000;

// Empties dest, sends the search request to every target (network order;
// beyond DIRECTED_SEARCH_MAX_TARGETS none is sent), listens for the
// config's window after the last one (or until its stop_when is met), and
// appends every accepted reply of the family whose name matches the
// pattern, once per unit address, with its status. Returns how many; 0 for
// a null list; 14 when the temporary list cannot be made.
int directed_search(shared_list* dest, const std::vector<std::uint32_t>& targets,
                    const char16_t* name_pattern, const char* family_filter,
                    const search_config& config);

// The local address a reply from addr counts as arriving on: the address of
// the first local interface whose subnet holds addr, else the first local
// address (where a routed unit's traffic goes out); "0.0.0.0" without any.
void directed_local_address(std::uint32_t addr, char* out, std::size_t size);

}  // namespace volm
