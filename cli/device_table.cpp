/*
 * Renders the device list as a left-aligned text table. The first row holds the translated column
 * headers, then one row per listed item, with the unit's texts escaped for the terminal. Each
 * column is as wide as its widest cell, header included, measured in UTF-8 characters, and two
 * spaces separate columns.
 */
#include "cli/device_table.h"

#include <algorithm>
#include <array>
#include <vector>

#include "app/device_rows.h"
#include "app/wide_format.h"
#include "cli/terminal_escape.h"
#include "support/translate.h"

namespace volm {

// Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so "é" (two bytes) counts as
// one column; a double-width character also counts as one.
std::size_t display_width(const std::string& utf8) {
  return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

namespace {

constexpr std::size_t COLUMN_COUNT = std::size(DEVICE_LIST_COLUMNS);
using row = std::array<std::string, COLUMN_COUNT>;

row header_row() {
  row r;
  for (std::size_t c = 0; c < COLUMN_COUNT; ++c) {
    const char16_t* header = DEVICE_LIST_COLUMNS[c].header;
    const char16_t* translated = tr_wide(header);
    // A header with no translation is shown untranslated.
    r[c] = to_utf8(translated ? translated : header);
  }
  return r;
}

// The ID column carries the unit's own name and serial number.
row device_row(const device_record& rec, unsigned index) {
  // Only the row number goes in unescaped; every text from the unit passes through
  // terminal_escape.
  return {to_utf8(row_number_text(index)), terminal_escape(to_utf8(rec.ip_text)),
          terminal_escape(to_utf8(rec.mac_text)), terminal_escape(to_utf8(row_id_text(rec))),
          terminal_escape(to_utf8(row_note_text(rec)))};
}

void append_row(std::string& out, const row& r, const std::array<std::size_t, COLUMN_COUNT>& w) {
  std::string line;
  for (std::size_t c = 0; c < COLUMN_COUNT; ++c) {
    line += r[c];
    if (c + 1 < COLUMN_COUNT) line.append(w[c] - display_width(r[c]) + 2, ' ');
  }
  out += line + "\n";
}

}  // namespace

std::string device_table(shared_list* devices) {
  std::vector<row> rows{header_row()};
  unsigned index = 0;
  for (list_node* n = list_step(devices, LIST_FIRST, 0); n; n = list_step(n, LIST_NEXT, 0)) {
    void* item = nullptr;
    list_item(n, &item);
    if (item) rows.push_back(device_row(*static_cast<const device_record*>(item), index));
    // The index advances for nodes without an item too, so row numbers follow list positions even
    // when a node is skipped.
    ++index;
  }
  std::array<std::size_t, COLUMN_COUNT> widths{};
  for (const row& r : rows) {
    for (std::size_t c = 0; c < COLUMN_COUNT; ++c) {
      widths[c] = std::max(widths[c], display_width(r[c]));
    }
  }
  std::string out;
  for (const row& r : rows) append_row(out, r, widths);
  return out;
}

}  // namespace volm
