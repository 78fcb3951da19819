// The search against units played on loopback: 127.0.0.0/8 is all ours, so
// each fake unit answers from its own 127.77.0.x address and listens (or not)
// on the probe ports there. Real broadcasts are proven in the lab tests.
#include "protocol/device_search.h"
#include "protocol/directed_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sockets.h"
#include "protocol/byte_order.h"
#include "protocol/dev_frame.h"
#include "protocol/device_record.h"

namespace volm {
namespace {

namespace uo = unit_info_offset;
namespace io = dev_info_offset;
using bytes = std::vector<std::uint8_t>;

// Parses dotted text into the form net uses; a bad text fails the test and returns 0.
std::uint32_t addr_of(const std::string& text) {
  std::uint32_t a = 0;
  EXPECT_TRUE(net::parse_ipv4(text.c_str(), &a)) << text;
  return a;
}

// Closes its socket when destroyed; copying is deleted so that a socket is never closed twice.
struct socket_holder {
  net::socket_t s = net::no_socket;
  explicit socket_holder(net::socket_t v) : s(v) {}
  ~socket_holder() {
    if (s != net::no_socket) net::close_socket(s);
  }
  socket_holder(const socket_holder&) = delete;
  socket_holder& operator=(const socket_holder&) = delete;
};

// A sealed search reply with the given payload size and family.
bytes reply_frame(const char* family, const char* name, std::size_t payload_size,
                  std::uint8_t busy_a = 0, std::uint8_t busy_b = 0) {
  // Fields are written into a whole block first; a shorter payload is the
  // front of it.
  bytes f(std::max(payload_size, UNIT_INFO_SIZE) + DEV_FRAME_OVERHEAD, 0);
  // Header: the reply magic at byte 0, payload size at 4, the search command at 6; the payload
  // starts at byte 8.
  detail::put_le16(f.data(), DEV_FRAME_MAGIC_REPLY);
  detail::put_le16(f.data() + 4, static_cast<std::uint16_t>(payload_size));
  detail::put_le16(f.data() + 6, DEV_CMD_SEARCH);
  std::uint8_t* p = f.data() + 8;
  // The family is cut at eight bytes, but name and model are copied at full length, so callers
  // keep names inside the name field.
  std::memcpy(p + uo::family, family, std::min<std::size_t>(std::strlen(family), 8));
  std::memcpy(p + uo::ident + io::device_name, name, std::strlen(name));
  std::memcpy(p + uo::ident + io::model, "M", 1);
  p[uo::busy_a] = busy_a;
  p[uo::busy_b] = busy_b;
  // Cutting after the fields are written gives a payload shorter than a block, such as 188 bytes,
  // that is the front of a full one; a larger size such as 196 gets zero padding.
  f.resize(payload_size + DEV_FRAME_OVERHEAD);
  // Sealed last so the seal matches the final bytes; tests that change bytes afterwards reseal, or
  // leave the seal broken on purpose as with bad_crc.
  frame_seal(f.data());
  return f;
}

// One unit at its own loopback address: its replies, and which probe ports
// accept connections there.
struct fake_unit {
  std::string addr;
  std::vector<bytes> replies;
  // Whether a listener is opened at addr on config.probe_port and on config.probe_alt_port; with
  // neither, connection tests to this unit find no listener.
  bool main_port = true;
  bool alt_port = false;
};

// Answers the one search request of a test from each unit's address.
class fake_units {
 public:
  fake_units(std::vector<fake_unit> units, search_config& config) : units_(std::move(units)) {
    request_socket_ = std::make_unique<socket_holder>(net::udp_socket());
    net::bind_ipv4(request_socket_->s, {addr_of("127.77.0.1"), 0});
    net::ipv4_endpoint bound;
    net::local_endpoint(request_socket_->s, &bound);
    config.device_port = bound.port;
    config.broadcast_addr = "127.77.0.1";
    config.local_port = 0;
    // pick_port closes its socket at once, so the port is only likely to be free; listen_at
    // asserts that its bind succeeds.
    config.probe_port = pick_port();
    config.probe_alt_port = pick_port();
    for (const fake_unit& u : units_) {
      if (u.main_port) listen_at(u.addr, config.probe_port);
      if (u.alt_port) listen_at(u.addr, config.probe_alt_port);
    }
    // The serving thread starts after every listener exists, so no probe can reach a port before
    // it listens.
    thread_ = std::thread([this] { serve(); });
  }
  // serve checks stop_ on each loop turn, so join returns once the current turn ends.
  ~fake_units() {
    stop_ = true;
    thread_.join();
  }
  fake_units(const fake_units&) = delete;
  fake_units& operator=(const fake_units&) = delete;

  // The last request received, copied under the mutex because serve writes it on its own thread;
  // it is empty if none came.
  bytes request() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return request_;
  }

 private:
  static std::uint16_t pick_port() {
    socket_holder s(net::tcp_socket());
    net::bind_ipv4(s.s, {addr_of("127.77.0.1"), 0});
    net::ipv4_endpoint bound;
    net::local_endpoint(s.s, &bound);
    return bound.port;
  }
  // A failed ASSERT here returns only from listen_at, not from the constructor; the failure is
  // still recorded for the test.
  void listen_at(const std::string& addr, std::uint16_t port) {
    auto s = std::make_unique<socket_holder>(net::tcp_socket());
    ASSERT_EQ(net::bind_ipv4(s->s, {addr_of(addr), port}), 0) << addr << ":" << port;
    ASSERT_EQ(net::listen_on(s->s, 16), 0);
    listeners_.push_back(std::move(s));
  }
  // For each datagram received, stores it, then sends each unit's replies in order from a UDP
  // socket bound to that unit's address. So a reply's source address is its unit's.
  void serve() {
    std::uint8_t buf[600];
    while (!stop_) {
      net::ipv4_endpoint from;
      long n = net::receive_from(request_socket_->s, buf, sizeof buf, &from);
      // No datagram this turn; the short sleep keeps the loop from spinning.
      if (n <= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      {
        std::lock_guard<std::mutex> hold(mutex_);
        request_.assign(buf, buf + n);
      }
      for (const fake_unit& u : units_) {
        socket_holder out(net::udp_socket());
        net::bind_ipv4(out.s, {addr_of(u.addr), 0});
        for (const bytes& r : u.replies) net::send_to(out.s, r.data(), r.size(), from);
      }
    }
  }

  std::vector<fake_unit> units_;
  std::unique_ptr<socket_holder> request_socket_;
  // Kept open for the object's lifetime so the probe ports keep accepting connections.
  std::vector<std::unique_ptr<socket_holder>> listeners_;
  // Set by the destructor and read by serve on the other thread, hence atomic.
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  bytes request_;
  std::thread thread_;
};

// A 400 ms window and a 100 ms probe time-out keep tests short; the only local address is the
// request socket's own.
search_config loopback_config() {
  // Static, so the pointer kept in the config stays valid after this function returns.
  static const char* const local[] = {"127.77.0.1"};
  search_config c;
  c.window_ms = 400;
  c.probe_timeout_ms = 100;
  c.local_addrs = local;
  c.local_addr_count = 1;
  return c;
}

// Lets list_ptr destroy the list when a test leaves, even after a failed ASSERT.
struct list_deleter {
  void operator()(shared_list* l) const { list_destroy(l); }
};
using list_ptr = std::unique_ptr<shared_list, list_deleter>;

struct found_unit {
  std::u16string ip;
  std::u16string name;
  int status;
};

// Runs the search, sorts the list by its traits (kind, then ip_text) and copies out each record's
// address, name and status. The search's return value must equal the number of records listed.
std::vector<found_unit> run_search(shared_list* list, const search_config& config,
                                   const char16_t* pattern = nullptr,
                                   const char* filter = "KVELO") {
  int n = device_search_with(list, pattern, filter, config);
  list_sort(list, 0);
  std::vector<found_unit> out;
  for (list_node* node = list_step(list, LIST_FIRST, 0); node;
       node = list_step(node, LIST_NEXT, 0)) {
    void* item = nullptr;
    list_item(node, &item);
    auto* rec = static_cast<device_record*>(item);
    out.push_back({rec->ip_text, rec->name_text, rec->status});
  }
  EXPECT_EQ(n, static_cast<int>(out.size()));
  return out;
}

// Both busy bytes set, or only the alt probe port listening, gives STATUS_IN_USE. One busy byte
// alone stays ONLINE, and no listening port gives STATUS_UNREACHABLE.
TEST(DeviceSearch, SendsTheSearchRequestAndClassifiesUnits) {
  search_config config = loopback_config();
  fake_units units({{"127.77.0.10", {reply_frame("KVELO5", "ONLINE", 192)}, true, false},
                    {"127.77.0.11", {reply_frame("KVELO5", "BUSY", 192, 1, 1)}, true, false},
                    {"127.77.0.12", {reply_frame("KVELO5", "HALF", 192, 1, 0)}, true, false},
                    {"127.77.0.13", {reply_frame("KVELO5", "ALT", 192)}, false, true},
                    {"127.77.0.14", {reply_frame("KVELO5", "NONE", 192)}, false, false},
                    {"127.77.0.9", {reply_frame("KVELO5", "NINE", 192)}, true, false}},
                   config);
  list_ptr list(list_create(device_record_traits));
  std::vector<found_unit> found = run_search(list.get(), config);
  // The request caught by the fake units must be exactly these twelve bytes.
  EXPECT_EQ(units.request(),
            (bytes{0xcd, 0xf1, 0x00, 0x00, 0x00, 0x00, 0x00, 0x09, 0xf9, 0x38, 0xa8, 0xdf}));
  ASSERT_EQ(found.size(), 6u);
  const std::vector<std::pair<const char16_t*, int>> expected = {
      {u"127.77.0.10", STATUS_ONLINE},      {u"127.77.0.11", STATUS_IN_USE},
      {u"127.77.0.12", STATUS_ONLINE},      {u"127.77.0.13", STATUS_IN_USE},
      {u"127.77.0.14", STATUS_UNREACHABLE}, {u"127.77.0.9", STATUS_ONLINE}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(found[i].ip, expected[i].first);
    EXPECT_EQ(found[i].status, expected[i].second) << i;
  }
}

// Seven replies from .20: a broken seal, request magic, a cut frame, eleven bytes, a 188-byte
// payload and a foreign family. Only the last, GOOD, and the 196-byte reply from .21 are listed.
TEST(DeviceSearch, FaultyRepliesAreDroppedWithoutEndingTheWindow) {
  search_config config = loopback_config();
  bytes bad_crc = reply_frame("KVELO5", "BADCRC", 192);
  // Flipping the last byte breaks the seal.
  bad_crc.back() ^= 0xFF;
  bytes request_magic = reply_frame("KVELO5", "REQMAGIC", 192);
  detail::put_le16(request_magic.data(), DEV_FRAME_MAGIC_REQUEST);
  // Resealed, so the magic is the only fault.
  frame_seal(request_magic.data());
  bytes truncated = reply_frame("KVELO5", "CUT", 192);
  // Shorter than the size its header states.
  truncated.resize(150);
  bytes eleven = reply_frame("KVELO5", "SHORT", 0);
  eleven.resize(11);
  fake_units units({{"127.77.0.20",
                     {bad_crc, request_magic, truncated, eleven, reply_frame("KVELO5", "P188", 188),
                      reply_frame("OTHER", "FOREIGN", 192), reply_frame("KVELO5", "GOOD", 192)}},
                    {"127.77.0.21", {reply_frame("KVELO5", "P196", 196)}}},
                   config);
  list_ptr list(list_create(device_record_traits));
  std::vector<found_unit> found = run_search(list.get(), config);
  ASSERT_EQ(found.size(), 2u);
  // The 188-byte payload is dropped and the 196-byte one kept, so an oversized payload is still
  // accepted.
  EXPECT_EQ(found[0].name, u"GOOD-M");
  EXPECT_EQ(found[1].name, u"P196-M");
}

// A repeat of the same reply (same MAC, address and interface) lists the
// unit once; two MACs behind one address, or one MAC at two addresses, are
// different units.
TEST(DeviceSearch, ExactRepeatsAreListedOnce) {
  search_config config = loopback_config();
  bytes r = reply_frame("KVELO5", "TWICE", 192);
  bytes other_mac = reply_frame("KVELO5", "OTHERMAC", 192);
  // Changes one MAC byte at payload offset uo::mac (frame offset 8 + uo::mac), then reseals.
  other_mac[8 + uo::mac] = 0x42;
  frame_seal(other_mac.data());
  fake_units units({{"127.77.0.30", {r, r, other_mac, r}}, {"127.77.0.31", {r, r}}}, config);
  list_ptr list(list_create(device_record_traits));
  std::vector<found_unit> found = run_search(list.get(), config);
  // Three records: TWICE and OTHERMAC at .30, TWICE at .31; the repeats of r at each address add
  // none.
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].ip, u"127.77.0.30");
  EXPECT_EQ(found[1].ip, u"127.77.0.30");
  EXPECT_EQ(found[2].ip, u"127.77.0.31");
  EXPECT_NE(found[0].name, found[1].name);
}

// Beyond the limit further units are not kept, and the search says so; a
// repeat of a kept unit is no overflow.
TEST(DeviceSearch, KeepsAtMostTheLimitAndSaysSo) {
  // Three distinct units, two of them answering twice. Limit 2 keeps two and reports overflow;
  // limit 3 or more keeps all three with no overflow, because a repeat is neither a new unit nor
  // an overflow.
  const struct {
    std::size_t limit;
    std::size_t listed;
    bool overflowed;
  } cases[] = {{2, 2, true}, {3, 3, false}, {10, 3, false}};
  for (const auto& c : cases) {
    search_config config = loopback_config();
    config.max_units = c.limit;
    bytes r = reply_frame("KVELO5", "U", 192);
    // Built anew for each case, so every case gets fresh ports and a fresh request socket.
    fake_units units({{"127.77.0.50", {r, r}}, {"127.77.0.51", {r}}, {"127.77.0.52", {r, r}}},
                     config);
    list_ptr list(list_create(device_record_traits));
    search_outcome outcome;
    EXPECT_EQ(device_search_with(list.get(), nullptr, "KVELO", config, &outcome),
              static_cast<int>(c.listed));
    EXPECT_EQ(list_count(list.get()), c.listed);
    EXPECT_EQ(outcome.overflowed, c.overflowed) << c.limit;
  }
}

struct filter_case {
  const char* filter;
  const char16_t* pattern;
  std::vector<std::u16string> names;
};

class DeviceSearchFilters : public ::testing::TestWithParam<filter_case> {};

TEST_P(DeviceSearchFilters, FamilyAndName) {
  search_config config = loopback_config();
  fake_units units({{"127.77.0.40", {reply_frame("KVELO", "PLAIN", 192)}},
                    {"127.77.0.41", {reply_frame("KVELO5", "FIVE", 192)}},
                    {"127.77.0.42", {reply_frame("KVELO52", "FIFTYTWO", 192)}}},
                   config);
  list_ptr list(list_create(device_record_traits));
  std::vector<found_unit> found =
      run_search(list.get(), config, GetParam().pattern, GetParam().filter);
  std::vector<std::u16string> names;
  for (const found_unit& f : found) names.push_back(f.name);
  EXPECT_EQ(names, GetParam().names);
}

// KVELO takes all three families and KVELO5 the two that start with it. A null filter lists only
// FIVE-M and FIFTYTWO-M, unlike an empty one. Patterns match the whole name, model suffix
// included, so FIVE with no wildcard matches nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceSearchFilters,
    ::testing::Values(filter_case{"KVELO", nullptr, {u"PLAIN-M", u"FIVE-M", u"FIFTYTWO-M"}},
                      filter_case{nullptr, nullptr, {u"FIVE-M", u"FIFTYTWO-M"}},
                      filter_case{"KVELO5", nullptr, {u"FIVE-M", u"FIFTYTWO-M"}},
                      filter_case{"", nullptr, {u"PLAIN-M", u"FIVE-M", u"FIFTYTWO-M"}},
                      filter_case{"KVELO", u"F*", {u"FIVE-M", u"FIFTYTWO-M"}},
                      filter_case{"KVELO", u"?LAIN-M", {u"PLAIN-M"}},
                      filter_case{"KVELO", u"FIVE", {}}));

// A unit whose command port never completes a connection (its backlog is
// full) waits out the time-out there; its test starts as its reply comes in,
// so the search still ends with its window instead of a time-out later.
TEST(DeviceSearch, ConnectionTestsRunDuringTheWindow) {
  search_config config = loopback_config();
  config.window_ms = 600;
  config.probe_timeout_ms = 400;
  fake_units units({{"127.77.0.60", {reply_frame("KVELO5", "STUCK", 192)}, false, false}},
                   config);
  // The unit's command port: a listener that never accepts, its one place
  // in the queue taken, so further connections hang.
  socket_holder stuck(net::tcp_socket());
  // Binds the unit's command port itself, so no fake_units listener takes it.
  ASSERT_EQ(net::bind_ipv4(stuck.s, {addr_of("127.77.0.60"), config.probe_port}), 0);
  ASSERT_EQ(net::listen_on(stuck.s, 0), 0);
  std::vector<std::unique_ptr<socket_holder>> fillers;
  for (int i = 0; i < 4; ++i) {
    fillers.push_back(std::make_unique<socket_holder>(net::tcp_socket()));
    net::set_nonblocking(fillers.back()->s, true);
    net::connect_ipv4(fillers.back()->s, {addr_of("127.77.0.60"), config.probe_port});
  }
  // Gives the kernel time to queue the filler connections before the search starts.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  list_ptr list(list_create(device_record_traits));
  const auto start = std::chrono::steady_clock::now();
  std::vector<found_unit> found = run_search(list.get(), config);
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(found.size(), 1u);
  // The probe time-out at the stuck port marks the unit unreachable.
  EXPECT_EQ(found[0].status, STATUS_UNREACHABLE);
  // One after the window would take 600 + 400 ms at least.
  EXPECT_LT(took, std::chrono::milliseconds(900));
}

// A null list returns 0. With no local addresses the search returns 0 well within the window and
// still empties a list holding a record from before.
TEST(DeviceSearch, NullListAndNoAddresses) {
  EXPECT_EQ(device_search(nullptr, nullptr, "KVELO"), 0);
  search_config config = loopback_config();
  config.local_addr_count = 0;
  list_ptr list(list_create(device_record_traits));
  std::uint8_t payload[UNIT_INFO_SIZE] = {};
  device_record stale;
  // A stale record built from an all-zero payload, appended so the test can see it removed.
  device_record_from_reply(&stale, payload, "1.2.3.4", "");
  list_append(list.get(), &stale);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(device_search_with(list.get(), nullptr, "KVELO", config), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  EXPECT_EQ(list_count(list.get()), 0u);
}

// Neither entry gives a unit: the first does not parse as an address, and the search finds nothing
// through the second.
TEST(DeviceSearch, UnusableLocalAddressContributesNothing) {
  static const char* const local[] = {"not-an-address", "203.0.113.1"};
  search_config config = loopback_config();
  config.local_addrs = local;
  config.local_addr_count = 2;
  list_ptr list(list_create(device_record_traits));
  EXPECT_EQ(device_search_with(list.get(), nullptr, "KVELO", config), 0);
}

// Offers every prefix of a good frame, from 0 bytes to all of it; only the full length is
// accepted.
TEST(SearchReplyAccepted, NeverReadsPastTheCount) {
  bytes good = reply_frame("KVELO5", "X", 192);
  for (std::size_t n = 0; n <= good.size(); ++n) {
    // An exact-size copy lets the address sanitizer see any overread.
    std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[n ? n : 1]);
    std::memcpy(copy.get(), good.data(), n);
    EXPECT_EQ(search_reply_accepted(copy.get(), n, "KVELO"), n == good.size()) << n;
  }
  // A null buffer is refused whatever count comes with it.
  EXPECT_FALSE(search_reply_accepted(nullptr, 100, "KVELO"));
}

// The filter is a prefix of the family text; none at all (null or empty)
// takes every family, a longer one than the text refuses it.
TEST(SearchReplyAccepted, FamilyFilterIsAPrefix) {
  const bytes reply = reply_frame("KVELO5", "X", 192);
  const struct {
    const char* filter;
    bool accepted;
  } cases[] = {{nullptr, true}, {"", true},        {"K", true},
               {"KVELO5", true}, {"KVELO52", false}, {"OTHER", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(search_reply_accepted(reply.data(), reply.size(), c.filter), c.accepted)
        << (c.filter ? c.filter : "(null)");
  }
}

}  // namespace
}  // namespace volm

namespace volm {
namespace {

// A unit command's search ends as soon as the wanted unit answered, not
// after the whole window.
TEST(DeviceSearch, StopWhenEndsTheWindowEarly) {
  search_config config = loopback_config();
  config.window_ms = 3000;
  fake_units units({{"127.77.0.40", {reply_frame("KVELO5", "WANTED", 192)}}}, config);
  // Checked against accepted records; once it returns true the search stops waiting, long before
  // the 3 s window ends.
  config.stop_when = [](const device_record& rec) {
    return rec.ip_text == std::u16string(u"127.77.0.40");
  };
  list_ptr list(list_create(device_record_traits));
  const auto start = std::chrono::steady_clock::now();
  const std::vector<found_unit> found = run_search(list.get(), config);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();
  ASSERT_EQ(found.size(), 1u);
  // The status is still probed before the search returns.
  EXPECT_EQ(found[0].status, STATUS_ONLINE);
  EXPECT_LT(ms, 1000) << "the 3 s window was waited out";
}

// The request sent to an address: the same frame, the same acceptance, one
// record per answering address, statuses probed.
TEST(DirectedSearch, AsksTheTargetAndAcceptsWhatTheSearchAccepts) {
  search_config config = loopback_config();
  bytes bad_crc = reply_frame("KVELO5", "BADCRC", 192);
  bad_crc.back() ^= 0xFF;
  bytes r = reply_frame("KVELO5", "TWICE", 192);
  fake_units units({{"127.77.0.50", {bad_crc, reply_frame("OTHER", "FOREIGN", 192)}},
                    {"127.77.0.51", {r, r}, false, true},
                    {"127.77.0.52", {reply_frame("KVELO5", "ONE", 192)}}},
                   config);
  list_ptr list(list_create(device_record_traits));
  const int n = directed_search(list.get(), {addr_of("127.77.0.1")}, nullptr, "KVELO", config);
  EXPECT_EQ(units.request(),
            (bytes{0xcd, 0xf1, 0x00, 0x00, 0x00, 0x00, 0x00, 0x09, 0xf9, 0x38, 0xa8, 0xdf}));
  // .50 sends only a broken and a foreign reply, so two records: .51 once despite two replies,
  // IN_USE through its alt port, and .52 ONLINE.
  ASSERT_EQ(n, 2);
  list_sort(list.get(), 0);
  std::vector<std::pair<std::u16string, int>> got;
  for (list_node* node = list_step(list.get(), LIST_FIRST, 0); node;
       node = list_step(node, LIST_NEXT, 0)) {
    void* item = nullptr;
    list_item(node, &item);
    const auto* rec = static_cast<const device_record*>(item);
    got.emplace_back(rec->ip_text, rec->status);
  }
  EXPECT_EQ(got, (std::vector<std::pair<std::u16string, int>>{{u"127.77.0.51", STATUS_IN_USE},
                                                              {u"127.77.0.52", STATUS_ONLINE}}));
}

// An empty target list or a null list returns 0; the 100 ms window keeps the test short.
TEST(DirectedSearch, NoTargetOrNoListFindsNothing) {
  search_config config = loopback_config();
  config.window_ms = 100;
  list_ptr list(list_create(device_record_traits));
  EXPECT_EQ(directed_search(list.get(), {}, nullptr, "KVELO", config), 0);
  EXPECT_EQ(directed_search(nullptr, {addr_of("127.77.0.1")}, nullptr, "KVELO", config), 0);
}

}  // namespace
}  // namespace volm
