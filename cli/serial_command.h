// `volmctl serial get|set`: a unit's serial port settings, read and written
// the way the desktop program's "Configure serial settings..." does: the
// channel by family, the rates of the unit's range, the DIP-switch and
// fixed-rate texts, and the refusal of 7 data bits without parity. The
// settings go through the dialog's own form, so a write stores exactly what
// the dialog would after OK with the same choices.
#pragma once

#include <array>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "app/serial_dialog.h"
#include "cli/device_list.h"
#include "devconfig/serial_ops.h"
#include "protocol/device_search.h"

namespace volm {

struct serial_command_options {
  std::string unit_ip;  // the unit as the search lists it
  bool set = false;     // write (set) instead of read (get)
  // What set changes; what is not given keeps the unit's value.
  std::optional<unsigned long> baud;
  std::optional<int> data_bits;  // 8 or 7
  std::optional<int> parity;     // 0 None, 1 Even, 2 Odd
  std::optional<int> stop_bits;  // 1 or 2
  bool json = false;
};

// Exit statuses; the same as those of assign-ip.
inline constexpr int SERIAL_EXIT_OK = 0;
inline constexpr int SERIAL_EXIT_FAILED = 1;   // not found, not online, read/write failed,
                                               // the family's rate cannot be changed
inline constexpr int SERIAL_EXIT_INVALID = 2;  // the dialog would not take the choice

// "none", "even", "odd" as the parity positions 0, 1, 2; -1 for another text.
int parity_from_name(const std::string& name);

// "9600 baud, 7 data bits, parity Even, 1 stop bit" of a record.
std::string serial_settings_line(const serial_settings& s);

// The unit's device traffic, replaceable for tests.
struct serial_command_env {
  std::function<device_list()> search;
  // The search after a change, for the unit with this MAC; empty: search.
  std::function<device_list(const std::array<std::uint8_t, 6>&)> search_again;
  std::function<int(const device_record&, serial_read_result*)> read;
  std::function<int(const device_record&, const serial_settings*, bool* via_http)> write;
};
// search finds the unit at unit_ip fast; search_again ends as soon as the
// unit's MAC answered.
serial_command_env real_serial_command_env(const search_config& config, std::FILE* progress,
                                           const std::string& unit_ip);

// Puts the options' choices into a form loaded from the unit's settings.
// Empty when the dialog takes them; otherwise why not (a rate outside the
// unit's range, a format list that is fixed for the unit, or a field the
// form cannot show and the options do not give).
std::optional<std::string> apply_serial_options(const serial_command_options& options,
                                                serial_form* form);

int run_serial_command(const serial_command_options& options, const serial_command_env& env,
                       std::FILE* out, std::FILE* err);

}  // namespace volm
