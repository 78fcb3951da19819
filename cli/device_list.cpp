/*
 * Builds the unit lists the commands work on. Each function makes a list and returns it at once,
 * null, when that fails. Otherwise it runs one kind of search into it while a busy note is on the
 * progress stream, and hands the list back sorted. search_units gets its order from search_sorted
 * and reports an overflowing search; the other three sort with list_sort after their search.
 */
#include "cli/device_list.h"

#include "app/device_rows.h"
#include "app/wide_format.h"
#include "cli/progress_line.h"
#include "protocol/directed_search.h"
#include "protocol/unit_lookup.h"

namespace volm {

device_list search_units(const search_config& config, std::FILE* progress, const char* filter,
                         const char16_t* name_pattern) {
  device_list units = make_device_list();
  if (!units) return units;
  search_outcome outcome;
  {
    progress_line note(progress, to_utf8(search_busy_text()), config.window_ms);
    search_sorted(units.get(), config, filter, name_pattern, &outcome);
  }
  // The warning needs a progress stream: with a null progress an overflow goes unreported, though
  // the list still holds only config.max_units units.
  if (outcome.overflowed && progress) {
    std::fprintf(progress,
                 "volmctl: warning: more than %zu units answered the search; only the first %zu "
                 "are listed\n",
                 config.max_units, config.max_units);
  }
  return units;
}

device_list search_units_at(const std::vector<std::uint32_t>& targets, const search_config& config,
                            std::FILE* progress, const char* filter, const char16_t* name_pattern) {
  device_list units = make_device_list();
  if (!units) return units;
  progress_line note(progress, to_utf8(search_busy_text()), config.window_ms);
  directed_search(units.get(), targets, name_pattern, filter, config);
  // directed_search does not sort, so the list is sorted here to come back in the same order as
  // from search_units.
  list_sort(units.get(), 0);
  return units;
}

device_list find_unit_fast(const search_config& config, std::FILE* progress,
                           const std::string& ip) {
  device_list units = make_device_list();
  if (!units) return units;
  progress_line note(progress, to_utf8(search_busy_text()), 0);
  // The lookup is limited to the family filter; unlike the search functions, this one and the MAC
  // search take no filter argument.
  unit_lookup(units.get(), ip.c_str(), SHELL_FAMILY_FILTER, config);
  list_sort(units.get(), 0);
  return units;
}

device_list search_units_for_mac(const search_config& config, std::FILE* progress,
                                 const std::array<std::uint8_t, 6>& mac) {
  device_list units = make_device_list();
  if (!units) return units;
  progress_line note(progress, to_utf8(search_busy_text()), 0);
  unit_search_by_mac(units.get(), mac.data(), SHELL_FAMILY_FILTER, config);
  list_sort(units.get(), 0);
  return units;
}

}  // namespace volm
