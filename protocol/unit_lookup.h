// Finding the one unit a command works on, fast: a search request sent
// straight to the unit's address first; only when no valid reply came
// within a short wait the broadcast search, which then ends as soon as the
// unit has answered. The same request and acceptance rules as the search.
#pragma once

#include <cstdint>

#include "protocol/device_search.h"

namespace volm {

// How long the reply to the direct request is awaited: a unit on the
// PC's network answers within milliseconds.
inline constexpr unsigned UNIT_LOOKUP_DIRECT_WAIT_MS = 300;

// Empties dest and fills it with what the lookup found: the unit at ip
// (with its status) and, after a broadcast, whatever else answered first.
// True when a unit at ip is in dest. A null list or an ip that is no
// dotted address finds nothing.
bool unit_lookup(shared_list* dest, const char* ip, const char* family_filter,
                 const search_config& config, unsigned direct_wait_ms = UNIT_LOOKUP_DIRECT_WAIT_MS);

// The search after a change: the broadcast search, ended as soon as the
// unit with the MAC has answered. Returns the number of units in dest.
int unit_search_by_mac(shared_list* dest, const std::uint8_t mac[6], const char* family_filter,
                       const search_config& config);

}  // namespace volm
