// The IPv4 interface list from GetAdaptersAddresses: one entry per unicast
// IPv4 address, adapters in the order of their interface index.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/interfaces.h"

namespace volm::net {
namespace {

// The list is asked for with a buffer of this size first, then with the size
// the system names, a few times over (adapters may come while we ask).
constexpr ULONG FIRST_BUFFER_BYTES = 16 * 1024;
constexpr int ATTEMPTS = 4;
constexpr ULONG LIST_FLAGS =
    GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;

// The adapter list, in a buffer aligned for its records.
struct adapter_list {
  std::vector<std::uint64_t> storage;
  const IP_ADAPTER_ADDRESSES* first() const {
    return reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(storage.data());
  }
};

bool read_adapters(adapter_list* list) {
  ULONG bytes = FIRST_BUFFER_BYTES;
  for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
    list->storage.assign(bytes / sizeof(std::uint64_t) + 1, 0);
    auto* first = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(list->storage.data());
    const ULONG rc = GetAdaptersAddresses(AF_INET, LIST_FLAGS, nullptr, first, &bytes);
    if (rc == ERROR_SUCCESS) return true;
    if (rc == ERROR_NO_DATA) {
      list->storage.clear();
      return true;
    }
    if (rc != ERROR_BUFFER_OVERFLOW) return false;
  }
  return false;
}

std::uint32_t mask_of(unsigned prefix_length) {
  if (prefix_length == 0) return 0;
  if (prefix_length > 32) prefix_length = 32;
  const std::uint32_t host_order = 0xFFFFFFFFu << (32 - prefix_length);
  return htonl(host_order);
}

unsigned flags_of(const IP_ADAPTER_ADDRESSES& adapter) {
  unsigned flags = 0;
  if (adapter.OperStatus == IfOperStatusUp) flags |= iface_up;
  if (adapter.IfType == IF_TYPE_SOFTWARE_LOOPBACK) {
    flags |= iface_loopback;
  } else if (adapter.IfType != IF_TYPE_PPP && adapter.IfType != IF_TYPE_TUNNEL) {
    flags |= iface_broadcast;
  }
  return flags;
}

// The friendly name in UTF-8, cut to whole characters that fit.
void copy_name(const wchar_t* from, char (&to)[iface_name_size]) {
  to[0] = '\0';
  if (from == nullptr) return;
  char utf8[4 * iface_name_size] = {};
  // A name longer than the scratch buffer fails the call; it is cut anyway.
  WideCharToMultiByte(CP_UTF8, 0, from, -1, utf8, sizeof utf8 - 1, nullptr, nullptr);
  std::size_t length = strnlen(utf8, sizeof utf8 - 1);
  if (length > sizeof to - 1) {
    length = sizeof to - 1;
    // Never end inside a multi-byte character.
    while (length > 0 && (static_cast<unsigned char>(utf8[length]) & 0xC0) == 0x80) --length;
  }
  std::memcpy(to, utf8, length);
  to[length] = '\0';
}

std::uint32_t ipv4_of(const SOCKET_ADDRESS& address) {
  if (address.lpSockaddr == nullptr || address.lpSockaddr->sa_family != AF_INET) return 0;
  sockaddr_in sin{};
  std::memcpy(&sin, address.lpSockaddr, sizeof sin);
  return sin.sin_addr.s_addr;
}

// Calls take(iface) for each IPv4 address while it returns true. False when
// the list cannot be read.
template <typename Take>
bool for_each_ipv4(Take take) {
  adapter_list list;
  if (!read_adapters(&list)) return false;
  std::vector<const IP_ADAPTER_ADDRESSES*> adapters;
  for (auto* a = list.storage.empty() ? nullptr : list.first(); a != nullptr; a = a->Next) {
    adapters.push_back(a);
  }
  std::stable_sort(adapters.begin(), adapters.end(),
                   [](const auto* a, const auto* b) { return a->IfIndex < b->IfIndex; });
  for (const IP_ADAPTER_ADDRESSES* adapter : adapters) {
    for (auto* u = adapter->FirstUnicastAddress; u != nullptr; u = u->Next) {
      const std::uint32_t addr = ipv4_of(u->Address);
      if (addr == 0) continue;
      ipv4_interface iface;
      iface.addr = addr;
      iface.mask = mask_of(u->OnLinkPrefixLength);
      iface.flags = flags_of(*adapter);
      copy_name(adapter->FriendlyName, iface.name);
      if (!take(iface)) return true;
    }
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
  const bool ok = for_each_ipv4([&](const ipv4_interface& iface) {
    out[count++] = iface;
    return count < capacity;
  });
  return ok ? count : -1;
}

int local_ipv4_addresses(std::uint32_t* out, int capacity) {
  if (out == nullptr || capacity <= 0) return 0;
  int count = 0;
  const bool ok = for_each_ipv4([&](const ipv4_interface& iface) {
    if (is_local(iface)) out[count++] = iface.addr;
    return count < capacity;
  });
  return ok ? count : -1;
}

}  // namespace volm::net
