/*
 * Reads the interface list through a replaceable lister, keeps the interfaces counts_as_local
 * accepts, and compares network parts by ANDing addresses with masks. Both public lookups read the
 * list afresh on each call through read_local_interfaces, so an unreadable list gives the same
 * error code from each.
 */
#include "app/local_subnet.h"

#include <vector>

#include "platform/sockets.h"

namespace volm {
namespace {

// The counting interfaces, or the error code of a list that cannot be read.
struct local_interfaces {
  std::vector<net::ipv4_interface> entries;
  int error = 0;
};

local_interfaces read_local_interfaces(const interface_lister& list) {
  local_interfaces result;
  // Room for MAX_LISTED_INTERFACES entries is made before the call; an empty lister is treated as
  // an unreadable list (-1).
  std::vector<net::ipv4_interface> all(MAX_LISTED_INTERFACES);
  int count = list ? list(all.data(), MAX_LISTED_INTERFACES) : -1;
  if (count < 0) {
    int code = net::socket_error();
    // A failure the sockets layer leaves without a code still gives a nonzero error, so it never
    // reads as 0 (found).
    result.error = code != 0 ? code : RC_INTERFACE_LIST_UNREADABLE;
    return result;
  }
  // A lister that reports more entries than the buffer holds is held to the buffer's size.
  if (count > MAX_LISTED_INTERFACES) count = MAX_LISTED_INTERFACES;
  for (int i = 0; i < count; ++i) {
    if (counts_as_local(all[static_cast<std::size_t>(i)])) {
      result.entries.push_back(all[static_cast<std::size_t>(i)]);
    }
  }
  return result;
}

}  // namespace

interface_lister system_interfaces() { return net::list_ipv4_interfaces; }

bool counts_as_local(const net::ipv4_interface& iface) {
  // Masking the three flags and comparing them with up|broadcast rejects loopback and down
  // interfaces in one test; all other flag bits are ignored.
  unsigned relevant = iface.flags & (net::iface_up | net::iface_broadcast | net::iface_loopback);
  return relevant == (net::iface_up | net::iface_broadcast);
}

int local_network_of(std::uint32_t addr, std::uint32_t* network, std::uint32_t* mask,
                     const interface_lister& list) {
  local_interfaces local = read_local_interfaces(list);
  if (local.error != 0) return local.error;
  for (const net::ipv4_interface& iface : local.entries) {
    if ((iface.addr & iface.mask) == (addr & iface.mask)) {
      *network = iface.addr & iface.mask;
      *mask = iface.mask;
      return 0;
    }
  }
  return 1;
}

int on_local_subnet(std::uint32_t addr, std::uint32_t mask, const interface_lister& list) {
  local_interfaces local = read_local_interfaces(list);
  if (local.error != 0) return local.error;
  for (const net::ipv4_interface& iface : local.entries) {
    if ((iface.addr & iface.mask) == (addr & mask)) return 0;
  }
  return 1;
}

}  // namespace volm
