// Where Tab moves the focus from a control that handles the key itself (the
// number field, the read-only edit), worked out over a plain list of the
// control's siblings so that any window system can use it.
#pragma once

#include <cstddef>
#include <span>

namespace volm {

// What the walk needs to know of one sibling window.
struct tab_sibling {
  bool visible = false;
  bool enabled = false;
  bool tab_stop = false;
  bool has_own_controls = false;  // a container with controls of its own
};

enum class tab_direction { next, previous };

// The index of the sibling that should get the focus when it leaves the
// sibling at `current`, in the siblings' tab order: the first visible,
// enabled tab stop in the direction; failing that, the first visible,
// enabled container in the direction; failing that, the first visible,
// enabled tab stop from the other end up to `current`; failing that,
// `current` itself (also when `current` is not an index of the list).
std::size_t next_tab_stop(std::span<const tab_sibling> siblings, std::size_t current,
                          tab_direction direction);

}  // namespace volm
