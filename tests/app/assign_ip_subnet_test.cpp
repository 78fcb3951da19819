/*
 * Tests how an address is matched against the host's own IPv4 interfaces. It checks which
 * interfaces count as local, whether an address and mask fall on a local subnet, and which network
 * and mask local_network_of reports. It also covers an interface list that cannot be read or is
 * longer than the buffer. The list comes from an injected interface_lister, so each case gives a
 * fixed list or one that fails with a chosen sockets error. The results checked are 0 for a match,
 * 1 for none, or an error code.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/ip_rules.h"
#include "app/local_subnet.h"
#include "platform/sockets.h"

namespace volm {
namespace {

// Short names for the interface flags, so the case tables stay readable.
constexpr unsigned UP = net::iface_up, BC = net::iface_broadcast, LO = net::iface_loopback;

// Returns the address in network order, the form the interface records and the functions under
// test use.
std::uint32_t addr(const char* text) {
  ipv4_octets a{};
  EXPECT_TRUE(parse_dotted(text, &a)) << text;
  return network_from_octets(a);
}

net::ipv4_interface iface(const char* address, const char* mask, unsigned flags) {
  net::ipv4_interface i;
  i.addr = addr(address);
  i.mask = addr(mask);
  i.flags = flags;
  std::strcpy(i.name, "test0");
  return i;
}

// A fixed interface list, or a list that cannot be read.
interface_lister fixed(std::vector<net::ipv4_interface> list) {
  // Copies at most capacity entries into the caller's buffer and returns how many it copied. A
  // longer list is cut silently, just as a lister with a fixed buffer would cut it.
  return [list](net::ipv4_interface* out, int capacity) {
    int n = 0;
    for (const auto& i : list) {
      if (n == capacity) break;
      out[n++] = i;
    }
    return n;
  };
}
interface_lister unreadable(int error) {
  // Sets the sockets error before returning -1, so the code under test can report that error.
  return [error](net::ipv4_interface*, int) {
    net::set_socket_error(error);
    return -1;
  };
}

TEST(AssignIpSubnet, FlagRule) {
  const std::pair<unsigned, bool> cases[] = {
      {UP | BC, true}, {UP | BC | LO, false}, {BC, false}, {UP, false},
      {0, false},      {UP | BC | 8u, true},
  };
  // Only up plus broadcast without loopback counts as local. An extra bit such as 8 does not
  // change the verdict.
  for (const auto& [flags, counts] : cases) {
    EXPECT_EQ(counts_as_local(iface("10.0.0.1", "255.0.0.0", flags)), counts) << flags;
  }
}

TEST(AssignIpSubnet, OnLocalSubnet) {
  struct subnet_case {
    std::vector<net::ipv4_interface> list;
    const char* address;
    const char* mask;
    int expected;
  };
  const subnet_case cases[] = {
      {{iface("192.168.5.10", "255.255.255.0", UP | BC)}, "192.168.5.77", "255.255.255.0", 0},
      {{iface("192.168.5.10", "255.255.255.0", UP | BC)}, "10.0.0.7", "255.0.0.0", 1},
      // Compared as (interface address AND interface mask) against
      // (address AND the given mask).
      {{iface("192.168.5.10", "255.255.255.0", UP | BC)}, "192.168.5.77", "255.255.0.0", 1},
      {{iface("192.168.0.10", "255.255.0.0", UP | BC)}, "192.168.5.77", "255.255.0.0", 0},
      // Interfaces that do not count are ignored.
      {{iface("10.0.0.1", "255.0.0.0", UP | BC | LO)}, "10.0.0.7", "255.0.0.0", 1},
      {{iface("10.0.0.1", "255.0.0.0", BC)}, "10.0.0.7", "255.0.0.0", 1},
      {{iface("10.0.0.1", "255.0.0.0", UP)}, "10.0.0.7", "255.0.0.0", 1},
      {{iface("127.0.0.1", "255.0.0.0", UP | LO), iface("192.168.5.10", "255.255.255.0", UP | BC),
        iface("10.0.0.1", "255.0.0.0", UP | BC)},
       "10.0.0.7",
       "255.0.0.0",
       0},
      {{}, "10.0.0.7", "255.0.0.0", 1},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const subnet_case& c = cases[i];
    EXPECT_EQ(on_local_subnet(addr(c.address), addr(c.mask), fixed(c.list)), c.expected)
        << "case " << i;
  }
}

TEST(AssignIpSubnet, LocalNetworkOfTakesTheFirstCountingInterfaceThatHoldsTheAddress) {
  struct network_case {
    std::vector<net::ipv4_interface> list;
    const char* address;
    int expected;
    const char* network;  // after the call; starts as 1.2.3.0
    const char* mask;     // after the call; starts as 255.255.255.0
  };
  const network_case cases[] = {
      {{iface("192.168.5.10", "255.255.255.0", UP | BC)},
       "192.168.5.10",
       0,
       "192.168.5.0",
       "255.255.255.0"},
      // A wider network than the /24 the caller guessed.
      {{iface("10.1.2.3", "255.255.0.0", UP | BC)}, "10.1.2.3", 0, "10.1.0.0", "255.255.0.0"},
      {{iface("10.1.2.3", "255.255.0.0", UP | BC | LO)}, "10.1.2.3", 1, "1.2.3.0", "255.255.255.0"},
      {{iface("10.1.2.3", "255.255.0.0", UP)}, "10.1.2.3", 1, "1.2.3.0", "255.255.255.0"},
      {{iface("10.1.2.3", "255.255.0.0", BC)}, "10.1.2.3", 1, "1.2.3.0", "255.255.255.0"},
      {{iface("10.1.2.3", "255.255.0.0", UP | BC)}, "10.2.0.1", 1, "1.2.3.0", "255.255.255.0"},
      {{iface("10.1.2.3", "255.255.0.0", UP), iface("10.1.9.9", "255.255.255.0", UP | BC),
        iface("10.1.2.3", "255.0.0.0", UP | BC), iface("10.1.2.4", "255.255.0.0", UP | BC)},
       "10.1.2.3",
       0,
       "10.0.0.0",
       "255.0.0.0"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const network_case& c = cases[i];
    std::uint32_t network = addr("1.2.3.0"), mask = addr("255.255.255.0");
    EXPECT_EQ(local_network_of(addr(c.address), &network, &mask, fixed(c.list)), c.expected)
        << "case " << i;
    EXPECT_EQ(network, addr(c.network)) << "case " << i;
    EXPECT_EQ(mask, addr(c.mask)) << "case " << i;
  }
}

TEST(AssignIpSubnet, UnreadableListGivesTheSocketsErrorAndChangesNothing) {
  std::uint32_t network = addr("1.2.3.0"), mask = addr("255.255.255.0");
  // The lister's sockets error comes back unchanged as the result, and neither output is written.
  EXPECT_EQ(local_network_of(addr("1.2.3.4"), &network, &mask, unreadable(10055)), 10055);
  EXPECT_EQ(network, addr("1.2.3.0"));
  EXPECT_EQ(mask, addr("255.255.255.0"));
  EXPECT_EQ(on_local_subnet(addr("1.2.3.4"), mask, unreadable(10055)), 10055);
  // Without a sockets error of its own the list failure still is one.
  EXPECT_EQ(on_local_subnet(addr("1.2.3.4"), mask, unreadable(0)), RC_INTERFACE_LIST_UNREADABLE);
  // Clears the error left by the previous call, so the empty lister below cannot be judged on a
  // stale error.
  net::set_socket_error(0);
  // A lister with no target is treated like one that fails.
  EXPECT_EQ(on_local_subnet(addr("1.2.3.4"), mask, interface_lister{}),
            RC_INTERFACE_LIST_UNREADABLE);
}

TEST(AssignIpSubnet, LongListIsCutAtTheCapacity) {
  // MAX_LISTED_INTERFACES loopback entries fill the buffer, and the only matching interface sits
  // one past it. A result of 1 therefore shows that the list was cut at the capacity passed in.
  std::vector<net::ipv4_interface> list(MAX_LISTED_INTERFACES,
                                        iface("10.0.0.1", "255.0.0.0", UP | BC | LO));
  list.push_back(iface("192.168.5.10", "255.255.255.0", UP | BC));
  int seen_capacity = 0;
  interface_lister spy = [&](net::ipv4_interface* out, int capacity) {
    seen_capacity = capacity;
    return fixed(list)(out, capacity);
  };
  EXPECT_EQ(on_local_subnet(addr("192.168.5.7"), addr("255.255.255.0"), spy), 1);
  EXPECT_EQ(seen_capacity, MAX_LISTED_INTERFACES);
}

}  // namespace
}  // namespace volm
