#include "app/busy_note_layout.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace volm {
namespace {

TEST(BusyNoteLayout, SizesFromTheMeasuredText) {
  struct row {
    note_size measured;
    note_size text;
    note_size client;
  };
  const row rows[] = {
      {{0, 0}, {56, 26}, {96, 66}},          // empty text
      {{12, 8}, {56, 26}, {96, 66}},         // tiny text
      {{49, 19}, {56, 26}, {96, 66}},        // just below both limits
      {{50, 20}, {56, 26}, {96, 66}},        // at the limits: grows by 6
      {{51, 21}, {57, 27}, {97, 67}},        // above the limits
      {{220, 16}, {226, 26}, {266, 66}},     // one line of an ordinary text
      {{220, 32}, {226, 38}, {266, 78}},     // the same width on two lines
      {{640, 160}, {646, 166}, {686, 206}},  // a long, many-line text
      {{-5, -5}, {56, 26}, {96, 66}},
  };
  for (const row& x : rows) {
    const busy_note_geometry g = busy_note_layout(x.measured);
    EXPECT_EQ(g.text.width, x.text.width) << x.measured.width;
    EXPECT_EQ(g.text.height, x.text.height) << x.measured.height;
    EXPECT_EQ(g.client.width, x.client.width) << x.measured.width;
    EXPECT_EQ(g.client.height, x.client.height) << x.measured.height;
    EXPECT_EQ(g.text_x, 20);
    EXPECT_EQ(g.text_y, 20);
  }
}

TEST(BusyNoteLayout, SecondLineGrowsTheNote) {
  const busy_note_geometry one = busy_note_layout({180, 15});
  const busy_note_geometry two = busy_note_layout({180, 30});
  EXPECT_EQ(two.client.width, one.client.width);
  EXPECT_GT(two.client.height, one.client.height);
  EXPECT_GE(two.text.height, 30);
}

}  // namespace
}  // namespace volm
