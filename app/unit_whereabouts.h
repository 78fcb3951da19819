// Where a unit is after a change: the search that follows an assignment, a
// serial write or an identity write looks the unit up by its MAC (its
// address may have changed, the rows may be in another order), selects its
// row and says in the message pane where it is now, or, in red, that it did
// not answer.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "support/shared_list.h"

namespace volm {

struct change_follow_up {
  std::array<std::uint8_t, 6> mac{};
  std::u16string name;        // how the pane names the unit when it did not answer
  std::u16string done;        // what was done, e.g. "Serial settings written."; may be empty
  std::string new_address;    // the fixed address it was given; empty when none
};

// A text for the message pane in place of the selected unit's explanation.
struct pane_note {
  std::u16string text;
  bool red = false;
};

// Looks the unit up in the list; *row is its index there, -1 when it did
// not answer.
pane_note unit_whereabouts(shared_list* units, const change_follow_up& change, long* row);

}  // namespace volm
