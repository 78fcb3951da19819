#include "app/tab_walk.h"

#include <optional>

namespace volm {

namespace {

bool can_take_focus(const tab_sibling& s) { return s.visible && s.enabled && s.tab_stop; }

bool is_open_container(const tab_sibling& s) {
  return s.visible && s.enabled && s.has_own_controls;
}

// The first index from `from` (inclusive) stepping in the direction before
// reaching `stop` (exclusive) whose sibling passes the test.
template <typename Test>
std::optional<std::size_t> find_from(std::span<const tab_sibling> siblings, std::size_t from,
                                     std::size_t stop, tab_direction direction, Test test) {
  if (direction == tab_direction::next) {
    for (std::size_t i = from; i < stop; ++i) {
      if (test(siblings[i])) return i;
    }
  } else {
    for (std::size_t i = from; i > stop; --i) {
      if (test(siblings[i - 1])) return i - 1;
    }
  }
  return std::nullopt;
}

}  // namespace

std::size_t next_tab_stop(std::span<const tab_sibling> siblings, std::size_t current,
                          tab_direction direction) {
  if (current >= siblings.size()) return current;
  const bool forward = direction == tab_direction::next;
  // Indices are walked as half-open ranges; going backwards `from` and
  // `stop` are one past the index looked at.
  const std::size_t after = forward ? current + 1 : current;
  const std::size_t end = forward ? siblings.size() : 0;
  if (auto hit = find_from(siblings, after, end, direction, can_take_focus)) return *hit;
  if (auto hit = find_from(siblings, after, end, direction, is_open_container)) return *hit;
  const std::size_t start = forward ? 0 : siblings.size();
  const std::size_t back_at = forward ? current : current + 1;
  if (auto hit = find_from(siblings, start, back_at, direction, can_take_focus)) return *hit;
  return current;
}

}  // namespace volm
