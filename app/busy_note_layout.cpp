#include "app/busy_note_layout.h"

namespace volm {

namespace {

// Space around the text inside the note, on each side.
constexpr int NOTE_MARGIN = 20;
// A text smaller than this is given the fixed size below, so that a note
// with a word or two still looks like a window.
constexpr int SMALLEST_WIDTH = 50;
constexpr int SMALL_WIDTH = 56;
constexpr int SMALLEST_HEIGHT = 20;
constexpr int SMALL_HEIGHT = 26;
// What a text of ordinary size grows by, so that the measured text never
// touches the control's edge.
constexpr int TEXT_GROWTH = 6;

int grown(int measured, int smallest, int small) {
  return measured < smallest ? small : measured + TEXT_GROWTH;
}

}  // namespace

busy_note_geometry busy_note_layout(note_size measured) {
  busy_note_geometry g;
  g.text.width = grown(measured.width, SMALLEST_WIDTH, SMALL_WIDTH);
  g.text.height = grown(measured.height, SMALLEST_HEIGHT, SMALL_HEIGHT);
  g.text_x = NOTE_MARGIN;
  g.text_y = NOTE_MARGIN;
  g.client.width = g.text.width + 2 * NOTE_MARGIN;
  g.client.height = g.text.height + 2 * NOTE_MARGIN;
  return g;
}

}  // namespace volm
