// The search's collection of replies, without a network: repeats, the name
// pattern, the limit, and the hand-over of each unit kept.
#include "protocol/search_collector.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "protocol/device_record.h"

namespace volm {
namespace {

namespace uo = unit_info_offset;
namespace io = dev_info_offset;

// A zeroed unit-info block with only the last MAC byte, the device name and the model "M" set, so
// the name needs no terminator of its own and the expected kept name joins name and model, as in
// "A-M".
struct block {
  std::uint8_t bytes[UNIT_INFO_SIZE] = {};
  block(std::uint8_t mac_last, const char* name) {
    bytes[uo::mac + 5] = mac_last;
    std::memcpy(bytes + uo::ident + io::device_name, name, std::strlen(name));
    std::memcpy(bytes + uo::ident + io::model, "M", 1);
  }
};

// One reply: the unit's last MAC byte, the source address and the local interface text; the cases
// treat a change in any of the three as a different unit.
struct offer_step {
  std::uint8_t mac_last;
  const char* name;
  std::uint32_t source;
  const char* local_addr;
};

// Expected outcome of one sequence: the kept names in offer order, and whether any offer past the
// limit was seen.
struct collector_case {
  const char* what;
  const char16_t* pattern;
  std::size_t limit;
  std::vector<offer_step> offers;
  std::vector<std::u16string> kept_names;
  bool overflowed;
};

TEST(SearchCollector, RepeatsPatternAndLimit) {
  const collector_case cases[] = {
      {"exact repeats once",
       nullptr,
       10,
       {{1, "A", 1, "L1"}, {1, "A", 1, "L1"}, {1, "A", 1, "L1"}},
       {u"A-M"},
       false},
      {"other interface, address or MAC is another unit",
       nullptr,
       10,
       {{1, "A", 1, "L1"}, {1, "A", 1, "L2"}, {1, "A", 2, "L1"}, {2, "B", 1, "L1"}},
       {u"A-M", u"A-M", u"A-M", u"B-M"},
       false},
      {"full: the rest is overflow, repeats are not",
       nullptr,
       2,
       {{1, "A", 1, "L1"}, {2, "B", 1, "L1"}, {1, "A", 1, "L1"}},
       {u"A-M", u"B-M"},
       false},
      {"full and one more",
       nullptr,
       2,
       {{1, "A", 1, "L1"}, {2, "B", 1, "L1"}, {3, "C", 1, "L1"}},
       {u"A-M", u"B-M"},
       true},
      {"the pattern first: refused units take no room",
       u"G*",
       1,
       {{1, "FLOOD", 1, "L1"}, {2, "FLOOD", 1, "L1"}, {3, "GOOD", 1, "L1"}, {4, "FLOOD", 1, "L1"}},
       {u"GOOD-M"},
       false},
      {"the pattern and the limit",
       u"G*",
       1,
       {{3, "GOOD", 1, "L1"}, {4, "GONE", 1, "L1"}},
       {u"GOOD-M"},
       true},
  };
  // Each case gets a fresh collector, so no repeats or count carry over between cases.
  for (const collector_case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::size_t> handed;
    // The callback only logs the index it is handed, so the test can check that each kept unit is
    // handed over once.
    search_collector collector(c.pattern, c.limit,
                               [&](std::size_t index, std::uint32_t, const device_record&) {
                                 handed.push_back(index);
                               });
    for (const offer_step& o : c.offers) {
      block b(o.mac_last, o.name);
      collector.offer(b.bytes, o.source, o.local_addr);
    }
    std::vector<std::u16string> names;
    for (const device_record& r : collector.records()) names.push_back(r.name_text);
    EXPECT_EQ(names, c.kept_names);
    EXPECT_EQ(collector.overflowed(), c.overflowed);
    // Handed indexes must be exactly 0, 1, …, n-1 for n kept names: repeats, pattern refusals and
    // overflow never reach the callback.
    std::vector<std::size_t> expected_indexes;
    for (std::size_t i = 0; i < c.kept_names.size(); ++i) expected_indexes.push_back(i);
    EXPECT_EQ(handed, expected_indexes);
  }
}

}  // namespace
}  // namespace volm
