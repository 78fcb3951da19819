// Where a unit address stands relative to this PC's own networks: the
// network of the interface that holds an address, and whether an address
// lies on any local subnet. Only interfaces that are up, can broadcast and
// are not loopback count.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/interfaces.h"

namespace volm {

// The interface list source: fills at most `capacity` entries and returns
// how many, or a negative number when the list cannot be read.
using interface_lister = std::function<int(net::ipv4_interface* out, int capacity)>;

// The system's own list (net::list_ipv4_interfaces).
interface_lister system_interfaces();

// How many interfaces are looked at; room for what a 4096-byte list of
// 76-byte entries holds.
inline constexpr int MAX_LISTED_INTERFACES = 4096 / 76;

// Reported when the list cannot be read and the sockets layer names no
// error of its own (WSAENETDOWN).
inline constexpr int RC_INTERFACE_LIST_UNREADABLE = 10050;

// True for an interface whose flags say up, broadcast-capable, not loopback.
bool counts_as_local(const net::ipv4_interface& iface);

// All addresses and masks in network order. The first counting interface
// that holds addr (its address AND its mask == addr AND its mask) sets
// *network to its address AND its mask and *mask to its mask, and gives 0. Gives 1 when none
// matches and the sockets error code when the list cannot be read; both
// leave *network and *mask as they were.
int local_network_of(std::uint32_t addr, std::uint32_t* network, std::uint32_t* mask,
                     const interface_lister& list = system_interfaces());

// 0 when some counting interface has (its address AND its mask) ==
// (addr AND mask), 1 when none has, the sockets error code when the list
// cannot be read.
int on_local_subnet(std::uint32_t addr, std::uint32_t mask,
                    const interface_lister& list = system_interfaces());

}  // namespace volm
