// Ping on loopback, where every 127.x.y.z answers. The socket kinds are
// pinned down in a private network namespace that only one test thread
// enters: there ping_group_range can be set without touching the machine's.
// Addresses that stay silent, send a shortened echo or cannot be reached are
// played by the lab (tests/lab/test_ping.sh runs the PingLab tests below).
#include "protocol/ping.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/interfaces.h"
#include "platform/sockets.h"

namespace volm {
namespace {

using clock_type = std::chrono::steady_clock;

std::uint32_t addr_of(const char* text) {
  std::uint32_t a = 0;
  EXPECT_TRUE(net::parse_ipv4(text, &a)) << text;
  return a;
}

long long elapsed_ms(clock_type::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - start).count();
}

// --- parse_ipv4_text ----------------------------------------------------------

struct parse_case {
  const char16_t* text;
  int ok;
  std::uint32_t value;
};

// Test names and failure messages show the case, not its bytes.
void PrintTo(const parse_case& c, std::ostream* os) {
  for (const char16_t* p = c.text; *p; ++p) *os << (*p < 128 ? static_cast<char>(*p) : '?');
}

class ParseIpv4Text : public ::testing::TestWithParam<parse_case> {};

TEST_P(ParseIpv4Text, Table) {
  const parse_case& c = GetParam();
  std::uint32_t value = 0xDEADBEEF;
  EXPECT_EQ(parse_ipv4_text(c.text, &value), c.ok);
  // A failed parse leaves the caller's value as it was.
  EXPECT_EQ(value, c.ok ? c.value : 0xDEADBEEF);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseIpv4Text,
    ::testing::Values(parse_case{u"10.0.0.1", 1, 0x0A000001},
                      parse_case{u"192.168.1.255", 1, 0xC0A801FF}, parse_case{u"0.0.0.0", 1, 0},
                      parse_case{u"255.255.255.255", 1, 0xFFFFFFFF},
                      parse_case{u"010.001.0.9", 1, 0x0A010009},  // leading zeros are decimal
                      parse_case{u"192.168.1.256", 0, 0}, parse_case{u"256.1.1.1", 0, 0},
                      parse_case{u"1.2.3.99999999999", 0, 0},  // no wrap-around
                      parse_case{u"192.168.1", 0, 0}, parse_case{u"1.2.3.4.5", 0, 0},
                      parse_case{u"1.2.3.4.", 0, 0}, parse_case{u"1.2.3.4 ", 0, 0},
                      parse_case{u" 1.2.3.4", 0, 0}, parse_case{u"1..2.3", 0, 0},
                      parse_case{u"1.2.3.-4", 0, 0}, parse_case{u"+1.2.3.4", 0, 0},
                      parse_case{u"1.2.3.x", 0, 0}, parse_case{u"a.b.c.d", 0, 0},
                      parse_case{u"1,2,3,4", 0, 0}, parse_case{u"", 0, 0},
                      parse_case{u"\uFF11.2.3.4", 0, 0}));  // a full-width digit is no digit

TEST(ParseIpv4TextNull, NullTextOrValue) {
  std::uint32_t value = 7;
  EXPECT_EQ(parse_ipv4_text(nullptr, &value), 0);
  EXPECT_EQ(value, 7u);
  EXPECT_EQ(parse_ipv4_text(u"1.2.3.4", nullptr), 0);
}

// --- ping on loopback in the machine's own namespace -------------------------

// The raw kind needs CAP_NET_RAW; without it these tests have nothing to run.
bool raw_icmp_available() {
  net::icmp_socket s;
  const bool ok = net::icmp_open(net::icmp_raw, &s);
  net::icmp_close(&s);
  return ok;
}

TEST(PingDevice, LoopbackAnswersThroughTheRawSocket) {
  if (!raw_icmp_available()) GTEST_SKIP() << "no raw ICMP socket (needs CAP_NET_RAW)";
  for (const char* addr : {"127.0.0.1", "127.1.2.3", "127.255.255.254"}) {
    ping_report report;
    const auto start = clock_type::now();
    EXPECT_EQ(ping_device_with(addr_of(addr), PING_COMMAND_TIMEOUT_MS, ping_options{net::icmp_raw},
                               &report),
              PING_ANSWERED)
        << addr;
    EXPECT_LT(elapsed_ms(start), 200) << addr;
    EXPECT_EQ(report.socket_kind, net::icmp_raw);
    EXPECT_TRUE(report.replied);
    EXPECT_EQ(report.reply_data_size, PING_DATA_SIZE);
  }
}

TEST(PingDevice, DefaultKindsAnswerOnLoopback) {
  ping_report report;
  const int result =
      ping_device_with(addr_of("127.0.0.1"), PING_PROBE_TIMEOUT_MS, ping_options{}, &report);
  if (report.socket_kind == net::icmp_none) GTEST_SKIP() << "no ICMP socket of any kind here";
  EXPECT_EQ(result, PING_ANSWERED);
  EXPECT_EQ(ping_device(addr_of("127.0.0.1"), PING_PROBE_TIMEOUT_MS), PING_ANSWERED);
}

// Whether this process may open a datagram ICMP socket, from the setting.
bool group_in_ping_range() {
  std::ifstream in("/proc/sys/net/ipv4/ping_group_range");
  long long low = 1, high = 0;
  if (!(in >> low >> high)) return false;
  const long long gid = static_cast<long long>(::getegid());
  if (gid >= low && gid <= high) return true;
  std::vector<gid_t> groups(static_cast<std::size_t>(::getgroups(0, nullptr)) + 1);
  const int n = ::getgroups(static_cast<int>(groups.size()), groups.data());
  for (int i = 0; i < n; ++i) {
    const auto g = static_cast<long long>(groups[static_cast<std::size_t>(i)]);
    if (g >= low && g <= high) return true;
  }
  return false;
}

TEST(PingDevice, DatagramKindFollowsPingGroupRange) {
  ping_report report;
  const int result = ping_device_with(addr_of("127.0.0.1"), PING_PROBE_TIMEOUT_MS,
                                      ping_options{net::icmp_datagram}, &report);
  if (group_in_ping_range()) {
    EXPECT_EQ(result, PING_ANSWERED);
    EXPECT_EQ(report.socket_kind, net::icmp_datagram);
  } else {
    EXPECT_EQ(result, PING_NOT_AVAILABLE);
    EXPECT_EQ(report.socket_kind, net::icmp_none);
  }
}

TEST(PingDevice, NoKindAllowedIsNotAvailable) {
  ping_report report;
  report.replied = true;
  EXPECT_EQ(ping_device_with(addr_of("127.0.0.1"), PING_PROBE_TIMEOUT_MS, ping_options{0}, &report),
            PING_NOT_AVAILABLE);
  EXPECT_EQ(report.socket_kind, net::icmp_none);
  EXPECT_FALSE(report.replied);
}

TEST(PingDevice, AddressZeroFailsAtOnce) {
  if (!raw_icmp_available()) GTEST_SKIP() << "no raw ICMP socket (needs CAP_NET_RAW)";
  ping_report report;
  const auto start = clock_type::now();
  EXPECT_EQ(ping_device_with(0, PING_COMMAND_TIMEOUT_MS, ping_options{net::icmp_raw}, &report),
            PING_NO_REPLY);
  EXPECT_LT(elapsed_ms(start), 100);
  EXPECT_FALSE(report.replied);
}

TEST(PingDevice, PingsSideBySideKeepTheirOwnReplies) {
  if (!raw_icmp_available()) GTEST_SKIP() << "no raw ICMP socket (needs CAP_NET_RAW)";
  // Every raw socket sees every reply; each ping must still pick its own.
  constexpr int n = 8;
  int results[n];
  std::vector<std::thread> threads;
  for (int i = 0; i < n; ++i) {
    threads.emplace_back([&results, i] {
      results[i] = ping_device_with(addr_of("127.0.0.1"), PING_PROBE_TIMEOUT_MS,
                                    ping_options{net::icmp_raw}, nullptr);
    });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < n; ++i) EXPECT_EQ(results[i], PING_ANSWERED) << i;
}

// --- socket kinds in a private network namespace ----------------------------

struct private_network {
  const char* ping_group_range;
  bool drop_raw_capability;
};

bool bring_loopback_up() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ifreq ifr{};
  std::snprintf(ifr.ifr_name, sizeof ifr.ifr_name, "lo");
  bool ok = ::ioctl(fd, SIOCGIFFLAGS, &ifr) == 0;
  ifr.ifr_flags = static_cast<short>(ifr.ifr_flags | IFF_UP);
  ok = ok && ::ioctl(fd, SIOCSIFFLAGS, &ifr) == 0;
  ::close(fd);
  return ok;
}

// Capabilities are per thread: only the calling thread loses CAP_NET_RAW.
bool drop_raw_capability() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  data[0].effective &= ~(1u << CAP_NET_RAW);
  return ::syscall(SYS_capset, &header, data) == 0;
}

// Only loopback addresses: proof that the thread is in its own namespace.
bool only_loopback_here() {
  net::ipv4_interface ifaces[16];
  const int n = net::list_ipv4_interfaces(ifaces, 16);
  if (n < 0) return false;
  for (int i = 0; i < n; ++i) {
    if ((ntohl(ifaces[i].addr) >> 24) != 127) return false;
  }
  return true;
}

// Runs body on a thread of its own inside a new network namespace that has
// an up loopback and the given settings. "" when body ran, else why the
// namespace could not be made (body did not run).
std::string in_private_network(const private_network& setup, const std::function<void()>& body) {
  std::string failure;
  std::thread t([&] {
    // A network namespace of one's own belongs to this thread only; the
    // machine's settings stay as they are.
    if (::unshare(CLONE_NEWNET) != 0) {
      failure = std::string("unshare(CLONE_NEWNET): ") + std::strerror(errno);
      return;
    }
    if (!bring_loopback_up() || !only_loopback_here()) {
      failure = "loopback of the new namespace";
      return;
    }
    std::ofstream range("/proc/sys/net/ipv4/ping_group_range");
    range << setup.ping_group_range << "\n";
    range.close();
    if (!range) {
      failure = "cannot set ping_group_range in the new namespace";
      return;
    }
    if (setup.drop_raw_capability && !drop_raw_capability()) {
      failure = "cannot drop CAP_NET_RAW";
      return;
    }
    body();
  });
  t.join();
  return failure;
}

struct kind_case {
  const char* what;
  private_network network;
  int result;
  unsigned kind;
};

// Test names and failure messages show the case, not its bytes.
void PrintTo(const kind_case& c, std::ostream* os) { *os << c.what; }

class PingSocketKinds : public ::testing::TestWithParam<kind_case> {};

TEST_P(PingSocketKinds, DatagramFirstThenRawElseNotAvailable) {
  const kind_case& c = GetParam();
  int result = -1;
  ping_report report;
  const std::string failure = in_private_network(c.network, [&] {
    result = ping_device_with(addr_of("127.0.0.1"), PING_PROBE_TIMEOUT_MS, ping_options{}, &report);
  });
  if (!failure.empty()) GTEST_SKIP() << failure;
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(report.socket_kind, c.kind);
  EXPECT_EQ(report.replied, c.result == PING_ANSWERED);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PingSocketKinds,
    ::testing::Values(
        kind_case{"datagram_allowed", {"0 2147483647", true}, PING_ANSWERED, net::icmp_datagram},
        kind_case{
            "datagram_allowed_raw_too", {"0 2147483647", false}, PING_ANSWERED, net::icmp_datagram},
        kind_case{"raw_only", {"1 0", false}, PING_ANSWERED, net::icmp_raw},
        kind_case{"neither", {"1 0", true}, PING_NOT_AVAILABLE, net::icmp_none}),
    [](const ::testing::TestParamInfo<kind_case>& p) { return std::string(p.param.what); });

// --- in the lab (tests/lab/test_ping.sh) -------------------------------------

// The address named by an environment variable of the lab test, or null.
const char* lab_address(const char* variable) {
  const char* v = std::getenv(variable);
  return v && *v ? v : nullptr;
}

// Every address of this namespace lies in the lab's 10.200.0.0/16 or on
// loopback: the lab's PC, not the machine's own network.
bool inside_the_lab_pc() {
  net::ipv4_interface ifaces[32];
  const int n = net::list_ipv4_interfaces(ifaces, 32);
  if (n <= 0) return false;
  bool lab = false;
  for (int i = 0; i < n; ++i) {
    const std::uint32_t a = ntohl(ifaces[i].addr);
    if (a >> 24 == 127) continue;
    if (a >> 16 != (10u << 8 | 200u)) return false;
    lab = true;
  }
  return lab;
}

struct lab_case {
  const char* what;
  const char* variable;  // names the address
  unsigned kinds;
  int result;
  bool replied;
  std::size_t data_size;  // of the reply, when one came
  long long min_ms, max_ms;
};

// Test names and failure messages show the case, not its bytes.
void PrintTo(const lab_case& c, std::ostream* os) { *os << c.what; }

class PingLab : public ::testing::TestWithParam<lab_case> {};

TEST_P(PingLab, Addresses) {
  const lab_case& c = GetParam();
  if (!lab_address("VOLM_PING_LAB_ANSWERS")) GTEST_SKIP() << "runs in the lab only (test_ping.sh)";
  ASSERT_TRUE(inside_the_lab_pc()) << "the lab variables are set, but this is not the lab's PC";
  const char* addr = lab_address(c.variable);
  ASSERT_NE(addr, nullptr) << c.variable;
  const char* expected_kind = lab_address("VOLM_PING_LAB_DEFAULT_KIND");
  ASSERT_NE(expected_kind, nullptr);
  ping_report report;
  const auto start = clock_type::now();
  EXPECT_EQ(ping_device_with(addr_of(addr), PING_PROBE_TIMEOUT_MS, ping_options{c.kinds}, &report),
            c.result)
      << addr;
  const long long ms = elapsed_ms(start);
  EXPECT_GE(ms, c.min_ms);
  EXPECT_LE(ms, c.max_ms);
  EXPECT_EQ(report.replied, c.replied);
  if (c.replied) {
    EXPECT_EQ(report.reply_data_size, c.data_size);
  }
  if (c.kinds == net::icmp_any) {
    EXPECT_EQ(report.socket_kind,
              std::string(expected_kind) == "datagram" ? net::icmp_datagram : net::icmp_raw);
  } else {
    EXPECT_EQ(report.socket_kind, c.kinds);
  }
}

constexpr long long PROBE_MS = PING_PROBE_TIMEOUT_MS;

INSTANTIATE_TEST_SUITE_P(
    Cases, PingLab,
    ::testing::Values(lab_case{"answers", "VOLM_PING_LAB_ANSWERS", net::icmp_any, PING_ANSWERED,
                               true, 32, 0, PROBE_MS / 2},
                      lab_case{"answers_raw", "VOLM_PING_LAB_ANSWERS", net::icmp_raw, PING_ANSWERED,
                               true, 32, 0, PROBE_MS / 2},
                      lab_case{"silent", "VOLM_PING_LAB_SILENT", net::icmp_any, PING_NO_REPLY,
                               false, 0, PROBE_MS - 10, PROBE_MS + 300},
                      lab_case{"silent_raw", "VOLM_PING_LAB_SILENT", net::icmp_raw, PING_NO_REPLY,
                               false, 0, PROBE_MS - 10, PROBE_MS + 300},
                      lab_case{"shortened_echo", "VOLM_PING_LAB_SHORT", net::icmp_any,
                               PING_NO_REPLY, true, 16, 0, PROBE_MS / 2},
                      lab_case{"lengthened_echo", "VOLM_PING_LAB_LONG", net::icmp_any,
                               PING_NO_REPLY, true, 40, 0, PROBE_MS / 2},
                      lab_case{"shortened_echo_raw", "VOLM_PING_LAB_SHORT", net::icmp_raw,
                               PING_NO_REPLY, true, 16, 0, PROBE_MS / 2},
                      lab_case{"no_route", "VOLM_PING_LAB_NO_ROUTE", net::icmp_any,
                               PING_CANNOT_SEND, false, 0, 0, PROBE_MS / 2}),
    [](const ::testing::TestParamInfo<lab_case>& p) { return std::string(p.param.what); });

}  // namespace
}  // namespace volm
