// The host's IPv4 interfaces: the search sends from each local address, and
// address checks compare a unit's address with the local subnets.
#pragma once

#include <cstdint>

namespace volm::net {

inline constexpr unsigned iface_up = 1u;
inline constexpr unsigned iface_broadcast = 2u;
inline constexpr unsigned iface_loopback = 4u;

inline constexpr int iface_name_size = 16;

// One IPv4 address of an interface; an interface with several addresses
// appears once per address. Address and mask in network byte order.
struct ipv4_interface {
  std::uint32_t addr = 0;
  std::uint32_t mask = 0;
  unsigned flags = 0;               // iface_up | iface_broadcast | iface_loopback
  char name[iface_name_size] = {};  // always NUL-terminated, cut if longer
};

// Fills at most `capacity` entries in the system's order (interface index,
// then address). Returns the number written, 0 when `out` is null or
// `capacity` is not positive, -1 when the list cannot be read.
int list_ipv4_interfaces(ipv4_interface* out, int capacity);

// The addresses of the interfaces that are up, loopback excluded, in the same
// order; same counts and results as list_ipv4_interfaces.
int local_ipv4_addresses(std::uint32_t* out, int capacity);

}  // namespace volm::net
