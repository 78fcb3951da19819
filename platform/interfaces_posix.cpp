/*
 * Reads the IPv4 interfaces with getifaddrs. for_each_ipv4 walks the list, turns each IPv4 entry
 * into an ipv4_interface and passes it to a callback until the callback asks to stop. ifaddrs_list
 * frees the list on every return. The public functions supply callbacks that copy entries or
 * addresses until the caller's array is full.
 */
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <memory>

#include "platform/interfaces.h"

namespace volm::net {
namespace {

struct ifaddrs_free {
  void operator()(ifaddrs* list) const { freeifaddrs(list); }
};
using ifaddrs_list = std::unique_ptr<ifaddrs, ifaddrs_free>;

bool is_ipv4(const sockaddr* sa) { return sa != nullptr && sa->sa_family == AF_INET; }

std::uint32_t ipv4_of(const sockaddr* sa) {
  if (!is_ipv4(sa)) return 0;
  sockaddr_in sin{};
  // Copied rather than cast, so the sockaddr is read without assuming its layout is a sockaddr_in.
  std::memcpy(&sin, sa, sizeof sin);
  return sin.sin_addr.s_addr;
}

unsigned flags_of(unsigned system_flags) {
  unsigned flags = 0;
  if ((system_flags & IFF_UP) != 0) flags |= iface_up;
  if ((system_flags & IFF_BROADCAST) != 0) flags |= iface_broadcast;
  if ((system_flags & IFF_LOOPBACK) != 0) flags |= iface_loopback;
  return flags;
}

void copy_name(const char* from, char (&to)[iface_name_size]) {
  // At most 15 bytes are kept so the NUL fits; a null name becomes empty.
  std::size_t n = from == nullptr ? 0 : strnlen(from, sizeof to - 1);
  std::memcpy(to, from, n);
  to[n] = '\0';
}

ipv4_interface describe(const ifaddrs& entry) {
  ipv4_interface iface;
  iface.addr = ipv4_of(entry.ifa_addr);
  iface.mask = ipv4_of(entry.ifa_netmask);
  iface.flags = flags_of(entry.ifa_flags);
  copy_name(entry.ifa_name, iface.name);
  return iface;
}

// Calls take(iface) for each IPv4 entry, in the system's order, while it
// returns true. Returns false when the list cannot be read.
template <typename Take>
bool for_each_ipv4(Take take) {
  ifaddrs* raw = nullptr;
  if (getifaddrs(&raw) != 0) return false;
  ifaddrs_list list(raw);
  for (const ifaddrs* it = list.get(); it != nullptr; it = it->ifa_next) {
    // Entries with no address, or with a non-IPv4 one, are skipped without calling take.
    if (is_ipv4(it->ifa_addr) && !take(describe(*it))) break;
  }
  return true;
}

bool is_local(const ipv4_interface& iface) {
  return (iface.flags & iface_up) != 0 && (iface.flags & iface_loopback) == 0;
}

}  // namespace

int list_ipv4_interfaces(ipv4_interface* out, int capacity) {
  if (out == nullptr || capacity <= 0) return 0;
  int count = 0;
  bool ok = for_each_ipv4([&](const ipv4_interface& iface) {
    out[count++] = iface;
    // Checked after each write: with capacity 2 the walk stops after the second entry, so out is
    // never overrun.
    return count < capacity;
  });
  return ok ? count : -1;
}

int local_ipv4_addresses(std::uint32_t* out, int capacity) {
  if (out == nullptr || capacity <= 0) return 0;
  int count = 0;
  bool ok = for_each_ipv4([&](const ipv4_interface& iface) {
    // Only local entries are counted, so interfaces that are down or loopback use no capacity.
    if (is_local(iface)) out[count++] = iface.addr;
    return count < capacity;
  });
  return ok ? count : -1;
}

}  // namespace volm::net
