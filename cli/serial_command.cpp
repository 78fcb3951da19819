/*
 * Reads or changes a unit's serial settings. run_serial_command finds the unit through env.search
 * and picks its serial path from its identity. It refuses a unit that is not online and then reads
 * the current settings. Fixed-rate paths end with a message. A failed read ends the run unless a
 * set names all four values. A set loads the read record into a form, applies the options, and
 * validates them with confirm_serial. It then writes through env.write and searches again to learn
 * where the unit is. Every step records into one serial_outcome, which finish prints as JSON or
 * text before returning its exit status.
 */
#include "cli/serial_command.h"

#include <nlohmann/json.hpp>

#include "app/error_text.h"
#include "app/serial_messages.h"
#include "app/wide_format.h"
#include "cli/progress_line.h"
#include "cli/unit_command_support.h"
#include "platform/result_codes.h"

namespace volm {
namespace {

// Indexed by the parity value 0 to 2; parity_from_name uses the same order.
constexpr const char* parity_names[] = {"none", "even", "odd"};
constexpr const char* parity_labels[] = {"None", "Even", "Odd"};

// What one run found out, for either output form.
struct serial_outcome {
  // Stays SERIAL_EXIT_OK unless a step below records a failure.
  int exit_status = SERIAL_EXIT_OK;
  bool changeable = false;
  bool read_attempted = false;  // not for a unit that is not online
  serial_read_result read;
  bool written = false;  // a write was attempted
  int write_result = 0;
  bool write_via_http = false;
  serial_settings chosen{};
  std::optional<shell_message> message;  // the box the desktop program would show
  std::optional<device_record> found;    // where the unit is now
};

// The labels of the rates offered for the marker, separated by spaces.
std::string offered_rates_text(std::uint8_t marker) {
  std::string text;
  for (const baud_choice& c : baud_choices(marker)) {
    if (!text.empty()) text += ' ';
    text += to_utf8(c.text);
  }
  return text;
}

// The same rates as numbers, through baud_of_index.
nlohmann::json offered_rates_json(std::uint8_t marker) {
  nlohmann::json rates = nlohmann::json::array();
  for (const baud_choice& c : baud_choices(marker)) rates.push_back(baud_of_index(c.index));
  return rates;
}

// Seven data bits when the flag is set, eight otherwise.
int data_bits_of(std::uint8_t format) { return (format & LINE_FORMAT_SEVEN_BITS) ? 7 : 8; }
int parity_of(std::uint8_t format) { return format & LINE_FORMAT_PARITY; }
// The raw field plus one: field 0 is 1 stop bit, field 1 is 2, and the values 3 and 4 match no
// list entry.
int stop_bits_of(std::uint8_t format) {
  return ((format & LINE_FORMAT_STOP) >> LINE_FORMAT_STOP_SHIFT) + 1;
}
// The list entry of a parity or stop-bit value; "?" for one no list holds.
std::string parity_text(int parity) { return parity <= 2 ? parity_labels[parity] : "?"; }
std::string stop_text(int stop) { return stop <= 2 ? std::to_string(stop) : "?"; }

// The record's fields; parity 3 and stop-bit values 3 and 4 are settings no
// list holds and read as null.
nlohmann::json settings_json(const serial_settings& s, std::uint8_t marker) {
  // baud_offered is true when the index lies within the marker's range, both ends included.
  const baud_range range = offered_baud_range(marker);
  const int parity = parity_of(s.line_format);
  const int stop = stop_bits_of(s.line_format);
  return {
      {"baud_index", s.baud_index},
      {"baud", baud_of_index(s.baud_index)},
      {"baud_offered", s.baud_index >= range.first && s.baud_index <= range.last},
      {"data_bits", data_bits_of(s.line_format)},
      {"parity", parity <= 2 ? nlohmann::json(parity_names[parity]) : nlohmann::json(nullptr)},
      {"stop_bits", stop <= 2 ? nlohmann::json(stop) : nlohmann::json(nullptr)},
      {"line_format", s.line_format},
  };
}

// How the unit was reached.
const char* read_channel(const serial_read_result& r) {
  // Names how the read went out; the fixed-rate path has no channel.
  switch (r.path) {
    case serial_path::generic:
      return r.via_http ? "http" : "udp";
    case serial_path::mota7:
      return "framed";
    case serial_path::dip_two_rate:
    case serial_path::dip_four_rate:
      return "text";
    case serial_path::plx4_fixed:
      return "none";
  }
  return "none";
}

// The framed path is reported for mota7 whatever the http flag says.
const char* write_channel(const serial_outcome& r) {
  if (r.read.path == serial_path::mota7) return "framed";
  return r.write_via_http ? "http" : "udp";
}

// The dialog's view of the settings, one field a line with its labels.
void print_settings(const serial_read_result& read, std::FILE* out) {
  // form.baud is NO_SELECTION when the unit's rate is not among those offered, and this line then
  // adds "(not offered)".
  const serial_form form = serial_form_load(read.record);
  const serial_settings& s = read.record;
  std::fprintf(out, "Baudrate: %lu%s\n", baud_of_index(s.baud_index),
               form.baud == NO_SELECTION ? " (not offered)" : "");
  // When the lists are disabled, 8N1 is printed whatever the record's line_format holds.
  if (format_lists_enabled(form)) {
    std::fprintf(out, "Databits: %d\nParity:   %s\nStopbits: %s\n", data_bits_of(s.line_format),
                 parity_text(parity_of(s.line_format)).c_str(),
                 stop_text(stop_bits_of(s.line_format)).c_str());
  } else {
    // The dialog shows these fixed and disabled.
    std::fprintf(out, "Databits: 8 (fixed)\nParity:   None (fixed)\nStopbits: 1 (fixed)\n");
  }
  std::fprintf(out, "Offered:  %s\n", offered_rates_text(read.record.marker).c_str());
}

void print_human(const serial_command_options& o, const serial_outcome& r,
                 const std::array<std::uint8_t, 6>& mac, std::FILE* out, std::FILE* err) {
  // A message replaces the settings lines, both for get and for set.
  if (r.message) {
    // A reading of a fixed-rate unit is the answer; anything else a failure.
    std::FILE* to = r.exit_status == SERIAL_EXIT_OK ? out : err;
    std::fprintf(to, "%s\n", terminal_text(r.message->text).c_str());
  } else if (!o.set) {
    print_settings(r.read, out);
  } else {
    std::fprintf(out, "Serial settings written (%s): %s.\n", write_channel(r),
                 serial_settings_line(r.chosen).c_str());
  }
  // The location is printed for every get, but for a set only on success.
  if (!o.set || r.exit_status == SERIAL_EXIT_OK) print_unit_location(out, mac, r.found, o.set);
}

// read is null when no read was tried, as for an offline unit. The written settings are judged
// against the generic range, and format_changeable is true only for the generic marker.
nlohmann::json outcome_json(const serial_command_options& o, const serial_outcome& r) {
  const std::uint8_t marker = r.read.record.marker;
  nlohmann::json read = {
      {"result", r.read.result},
      {"result_text", to_utf8(error_text(r.read.result))},
      {"channel", read_channel(r.read)},
      {"settings", settings_json(r.read.record, marker)},
  };
  nlohmann::json written = nullptr;
  if (r.written) {
    written = {
        {"result", r.write_result},
        {"result_text", to_utf8(error_text(r.write_result))},
        {"channel", write_channel(r)},
        {"settings", settings_json(r.chosen, SERIAL_MARKER_GENERIC)},
    };
  }
  return {
      {"operation", o.set ? "set" : "get"},
      {"success", r.exit_status == SERIAL_EXIT_OK},
      {"path", serial_path_name(r.read.path)},
      {"changeable", r.changeable},
      {"read", r.read_attempted ? read : nlohmann::json(nullptr)},
      {"offered_baud", offered_rates_json(marker)},
      {"format_changeable", marker == SERIAL_MARKER_GENERIC},
      {"written", written},
      {"message", r.message ? nlohmann::json(to_utf8(r.message->text)) : nlohmann::json(nullptr)},
      {"found", found_json(r.found)},
  };
}

// The one place output is produced, so both forms show the same outcome and exit status.
int finish(const serial_command_options& o, const serial_outcome& r,
           const std::array<std::uint8_t, 6>& mac, std::FILE* out, std::FILE* err) {
  if (o.json) {
    std::fprintf(out, "%s\n", json_dump(outcome_json(o, r)).c_str());
  } else {
    print_human(o, r, mac, out, err);
  }
  return r.exit_status;
}

// set: the unit's settings with the options' changes, as the dialog stores
// them after OK; SERIAL_EXIT_OK when it would close.
int choose_settings(const serial_command_options& o, const serial_read_result& read,
                    serial_settings* chosen, std::FILE* err) {
  serial_form form = serial_form_load(read.record);
  if (const auto why = apply_serial_options(o, &form)) {
    std::fprintf(err, "volmctl: %s\n", why->c_str());
    return SERIAL_EXIT_INVALID;
  }
  const serial_check check = confirm_serial(form, chosen);
  if (check != serial_check::ok) {
    std::fprintf(err, "%s\n", message_line(*serial_check_message(check)).c_str());
    return SERIAL_EXIT_INVALID;
  }
  return SERIAL_EXIT_OK;
}

// Sets written before the attempt, so the JSON shows a failed write too. On failure found stays
// empty; on success the unit is sought by MAC when search_again exists, otherwise with env.search.
void write_settings(const serial_command_env& env, const device_record& rec, serial_outcome& r,
                    std::FILE* err) {
  r.written = true;
  {
    progress_line busy(err, to_utf8(serial_busy_text()), 0);
    r.write_result = env.write(rec, &r.chosen, &r.write_via_http);
  }
  if (r.write_result != RC_SUCCESS) {
    r.exit_status = SERIAL_EXIT_FAILED;
    r.message = serial_failed_message(r.write_result);
    return;
  }
  const auto mac = unit_mac(rec);
  const device_list units = env.search_again ? env.search_again(mac) : env.search();
  if (const device_record* now = units ? find_unit_by_mac(units.get(), mac.data()) : nullptr) {
    r.found = *now;
  }
}

}  // namespace

// For example, a stop field of 1 reads "2 stop bits". snprintf cuts off any text past the 128-byte
// buffer.
std::string serial_settings_line(const serial_settings& s) {
  const int stop = stop_bits_of(s.line_format);
  char text[128];
  std::snprintf(text, sizeof text, "%lu baud, %d data bits, parity %s, %s stop bit%s",
                baud_of_index(s.baud_index), data_bits_of(s.line_format),
                parity_text(parity_of(s.line_format)).c_str(), stop_text(stop).c_str(),
                stop == 1 ? "" : "s");
  return text;
}

// Exact, case-sensitive match against the lowercase names; -1 when none matches.
int parity_from_name(const std::string& name) {
  for (int i = 0; i < 3; ++i) {
    if (name == parity_names[i]) return i;
  }
  return -1;
}

// The first search looks the unit up by its address; the later one looks by MAC, since the address
// can change after a write.
serial_command_env real_serial_command_env(const search_config& config, std::FILE* progress,
                                           const std::string& unit_ip) {
  serial_command_env env;
  env.search = [config, progress, unit_ip] { return find_unit_fast(config, progress, unit_ip); };
  env.search_again = [config, progress](const std::array<std::uint8_t, 6>& mac) {
    return search_units_for_mac(config, progress, mac);
  };
  env.read = [](const device_record& rec, serial_read_result* out) {
    return serial_read_for_unit(rec, out);
  };
  env.write = [](const device_record& rec, const serial_settings* s, bool* via_http) {
    return serial_write_for_unit(rec, s, serial_channels{}, via_http);
  };
  return env;
}

// Returns the refusal text, or nullopt when the form is ready for confirm_serial. The baud rate
// comes first, so --baud can replace an unoffered rate before the NO_SELECTION check refuses it.
std::optional<std::string> apply_serial_options(const serial_command_options& o,
                                                serial_form* form) {
  if (o.baud && !select_baud_rate(*form, *o.baud)) {
    return std::to_string(*o.baud) +
           " baud is not offered for this unit (offered: " + offered_rates_text(form->marker) + ")";
  }
  if (form->baud == NO_SELECTION) {
    return "the unit's rate is not among those offered (" + offered_rates_text(form->marker) +
           "); give --baud";
  }
  if (!format_lists_enabled(*form)) {
    // Disabled lists: only what they show can be "chosen".
    if ((o.data_bits && *o.data_bits != 8) || (o.parity && *o.parity != 0) ||
        (o.stop_bits && *o.stop_bits != 1)) {
      return "data bits, parity and stop bits of this unit are fixed at 8, None, 1";
    }
    return std::nullopt;
  }
  // Options become list positions: 7 data bits is entry 1 and any other value is entry 0. The
  // parity value is its own position, and 2 stop bits is entry 1, otherwise entry 0.
  if (o.data_bits) form->data_bits = *o.data_bits == 7 ? 1 : 0;
  if (o.parity) form->parity = *o.parity;
  if (o.stop_bits) form->stop_bits = *o.stop_bits == 2 ? 1 : 0;
  // A setting the unit has but no list holds would be stored as something
  // else; the caller must say what it wants instead.
  if (form->parity == NO_SELECTION) return "the unit's parity setting is unknown; give --parity";
  if (form->stop_bits == NO_SELECTION) {
    return "the unit's stop-bit setting is unknown; give --stop";
  }
  return std::nullopt;
}

int run_serial_command(const serial_command_options& o, const serial_command_env& env,
                       std::FILE* out, std::FILE* err) {
  const device_list units = env.search();
  const std::optional<device_record> listed = listed_unit(units.get(), o.unit_ip, err);
  // listed_unit gets err, and finish is skipped, so no outcome is printed.
  if (!listed) return SERIAL_EXIT_FAILED;
  const device_record rec = *listed;
  const auto mac = unit_mac(rec);
  serial_outcome r;
  // Starts as the search's record, so a get reports where the unit was found.
  r.found = rec;
  // The path is chosen before the online check, so even an offline unit's JSON reports its path
  // and changeable.
  r.read.path = choose_serial_path(unit_ident(&rec.info));
  r.changeable = serial_path_changeable(r.read.path);
  if (rec.status != STATUS_ONLINE) {
    r.exit_status = SERIAL_EXIT_FAILED;
    r.message = device_not_online_message();
    return finish(o, r, mac, out, err);
  }

  r.read_attempted = true;
  // The read's result is kept in r.read.result and tested below.
  env.read(rec, &r.read);
  if (!r.changeable) {
    r.message = fixed_rate_message(rec, r.read);
    // Reading it is an answer; asking to change it is refused.
    if (o.set || r.read.result != RC_SUCCESS) r.exit_status = SERIAL_EXIT_FAILED;
    return finish(o, r, mac, out, err);
  }
  if (r.read.result != RC_SUCCESS) {
    // Unknown settings are never written: without the unit's own values a
    // set must name every one of them.
    const bool all_given = o.baud && o.data_bits && o.parity && o.stop_bits;
    std::fprintf(err, "volmctl: the unit did not report its serial settings (%s)%s\n",
                 to_utf8(error_text(r.read.result)).c_str(),
                 !o.set      ? "; shown are the dialog's start values"
                 : all_given ? "; the settings given are written"
                             : "; nothing was written: give --baud, --data, --parity and --stop");
    // A failed get still prints the record as read; a failed set also carries the read-failed
    // message.
    if (!o.set || !all_given) {
      r.exit_status = SERIAL_EXIT_FAILED;
      if (o.set) r.message = serial_read_failed_message(r.read.result);
      return finish(o, r, mac, out, err);
    }
  }
  // A successful get ends here with the settings as read.
  if (!o.set) return finish(o, r, mac, out, err);

  const int chosen = choose_settings(o, r.read, &r.chosen, err);
  // The refusal returns at once: its reason is already on err, and no outcome is printed, in JSON
  // mode either.
  if (chosen != SERIAL_EXIT_OK) return chosen;
  // Cleared so that only the search after the write can supply a location; the location from
  // before the write is never reported.
  r.found.reset();
  write_settings(env, rec, r, err);
  return finish(o, r, mac, out, err);
}

}  // namespace volm
