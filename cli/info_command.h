// `volmctl info get|set|vqk6310`: a unit's identity block, read from the
// unit's current info block and rewritten the way the desktop program's
// "Configure dev. info" and "Configure VQK6310" do: the family's question or
// refusal first, then the edits through the dialog's own form (so what is
// posted is what the dialog would post after OK with the same edits), the
// write through a restart of the unit, the serial follow-up of VQK6310, and
// a new search telling where the unit is now.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "app/info_dialog.h"
#include "cli/device_list.h"
#include "devconfig/dev_info_write.h"
#include "protocol/device_search.h"

namespace volm {

enum class info_operation { get, set, vqk6310 };

struct info_command_options {
  std::string unit_ip;  // the unit as the search lists it
  info_operation operation = info_operation::get;
  // The edits of set; a field not given keeps what the dialog shows.
  std::optional<std::string> device_name, model, oem_name, serial_number;
  std::optional<std::string> firmware;  // hexadecimal digits, 0 to FFFF
  std::optional<std::string> date;      // DD.MM.YYYY
  std::optional<std::string> sdata;
  bool yes = false;  // answers the family's question with Yes
  bool json = false;
};

// Exit statuses; the same as those of assign-ip.
inline constexpr int INFO_EXIT_OK = 0;
inline constexpr int INFO_EXIT_FAILED = 1;    // not found, refused, read or write failed
inline constexpr int INFO_EXIT_INVALID = 2;   // an edit the fields cannot hold
inline constexpr int INFO_EXIT_DECLINED = 3;  // the family's question was not answered Yes

// The unit's device traffic, replaceable for tests.
struct info_command_env {
  std::function<device_list()> search;
  // The search after a change, for the unit with this MAC; empty: search.
  std::function<device_list(const std::array<std::uint8_t, 6>&)> search_again;
  // GET of the unit's info block (UNIT_INFO_SIZE bytes) into block.
  std::function<int(const device_record&, std::uint8_t* block, std::size_t size)> read_unit_info;
  // dev_info_apply; before_serial is called before the serial follow-up.
  std::function<int(const device_record&, const dev_info_request&,
                    const std::function<void()>& before_serial, dev_info_apply_result*)>
      apply;
};
// search finds the unit at unit_ip fast; search_again ends as soon as the
// unit's MAC answered.
info_command_env real_info_command_env(const search_config& config, std::FILE* progress,
                                       const std::string& unit_ip);

// Empty when every edit fits its field; otherwise why not: a text longer
// than its field in bytes (16, 4, 16, 8, 12), a firmware that is not 1 to 4
// significant hexadecimal digits, a date that is not day.month.year in
// digits (day 0-31, month 0-12, year 0-65535, at most 16 characters).
std::optional<std::string> check_info_options(const info_command_options& options);

// The options' edits typed into the dialog's fields.
void apply_info_options(const info_command_options& options, info_form* form);

// What OK of the dialog posts for the unit: the identity the command
// composes (the current one, or VQK6310's) loaded into the form, edited by
// the options (set only) and stored back, with the serial follow-up.
dev_info_request info_request_for(const info_command_options& options, const device_record& rec);

int run_info_command(const info_command_options& options, const info_command_env& env,
                     std::FILE* out, std::FILE* err, std::FILE* in);

}  // namespace volm
