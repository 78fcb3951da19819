// How big the busy note is for its text: the text's measured size grows by
// a margin, the note's client area by 40 more in each direction, and the
// text sits at 20, 20.
#pragma once

namespace volm {

struct note_size {
  int width = 0;
  int height = 0;
};

struct busy_note_geometry {
  note_size client;  // the note's client area
  int text_x = 0;    // where the text control sits
  int text_y = 0;
  note_size text;  // the text control's size
};

// From the measured text size (widest line, sum of line heights): a width
// below 50 becomes 56, otherwise grows by 6; a height below 20 becomes 26,
// otherwise grows by 6.
busy_note_geometry busy_note_layout(note_size measured);

}  // namespace volm
