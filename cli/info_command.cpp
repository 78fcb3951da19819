/*
 * Runs info get, set and vqk6310. The edits are checked first, then the unit is searched for and
 * the family's access rule is chosen. Get reads the identity; set and vqk6310 compose one, confirm
 * if needed and write it through env.apply, then search again for where the unit is. Each path
 * fills one info_outcome, and finish prints it as JSON or text and returns its exit status. All
 * device traffic goes through info_command_env, which real_info_command_env binds to the real
 * searches, block read and apply.
 */
#include "cli/info_command.h"

#include <array>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <string_view>

#include "app/error_text.h"
#include "app/info_messages.h"
#include "app/serial_messages.h"
#include "app/wide_format.h"
#include "cli/progress_line.h"
#include "cli/serial_command.h"
#include "cli/terminal_escape.h"
#include "cli/unit_command_support.h"
#include "devconfig/http_blocks.h"
#include "platform/result_codes.h"

namespace volm {
namespace {

// One text option and the field it goes to.
struct text_option {
  // Member pointers let one loop both check the option's length and copy it into the matching form
  // field.
  const char* name;
  std::optional<std::string> info_command_options::*option;
  std::string info_form::*field;
  std::size_t width;
};

// The table's order decides which oversized option check_info_options reports when several are too
// long.
constexpr text_option text_options[] = {
    {"--device-name", &info_command_options::device_name, &info_form::device_name,
     DEVICE_NAME_WIDTH},
    {"--model", &info_command_options::model, &info_form::model, MODEL_WIDTH},
    {"--oem-name", &info_command_options::oem_name, &info_form::oem_name, OEM_NAME_WIDTH},
    {"--serial-number", &info_command_options::serial_number, &info_form::serial_number,
     SERIAL_NUMBER_WIDTH},
    {"--sdata", &info_command_options::sdata, &info_form::sdata, SDATA_WIDTH},
};

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool firmware_fits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!is_hex_digit(c)) return false;
  }
  const std::size_t first = text.find_first_not_of('0');
  // Leading zeros are not counted: "0001A2" has three significant digits and fits, "00000" fits,
  // "12345" does not.
  return first == std::string::npos || text.size() - first <= 4;
}

// Decimal digits only, at most max.
bool number_part_fits(std::string_view part, unsigned long max) {
  // Capping the part at six digits before adding up keeps value far from overflow; "065535" still
  // passes as 65535.
  if (part.empty() || part.size() > 6) return false;
  unsigned long value = 0;
  for (char c : part) {
    if (!is_digit(c)) return false;
    value = value * 10 + static_cast<unsigned long>(c - '0');
  }
  return value <= max;
}

bool date_fits(const std::string& text) {
  if (text.size() > FIRMWARE_DATE_LIMIT) return false;
  const std::string_view t(text);
  const std::size_t first = t.find('.');
  if (first == std::string_view::npos) return false;
  const std::size_t second = t.find('.', first + 1);
  if (second == std::string_view::npos) return false;
  return number_part_fits(t.substr(0, first), 31) &&
         number_part_fits(t.substr(first + 1, second - first - 1), 12) &&
         number_part_fits(t.substr(second + 1), 0xFFFF);
}

// What one run found out, for either output form.
struct info_outcome {
  // Starts as success; every failure path sets its own status before finish.
  int exit_status = INFO_EXIT_OK;
  dev_info_access access = dev_info_access::allowed;
  int result = 0;  // of the read (get) or of the whole write
  bool identity_known = false;
  dev_info identity{};  // read (get) or posted (set, vqk6310)
  bool wrote = false;
  dev_info_apply_result apply;
  serial_settings follow_up{};
  std::optional<shell_message> message;  // the box the desktop program would show
  int message_code = 0;                  // whose text follows the message
  std::string web_page;                  // what the desktop program opens after a write
  std::optional<device_record> found;
};

const char* operation_name(info_operation op) {
  switch (op) {
    case info_operation::get:
      return "get";
    case info_operation::set:
      return "set";
    case info_operation::vqk6310:
      return "vqk6310";
  }
  // Reached only for a value outside the enum.
  return "get";
}

nlohmann::json identity_json(const dev_info& d) {
  // The fields go through the dialog's form, so JSON shows what the dialog would show, with the
  // raw block as hex bytes.
  const info_form form = info_form_load(d);
  return {
      {"oem_name", form.oem_name},
      {"device_name", form.device_name},
      {"model", form.model},
      {"serial_number", form.serial_number},
      {"firmware", form.firmware},
      {"firmware_value", dev_info_firmware(&d)},
      {"firmware_date", form.firmware_date},
      {"sdata", form.sdata},
      {"bytes", hex_bytes(d.bytes, DEV_INFO_SIZE)},
  };
}

nlohmann::json code_json(int code) {
  return {{"result", code}, {"result_text", to_utf8(error_text(code))}};
}

// Every step of the write that ran, in order: a failure half-way says how
// far the unit got (restarted? identity taken?).
nlohmann::json steps_json(const dev_info_steps& steps) {
  nlohmann::json list = nlohmann::json::array();
  for (const dev_info_step& s : steps) {
    nlohmann::json step = code_json(s.result);
    step["step"] = s.name;
    list.push_back(step);
  }
  return list;
}

// "Steps done: a, b, c." and "Step failed: d (text)" after a failed write
// that had already changed something; nothing when it failed at once.
void print_steps(const dev_info_steps& steps, std::FILE* out) {
  std::string done;
  // Listing stops at the first failed step; any steps after it are not printed.
  for (const dev_info_step& s : steps) {
    if (s.result == RC_SUCCESS) {
      done += (done.empty() ? "" : ", ") + std::string(dev_info_step_text(s.name));
      continue;
    }
    if (!done.empty()) std::fprintf(out, "Steps done: %s.\n", done.c_str());
    std::fprintf(out, "Step failed: %s (%s)\n", dev_info_step_text(s.name),
                 terminal_text(error_text(s.result)).c_str());
    return;
  }
}

nlohmann::json outcome_json(const info_command_options& o, const info_outcome& r) {
  nlohmann::json j = {
      {"operation", operation_name(o.operation)},
      {"success", r.exit_status == INFO_EXIT_OK},
      {"access", dev_info_access_name(r.access)},
      {"result", r.result},
      {"result_text", to_utf8(error_text(r.result))},
      {"identity", r.identity_known ? identity_json(r.identity) : nlohmann::json(nullptr)},
  };
  // For get the write keys are left out entirely, not set to null.
  if (o.operation != info_operation::get) {
    j["write"] = r.wrote ? code_json(r.apply.write_result) : nlohmann::json(nullptr);
    nlohmann::json follow_up = nullptr;
    // The follow-up object is built only when the request carried the serial-write marker;
    // otherwise it is null.
    if (r.follow_up.marker == FOLLOW_UP_SERIAL_WRITE) {
      follow_up = {{"attempted", r.apply.serial_attempted},
                   {"result", r.apply.serial_result},
                   {"result_text", to_utf8(error_text(r.apply.serial_result))},
                   {"baud_index", r.follow_up.baud_index},
                   {"baud", baud_of_index(r.follow_up.baud_index)},
                   {"line_format", r.follow_up.line_format}};
    }
    j["follow_up"] = follow_up;
    j["steps"] = steps_json(r.apply.steps);
    j["web_page"] = r.web_page.empty() ? nlohmann::json(nullptr) : nlohmann::json(r.web_page);
  }
  j["message"] = r.message ? nlohmann::json(to_utf8(r.message->text)) : nlohmann::json(nullptr);
  j["found"] = found_json(r.found);
  return j;
}

// The fields in the dialog's order, with its labels.
void print_identity(const dev_info& d, std::FILE* out) {
  const info_form f = info_form_load(d);
  std::fprintf(out,
               "OEM name:      %s\nDevice name:   %s\nModel:         %s\n"
               "Serial number: %s\nFirmware:      %s\nFirmware date: %s\nSDATA:         %s\n",
               terminal_escape(f.oem_name).c_str(), terminal_escape(f.device_name).c_str(),
               terminal_escape(f.model).c_str(), terminal_escape(f.serial_number).c_str(),
               terminal_escape(f.firmware).c_str(), terminal_escape(f.firmware_date).c_str(),
               terminal_escape(f.sdata).c_str());
}

void print_human(const info_command_options& o, const info_outcome& r,
                 const std::array<std::uint8_t, 6>& mac, std::FILE* out, std::FILE* err) {
  // A set message means failure: text goes to err and nothing to out.
  if (r.message) {
    // A failure: the desktop program's sentence and the code's text.
    std::fprintf(err, "%s\n",
                 terminal_text(failure_with_code(r.message->text, r.message_code)).c_str());
    // Steps are listed only for a write that ran and had more than one step.
    if (r.wrote && r.apply.steps.size() > 1) print_steps(r.apply.steps, err);
    return;
  }
  if (o.operation == info_operation::get) {
    print_identity(r.identity, out);
    print_unit_location(out, mac, r.found, false);
    return;
  }
  std::fprintf(out, "Device info written.\n");
  // The serial line appears only when apply actually attempted the follow-up.
  if (r.apply.serial_attempted) {
    std::fprintf(out, "Serial settings written (udp): %s.\n",
                 serial_settings_line(r.follow_up).c_str());
  }
  print_identity(r.identity, out);
  std::fprintf(out, "Web page: %s\n", r.web_page.c_str());
  print_unit_location(out, mac, r.found, true);
}

int finish(const info_command_options& o, const info_outcome& r,
           const std::array<std::uint8_t, 6>& mac, std::FILE* out, std::FILE* err) {
  if (o.json) {
    std::fprintf(out, "%s\n", json_dump(outcome_json(o, r)).c_str());
  } else {
    print_human(o, r, mac, out, err);
  }
  return r.exit_status;
}

void read_identity(const info_command_env& env, const device_record& rec, info_outcome& r) {
  // The whole info block is read, zeroed first, and only the identity slice at its ident offset is
  // kept. found is set only on success.
  std::uint8_t block[UNIT_INFO_SIZE] = {};
  r.result = env.read_unit_info(rec, block, sizeof block);
  if (r.result != RC_SUCCESS) {
    r.exit_status = INFO_EXIT_FAILED;
    r.message = operation_failed_message();
    r.message_code = r.result;
    return;
  }
  std::memcpy(r.identity.bytes, block + unit_info_offset::ident, DEV_INFO_SIZE);
  r.identity_known = true;
  r.found = rec;
}

// The family's question (set and vqk6310): false when not answered Yes.
bool confirmed(const info_command_options& o, std::FILE* err, std::FILE* in) {
  return confirm_on_terminal(message_line(reconfigure_info_question()), o.yes, err, in);
}

void write_identity(const info_command_options& o, const info_command_env& env,
                    const device_record& rec, info_outcome& r, std::FILE* err) {
  const dev_info_request request = info_request_for(o, rec);
  r.identity = request.ident;
  r.identity_known = true;
  r.follow_up = request.follow_up;
  r.wrote = true;
  {
    // The note is held in a unique_ptr so before_serial can replace it mid-apply: reset ends the
    // info note before the serial note starts. The scope ends whichever note is showing before any
    // result is printed.
    std::unique_ptr<progress_line> busy =
        std::make_unique<progress_line>(err, to_utf8(info_busy_text()), 0);
    // busy is captured by reference and must not outlive this scope.
    const std::function<void()> before_serial = [&busy, err] {
      busy.reset();
      busy = std::make_unique<progress_line>(err, to_utf8(serial_busy_text()), 0);
    };
    r.result = env.apply(rec, request, before_serial, &r.apply);
  }
  if (r.result != RC_SUCCESS) {
    r.exit_status = INFO_EXIT_FAILED;
    r.message = operation_failed_message();
    r.message_code = r.result;
    return;
  }
  // The web page uses the address the unit was written at, not where the later search finds it.
  r.web_page = "http://" + to_utf8(rec.ip_text);
  const auto mac = unit_mac(rec);
  // A null list or a unit missing from it leaves found empty without failing the command.
  const device_list units = env.search_again ? env.search_again(mac) : env.search();
  if (const device_record* now = units ? find_unit_by_mac(units.get(), mac.data()) : nullptr) {
    r.found = *now;
  }
}

}  // namespace

info_command_env real_info_command_env(const search_config& config, std::FILE* progress,
                                       const std::string& unit_ip) {
  info_command_env env;
  // Captures are by value so the functions stay usable after the arguments are gone.
  env.search = [config, progress, unit_ip] { return find_unit_fast(config, progress, unit_ip); };
  env.search_again = [config, progress](const std::array<std::uint8_t, 6>& mac) {
    return search_units_for_mac(config, progress, mac);
  };
  env.read_unit_info = [](const device_record& rec, std::uint8_t* block, std::size_t size) {
    return block_get_whole(rec.ip_text, BLOCK_UNIT_INFO, block, size);
  };
  env.apply = [](const device_record& rec, const dev_info_request& request,
                 const std::function<void()>& before_serial, dev_info_apply_result* out) {
    dev_info_apply_options options;
    options.before_serial = before_serial;
    return dev_info_apply(rec, request, options, out);
  };
  return env;
}

std::optional<std::string> check_info_options(const info_command_options& o) {
  for (const text_option& t : text_options) {
    const std::optional<std::string>& text = o.*t.option;
    // Lengths are in bytes: "Hallé" is 6, not 5.
    if (text && text->size() > t.width) {
      return std::string(t.name) + " takes at most " + std::to_string(t.width) + " bytes; \"" +
             *text + "\" has " + std::to_string(text->size());
    }
  }
  if (o.firmware && !firmware_fits(*o.firmware)) {
    return "--firmware takes hexadecimal digits from 0 to FFFF, not \"" + *o.firmware + "\"";
  }
  if (o.date && !date_fits(*o.date)) {
    return "--date takes DD.MM.YYYY (day 0-31, month 0-12, year 0-65535), not \"" + *o.date + "\"";
  }
  return std::nullopt;
}

void apply_info_options(const info_command_options& o, info_form* form) {
  for (const text_option& t : text_options) {
    // Only options given replace fields; the rest keep what the dialog loaded.
    if (const std::optional<std::string>& text = o.*t.option) form->*t.field = *text;
  }
  if (o.firmware) form->firmware = *o.firmware;
  if (o.date) form->firmware_date = *o.date;
}

dev_info_request info_request_for(const info_command_options& o, const device_record& rec) {
  dev_info_request request{};
  if (o.operation == info_operation::vqk6310) {
    compose_vqk6310(rec, &request);
  } else {
    compose_dev_info(rec, &request);
  }
  // The dialog opens on the composed identity, and OK stores its fields.
  info_form form = info_form_load(request.ident);
  // vqk6310 ignores the edits and posts the composed identity as the dialog stores it.
  if (o.operation == info_operation::set) apply_info_options(o, &form);
  request.ident = info_form_store(form);
  return request;
}

int run_info_command(const info_command_options& o, const info_command_env& env, std::FILE* out,
                     std::FILE* err, std::FILE* in) {
  // Checking before the search means invalid input sends nothing to any unit.
  if (const auto why = check_info_options(o)) {
    std::fprintf(err, "volmctl: %s\n", why->c_str());
    return INFO_EXIT_INVALID;
  }
  const device_list units = env.search();
  const std::optional<device_record> listed = listed_unit(units.get(), o.unit_ip, err);
  if (!listed) return INFO_EXIT_FAILED;
  const device_record rec = *listed;
  const auto mac = unit_mac(rec);
  info_outcome r;
  // Access comes from the listed record before any traffic. Get ignores it and reads in any case.
  r.access = choose_dev_info_access(unit_ident(&rec.info));
  if (o.operation == info_operation::get) {
    read_identity(env, rec, r);
    return finish(o, r, mac, out, err);
  }
  if (r.access == dev_info_access::refused) {
    r.exit_status = INFO_EXIT_FAILED;
    // A refusal has no result code, so message_code stays 0.
    r.message = info_not_allowed_message();
    return finish(o, r, mac, out, err);
  }
  if (r.access == dev_info_access::confirm_first && !confirmed(o, err, in)) {
    // A declined question returns without printing any outcome.
    return INFO_EXIT_DECLINED;
  }
  write_identity(o, env, rec, r, err);
  return finish(o, r, mac, out, err);
}

}  // namespace volm
