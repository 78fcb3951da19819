#include "cli/device_list.h"

#include "app/device_rows.h"
#include "app/wide_format.h"
#include "cli/progress_line.h"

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
  if (outcome.overflowed && progress) {
    std::fprintf(progress,
                 "volmctl: warning: more than %zu units answered the search; only the first %zu "
                 "are listed\n",
                 config.max_units, config.max_units);
  }
  return units;
}

}  // namespace volm
