// Which units the list shows and in which order: the technician's sort (a
// column, up or down) and filter, worked out over the device list without a
// toolkit, so every front end sorts and filters alike. The rows keep their
// list positions as their numbers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "protocol/device_record.h"
#include "support/shared_list.h"

namespace volm {

// The list's columns: Device (the search order), IP, MAC, ID, Note.
inline constexpr int SORT_NONE = -1;
inline constexpr int LIST_COLUMNS = 5;

struct list_view_options {
  int sort_column = SORT_NONE;  // SORT_NONE: the search's own order
  bool descending = false;
  std::u16string filter;        // empty: every unit
};

// True when the filter text is found, case folded, in the unit's address,
// MAC (typed in any common notation: 001A2B, 00:1a:2b, 00-1A-2B, 001a.2b3c),
// name, ID or note. Blanks around the filter do not count.
bool unit_matches_filter(const device_record& rec, std::u16string_view filter);

// The list positions of the units shown, in the order shown. Sorting is
// stable: equal keys keep the search order. IP sorts by its numeric value.
std::vector<long> visible_order(shared_list* devices, const list_view_options& options);

}  // namespace volm
