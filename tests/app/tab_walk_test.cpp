#include "app/tab_walk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace volm {
namespace {

// One letter per sibling: T a visible, enabled tab stop; h hidden and d
// disabled tab stops; n visible and enabled but no tab stop; C a visible,
// enabled container; c a hidden container; D a disabled container.
std::vector<tab_sibling> siblings_of(const std::string& layout) {
  std::vector<tab_sibling> out;
  for (char c : layout) {
    tab_sibling s;
    s.visible = c != 'h' && c != 'c';
    s.enabled = c != 'd' && c != 'D';
    s.tab_stop = c == 'T' || c == 'h' || c == 'd';
    s.has_own_controls = c == 'C' || c == 'c' || c == 'D';
    out.push_back(s);
  }
  return out;
}

TEST(TabWalk, WhereTheFocusGoes) {
  constexpr auto next = tab_direction::next;
  constexpr auto previous = tab_direction::previous;
  struct row {
    const char* layout;
    std::size_t current;
    tab_direction direction;
    std::size_t expected;
  };
  const row rows[] =
      {
          {"TTT", 0, next, 1},       {"TTT", 1, previous, 0},
          {"TTT", 2, next, 0},                              // wraps to the first
          {"TTT", 0, previous, 2},                          // wraps to the last
          {"ThdnT", 0, next, 4},                            // skips hidden, disabled and non-stops
          {"ThdnT", 4, previous, 0}, {"TnCT", 0, next, 3},  // a tab stop comes before a container
          {"TnCn", 0, next, 2},                             // no tab stop further on: the container
          {"TcDn", 0, next, 0},  // hidden or disabled containers do not count
          {"nCnT", 3, previous, 1},  {"TCnT", 3, next, 0},  // wrapping looks for tab stops only
          {"CnT", 2, next, 2},                              // nothing else takes the focus
          {"nTn", 1, next, 1},       {"nTn", 1, previous, 1},
          {"dTh", 1, next, 1},       {"T", 0, next, 0},
          {"nTTn", 2, next, 1},  // wrapping stops before the window itself
          {"nTTn", 1, previous, 2},
      };
  for (const row& x : rows) {
    const std::vector<tab_sibling> siblings = siblings_of(x.layout);
    EXPECT_EQ(next_tab_stop(siblings, x.current, x.direction), x.expected)
        << x.layout << " from " << x.current
        << (x.direction == tab_direction::next ? " next" : " previous");
  }
}

TEST(TabWalk, CurrentOutsideTheListIsKept) {
  const std::vector<tab_sibling> none;
  EXPECT_EQ(next_tab_stop(none, 0, tab_direction::next), 0u);
  const std::vector<tab_sibling> two = siblings_of("TT");
  EXPECT_EQ(next_tab_stop(two, 5, tab_direction::previous), 5u);
}

}  // namespace
}  // namespace volm
