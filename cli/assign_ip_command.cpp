#include "cli/assign_ip_command.h"

#include <algorithm>
#include <array>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "app/assign_ip_dialog.h"
#include "app/assign_ip_flow.h"
#include "app/assign_ip_messages.h"
#include "app/assign_ip_request.h"
#include "app/error_text.h"
#include "app/ip_rules.h"
#include "app/local_subnet.h"
#include "app/wide_format.h"
#include "cli/argument_checks.h"
#include "cli/assign_verdict.h"
#include "cli/device_list.h"
#include "cli/progress_line.h"
#include "cli/unit_command_support.h"
#include "platform/result_codes.h"

namespace volm {
namespace {

// A mask left out: the mask of this PC's subnet that holds the address,
// else the one its class suggests. Says which on err.
void fill_default_mask(assign_ip_form& form, std::FILE* err) {
  ipv4_octets address{};
  std::uint32_t network = 0, mask = 0;
  if (parse_dotted(form.address, &address) &&
      local_network_of(network_from_octets(address), &network, &mask) == 0) {
    form.mask = dotted_text(octets_from_network(mask));
    std::fprintf(err, "volmctl: subnet mask %s (this PC's subnet %s)\n", form.mask.c_str(),
                 dotted_text(octets_from_network(network)).c_str());
    return;
  }
  fill_mask_by_class(form);
  // An address outside the classes gets none, and the rules refuse it.
  if (!form.mask.empty()) {
    std::fprintf(err, "volmctl: subnet mask %s (by the address class)\n", form.mask.c_str());
  }
}

// The dialog's fields as the options give them; unset ones keep the values
// the dialog would have started with.
assign_ip_form form_from_options(const assign_ip_request& start, const assign_ip_command_options& o,
                                 std::FILE* err) {
  assign_ip_form form = assign_ip_form_load(start);
  form.automatic = o.dhcp;
  if (!o.ip.empty()) {
    form.address = o.ip;
    form.mask = o.mask;
    form.gateway = o.gateway.empty() ? "0.0.0.0" : o.gateway;
    if (form.mask.empty()) fill_default_mask(form, err);
  }
  if (form.by_mac) form.mac_text = o.mac;
  return form;
}

// The same-subnet question: --yes answers it; otherwise a person at a
// terminal does; without either the command refuses.
bool ask_on_terminal(const shell_message& question, const assign_ip_command_options& o,
                     std::FILE* err, std::FILE* in) {
  return confirm_on_terminal(message_line(question), o.yes, err, in);
}

assign_ip_env terminal_env(std::FILE* err, std::unique_ptr<progress_line>& busy) {
  assign_ip_env env = real_assign_ip_env();
  env.notify = [err](const shell_message& m) {
    std::fprintf(err, "%s\n", message_line(m).c_str());
  };
  env.busy_open = [err, &busy](const std::u16string& text, const std::u16string&) {
    busy = std::make_unique<progress_line>(err, to_utf8(text), 0);
  };
  env.busy_close = [&busy] { busy.reset(); };
  return env;
}

struct assign_result {
  int exit_status = ASSIGN_EXIT_OK;
  assign_ip_outcome outcome;
  assign_ip_request request;
  bool searched = false;               // the procedure ran, so the list was searched again
  std::optional<device_record> found;  // where the new search shows the unit
  std::vector<device_record> same_mac;  // every unit it lists with the MAC
  assign_verdict verdict;
  std::string failure;
};

// The units of a search that have the MAC, and among them the one to report:
// the one at the address asked for when there is one, else the first.
void find_by_mac(shared_list* units, const std::uint8_t mac[6], const std::string& wanted,
                 assign_result& r) {
  for (list_node* n = list_step(units, LIST_FIRST, 0); n; n = list_step(n, LIST_NEXT, 0)) {
    void* item = nullptr;
    list_item(n, &item);
    const auto* rec = static_cast<const device_record*>(item);
    if (rec && std::equal(mac, mac + 6, unit_info_bytes(&rec->info) + unit_info_offset::mac))
      r.same_mac.push_back(*rec);
  }
  for (const device_record& rec : r.same_mac)
    if (to_utf8(rec.ip_text) == wanted) r.found = rec;
  if (!r.found && !r.same_mac.empty()) r.found = r.same_mac.front();
}

assign_verdict verdict_of(const assign_result& r, const std::uint8_t mac[6]) {
  assign_verdict_input in;
  in.path = r.outcome.path;
  in.result = r.outcome.result;
  in.acknowledgements = r.outcome.acknowledgements;
  in.automatic = r.request.automatic;
  in.address = r.request.address;
  in.mac = hex_bytes(mac, 6);
  in.searched = r.searched;
  for (const device_record& rec : r.same_mac) in.found_at.push_back(to_utf8(rec.ip_text));
  return judge_assignment(in);
}

void print_human(const assign_result& r, const std::uint8_t mac[6], std::FILE* out,
                 std::FILE* err) {
  const assign_ip_outcome& o = r.outcome;
  if (!r.failure.empty()) {
    std::fprintf(err, "%s\n", r.failure.c_str());
  } else {
    std::fprintf(out, "IP settings sent (%s).\n", assign_ip_path_name(o.path));
    if (o.temporary_used) {
      std::fprintf(out, "The unit was first moved to %s.\n", o.temporary_address.c_str());
    }
  }
  if (o.path == assign_ip_path::mac) {
    std::fprintf(out, "Acknowledged by %d unit(s).\n", o.acknowledgements);
  }
  if (r.searched) {
    std::array<std::uint8_t, 6> unit{};
    std::copy(mac, mac + 6, unit.begin());
    print_unit_location(out, unit, r.found, true);
  }
}

nlohmann::json result_json(const assign_result& r) {
  const assign_ip_outcome& o = r.outcome;
  nlohmann::json messages = nlohmann::json::array();
  for (const shell_message& m : o.messages) messages.push_back(to_utf8(m.text));
  nlohmann::json notes = nlohmann::json::array();
  for (const std::string& n : r.verdict.notes) notes.push_back(n);
  nlohmann::json same_mac = nlohmann::json::array();
  for (const device_record& rec : r.same_mac) same_mac.push_back(found_json(rec));
  return {
      {"success", r.exit_status == ASSIGN_EXIT_OK},
      {"result", o.result},
      {"result_text", to_utf8(error_text(o.result))},
      {"path", assign_ip_path_name(o.path)},
      {"settings",
       {{"dhcp", r.request.automatic},
        {"ip", r.request.address},
        {"mask", r.request.mask},
        {"gateway", r.request.gateway}}},
      {"temporary_address",
       o.temporary_used ? nlohmann::json(o.temporary_address) : nlohmann::json(nullptr)},
      {"acknowledgements", o.acknowledgements},
      {"messages", messages},
      {"found", found_json(r.found)},
      {"units_with_mac", same_mac},
      {"duplicate_mac", r.verdict.duplicate_mac},
      {"may_have_applied", r.verdict.may_have_applied},
      {"notes", notes},
  };
}

int finish(const assign_result& r, const std::uint8_t mac[6], const assign_ip_command_options& o,
           std::FILE* out, std::FILE* err) {
  if (o.json) {
    std::fprintf(out, "%s\n", result_json(r).dump(2).c_str());
  } else {
    print_human(r, mac, out, err);
  }
  return r.exit_status;
}

// A typed field that is no address at all, judged before anything is sent
// (the dialog's rules judge the rest once the unit is known).
std::optional<assign_ip_check> malformed_field(const assign_ip_command_options& o) {
  if (!o.ip.empty() && !ipv4_text_ok(o.ip)) return assign_ip_check::invalid_address;
  if (!o.mask.empty() && !ipv4_text_ok(o.mask)) return assign_ip_check::invalid_mask;
  if (!o.gateway.empty() && !ipv4_text_ok(o.gateway)) return assign_ip_check::invalid_gateway;
  return std::nullopt;
}

// The unit's new settings by its family's path, as the dialog's OK starts
// them: an exit status when the command ends without a result (the rules
// refused the input or the question was not confirmed); otherwise r holds
// the outcome.
std::optional<int> assign_to_unit(device_record rec, bool by_mac,
                                  const assign_ip_command_options& o, std::FILE* err, std::FILE* in,
                                  assign_result& r) {
  r.request = assign_ip_request_from_record(rec, by_mac);
  // A unit in use is refused before anything is asked or checked, as the
  // desktop program refuses it before its dialog opens.
  if (!by_mac && rec.status == STATUS_IN_USE) {
    r.exit_status = ASSIGN_EXIT_FAILED;
    r.outcome.refused_in_use = true;
    r.outcome.result = RC_BUSY;
    r.outcome.messages.push_back(device_in_use_message());
    // The human form prints the refusal as its failure line below.
    if (o.json) std::fprintf(err, "%s\n", message_line(r.outcome.messages.back()).c_str());
    r.failure = to_utf8(r.outcome.messages.back().text);
    return std::nullopt;
  }
  const assign_ip_form form = form_from_options(r.request, o, err);
  const auto ask = [&](const shell_message& q) { return ask_on_terminal(q, o, err, in); };
  const assign_ip_check check = confirm_assign_ip(form, &r.request, ask);
  if (check == assign_ip_check::declined) return ASSIGN_EXIT_DECLINED;
  if (check != assign_ip_check::ok) {
    std::fprintf(err, "%s\n", message_line(*assign_ip_check_message(check)).c_str());
    return ASSIGN_EXIT_INVALID;
  }

  std::unique_ptr<progress_line> busy;
  assign_ip_env env = terminal_env(err, busy);
  const int result = run_assign_ip(rec, r.request, env, &r.outcome);
  if (r.outcome.refused_in_use || result != RC_SUCCESS) {
    r.exit_status = ASSIGN_EXIT_FAILED;
    const std::u16string sentence = r.outcome.messages.empty() ? assign_ip_failed_message().text
                                                               : r.outcome.messages.back().text;
    r.failure = to_utf8(failure_with_code(sentence, r.outcome.refused_in_use ? 0 : result));
  }
  return std::nullopt;
}

}  // namespace

int assign_ip_to_found_unit(const device_record& rec, const assign_ip_command_options& o,
                            std::FILE* err, std::string* why) {
  assign_result r;
  if (const auto stopped = assign_to_unit(rec, false, o, err, nullptr, r)) {
    *why = "the settings were refused";
    return *stopped;
  }
  if (r.exit_status != ASSIGN_EXIT_OK) {
    *why = r.failure.empty() ? "no unit acknowledged the settings" : r.failure;
  }
  return r.exit_status;
}

int run_assign_ip_command(const assign_ip_command_options& o, const search_config& config,
                          std::FILE* out, std::FILE* err, std::FILE* in) {
  const bool by_mac = !o.mac.empty();
  device_record rec = assign_by_mac_template_record();
  device_list units;
  if (!by_mac) {
    if (const auto malformed = malformed_field(o)) {
      std::fprintf(err, "%s\n", message_line(*assign_ip_check_message(*malformed)).c_str());
      return ASSIGN_EXIT_INVALID;
    }
    units = find_unit_fast(config, err, o.unit_ip);
    const std::optional<device_record> listed = listed_unit(units.get(), o.unit_ip, err);
    if (!listed) return ASSIGN_EXIT_FAILED;
    rec = *listed;
  }

  assign_result r;
  if (const auto stopped = assign_to_unit(rec, by_mac, o, err, in, r)) return *stopped;
  const std::uint8_t* mac = r.request.mac.data();
  if (r.outcome.search_needed) {
    // Whatever the outcome, the list is searched again, as the desktop
    // program does: a unit may have moved even when its answer went wrong.
    r.searched = true;
    // A broadcast by MAC may reach several units sharing the MAC: the whole
    // window shows them all. Any other path ends as soon as the unit answers.
    std::array<std::uint8_t, 6> wanted{};
    std::copy(mac, mac + 6, wanted.begin());
    units = r.outcome.path == assign_ip_path::mac ? search_units(config, err)
                                                   : search_units_for_mac(config, err, wanted);
    if (units) find_by_mac(units.get(), mac, r.request.address, r);
  }
  // The desktop program cannot tell an assignment by MAC that went nowhere;
  // here a script should.
  r.verdict = verdict_of(r, mac);
  if (r.verdict.failed) r.exit_status = ASSIGN_EXIT_FAILED;
  for (const std::string& note : r.verdict.notes) std::fprintf(err, "%s\n", note.c_str());
  return finish(r, mac, o, out, err);
}

}  // namespace volm
