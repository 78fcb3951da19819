// The interface list read in the machine's own namespace. Nothing is sent;
// the lab test tests/lab/interfaces_test.sh checks a known set of eight.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/interfaces.h"

namespace volm::net {
namespace {

// Room for the full listings; on a host with more entries, only the first 256 are seen.
constexpr int kRoom = 256;
// Placed just past the area a call may write, so any write beyond the capacity shows up as a
// changed value.
constexpr std::uint32_t kSentinel = 0xA5A5A5A5u;

// Addresses and masks are in network order: their octets in memory are the
// octets of the dotted text.
std::uint32_t net_order(std::uint32_t host) {
  // The octets are built most significant first and copied raw, so the result has network order on
  // any host. Example: 0x7F000001 becomes the memory bytes 7F 00 00 01.
  const unsigned char octets[4] = {
      static_cast<unsigned char>(host >> 24), static_cast<unsigned char>(host >> 16),
      static_cast<unsigned char>(host >> 8), static_cast<unsigned char>(host)};
  std::uint32_t net = 0;
  std::memcpy(&net, octets, sizeof net);
  return net;
}
// Inverse of net_order: reads the memory octets as most significant first.
std::uint32_t host_order(std::uint32_t net) {
  unsigned char octets[4];
  std::memcpy(octets, &net, sizeof octets);
  return std::uint32_t{octets[0]} << 24 | std::uint32_t{octets[1]} << 16 |
         std::uint32_t{octets[2]} << 8 | octets[3];
}
constexpr std::uint32_t loopback_host = 0x7F000001u;

// A negative count is recorded as a test failure and treated as an empty list.
std::vector<ipv4_interface> all_interfaces() {
  std::vector<ipv4_interface> list(kRoom);
  int n = list_ipv4_interfaces(list.data(), kRoom);
  EXPECT_GE(n, 0);
  list.resize(static_cast<std::size_t>(std::max(n, 0)));
  return list;
}

std::vector<std::uint32_t> all_local_addresses() {
  std::vector<std::uint32_t> list(kRoom);
  int n = local_ipv4_addresses(list.data(), kRoom);
  EXPECT_GE(n, 0);
  list.resize(static_cast<std::size_t>(std::max(n, 0)));
  return list;
}

// In host order, a contiguous mask is ones followed by zeros, and OR with mask-1 fills those
// zeros. Example: 0xFFFFFF00 | 0xFFFFFEFF gives 0xFFFFFFFF and passes. 0xFF00FF00 | 0xFF00FEFF
// gives 0xFF00FFFF and fails.
bool is_contiguous_mask(std::uint32_t mask_net) {
  std::uint32_t host = host_order(mask_net);
  return (host | (host - 1)) == 0xFFFFFFFFu || host == 0;
}

TEST(Interfaces, LoopbackIsListedAndFlagged) {
  auto list = all_interfaces();
  auto lo = std::find_if(list.begin(), list.end(), [](const ipv4_interface& i) {
    return i.addr == net_order(loopback_host);
  });
  ASSERT_NE(lo, list.end()) << "127.0.0.1 not listed";
  EXPECT_EQ(lo->flags & iface_loopback, iface_loopback);
  EXPECT_EQ(lo->flags & iface_up, iface_up);
  EXPECT_EQ(lo->mask, net_order(0xFF000000u));
  // The name "lo" ties this check to Linux.
  EXPECT_STREQ(lo->name, "lo");
}

TEST(Interfaces, EveryEntryIsWellFormed) {
  for (const auto& iface : all_interfaces()) {
    // strnlen is bounded by the array, so an unterminated name is measured without reading past
    // it.
    std::size_t length = strnlen(iface.name, sizeof iface.name);
    EXPECT_LT(length, sizeof iface.name) << "name not terminated";
    EXPECT_GT(length, 0u);
    EXPECT_NE(iface.addr, 0u) << iface.name;
    EXPECT_TRUE(is_contiguous_mask(iface.mask)) << iface.name;
    // No bit outside the three known flags may be set.
    EXPECT_EQ(iface.flags & ~(iface_up | iface_broadcast | iface_loopback), 0u) << iface.name;
  }
}

// The local addresses are exactly the up, non-loopback entries of the full
// list, in the same order.
TEST(Interfaces, LocalAddressesAreUpNonLoopbackInListOrder) {
  std::vector<std::uint32_t> expected;
  for (const auto& iface : all_interfaces()) {
    if ((iface.flags & iface_up) != 0 && (iface.flags & iface_loopback) == 0) {
      expected.push_back(iface.addr);
    }
  }
  auto local = all_local_addresses();
  EXPECT_EQ(local, expected);
  for (std::uint32_t addr : local) {
    // Only the first octet is checked, because the whole 127/8 block is loopback.
    EXPECT_NE(host_order(addr) >> 24, 127u) << "a loopback address counted as local";
  }
}

// For a null output or a capacity of zero or less, both calls must return 0 and write nothing.
TEST(Interfaces, NoRoomWritesNothing) {
  ipv4_interface iface;
  iface.addr = kSentinel;
  std::uint32_t addr = kSentinel;
  struct Case {
    const char* what;
    bool null_out;
    int capacity;
  } cases[] = {{"null with room", true, 8},
               {"zero capacity", false, 0},
               {"negative capacity", false, -1},
               {"null and zero", true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(list_ipv4_interfaces(c.null_out ? nullptr : &iface, c.capacity), 0);
    EXPECT_EQ(local_ipv4_addresses(c.null_out ? nullptr : &addr, c.capacity), 0);
    // iface and addr are shared by all cases, so a stray write in any case also fails every later
    // check.
    EXPECT_EQ(iface.addr, kSentinel);
    EXPECT_EQ(addr, kSentinel);
  }
}

// For every capacity from 1 to past the end: exactly min(capacity, total)
// entries, equal to the head of the full list, and nothing written beyond.
TEST(Interfaces, CapacityIsRespectedAndGivesTheHeadOfTheList) {
  auto full = all_interfaces();
  auto full_local = all_local_addresses();
  ASSERT_FALSE(full.empty());
  const int total = static_cast<int>(full.size());
  const int total_local = static_cast<int>(full_local.size());
  // Runs up to total + 2 so that capacities larger than the list are covered too.
  for (int capacity = 1; capacity <= total + 2; ++capacity) {
    SCOPED_TRACE(capacity);
    // One element past the capacity carries the sentinel. Only its addr is set, because that is
    // the field compared.
    std::vector<ipv4_interface> list(static_cast<std::size_t>(capacity) + 1);
    list.back().addr = kSentinel;
    int n = list_ipv4_interfaces(list.data(), capacity);
    ASSERT_EQ(n, std::min(capacity, total));
    for (int i = 0; i < n; ++i) {
      auto k = static_cast<std::size_t>(i);
      EXPECT_EQ(list[k].addr, full[k].addr);
      EXPECT_STREQ(list[k].name, full[k].name);
    }
    EXPECT_EQ(list.back().addr, kSentinel);

    // Every slot starts as the sentinel, so the slot at index m checks that the local call stopped
    // at its count.
    std::vector<std::uint32_t> local(static_cast<std::size_t>(capacity) + 1, kSentinel);
    int m = local_ipv4_addresses(local.data(), capacity);
    ASSERT_EQ(m, std::min(capacity, total_local));
    EXPECT_TRUE(std::equal(local.begin(), local.begin() + m, full_local.begin()));
    EXPECT_EQ(local[static_cast<std::size_t>(m)], kSentinel);
  }
}

}  // namespace
}  // namespace volm::net
