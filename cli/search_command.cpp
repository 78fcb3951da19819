#include "cli/search_command.h"

#include "app/device_rows.h"
#include "app/wide_format.h"
#include "cli/device_json.h"
#include "cli/device_list.h"
#include "cli/device_table.h"
#include "protocol/device_record.h"
#include "support/translate.h"

namespace volm {

int run_search_command(const search_command_options& options, const search_config& config,
                       std::FILE* out, std::FILE* err) {
  const std::u16string pattern = from_utf8(options.name);
  device_list devices = search_units(config, err, options.filter.c_str(),
                                     options.name.empty() ? nullptr : pattern.c_str());
  if (!devices) {
    std::fprintf(err, "volmctl: out of memory\n");
    return 1;
  }
  const int count = static_cast<int>(list_count(devices.get()));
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
