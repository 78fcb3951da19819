/*
 * Runs one unit search and prints it as CSV, JSON or a table, in that order of precedence. The
 * given config is copied with the option's reply window. An empty name passes null rather than an
 * empty pattern. With no targets the search is broadcast; otherwise it goes to the listed
 * addresses. Only a null list is an error (exit 1); finding no unit still exits 0 with advice
 * text.
 */
#include "cli/search_command.h"

#include "app/device_csv.h"
#include "app/device_rows.h"
#include "app/wide_format.h"
#include "cli/device_json.h"
#include "cli/device_list.h"
#include "cli/device_table.h"
#include "protocol/device_record.h"
#include "support/translate.h"

namespace volm {

int run_search_command(const search_command_options& options, const search_config& base,
                       std::FILE* out, std::FILE* err) {
  search_config config = base;
  config.window_ms = options.window_ms;
  const std::u16string pattern = from_utf8(options.name);
  const char16_t* name = options.name.empty() ? nullptr : pattern.c_str();
  device_list devices =
      options.targets.empty()
          ? search_units(config, err, options.filter.c_str(), name)
          : search_units_at(options.targets, config, err, options.filter.c_str(), name);
  if (!devices) {
    std::fprintf(err, "volmctl: out of memory\n");
    return 1;
  }
  const int count = static_cast<int>(list_count(devices.get()));
  if (options.csv) {
    // The identity order 0 to count-1 keeps the CSV rows in the order the search listed them.
    std::vector<long> order(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) order[static_cast<std::size_t>(i)] = i;
    std::fputs(device_list_csv(devices.get(), order).c_str(), out);
    return 0;
  }
  if (options.json) {
    std::fprintf(out, "%s\n", device_list_json(devices.get()).dump(2).c_str());
    return 0;
  }
  if (count > 0) {
    std::fputs(device_table(devices.get()).c_str(), out);
    std::fprintf(out, "%s\n", to_utf8(found_text(count)).c_str());
  } else {
    std::fprintf(out, "%s\n", to_utf8(no_device_advice_text()).c_str());
  }
  return 0;
}

}  // namespace volm
