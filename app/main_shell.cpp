/*
 * Turns menu commands into device operations and keeps the list window's state: the shared device
 * list, the shown order after sort and filter, the selected list row and a pane note. dispatch
 * routes each command, and selection-bound commands work on a copy of the selected record.
 * Commands that change a unit end in search_after_change, which stores what to look for and posts
 * a search. handle_search then runs the search, finds the changed unit again through follow_up_
 * and selects it. Blocking calls go through the ui_port, and the device functions come from
 * shell_ops.
 */
#include "app/main_shell.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <filesystem>
#include <fstream>

#include "app/device_rows.h"
#include "app/dialog_titles.h"
#include "app/ip_rules.h"
#include "app/device_csv.h"
#include "app/list_texts.h"
#include "app/info_messages.h"
#include "app/ping_messages.h"
#include "app/serial_messages.h"
#include "app/shell_commands.h"
#include "app/shell_messages.h"
#include "app/wide_format.h"
#include "comm/comfce_log.h"
#include "devconfig/dev_info_write.h"
#include "platform/result_codes.h"

namespace volm {
namespace {

// The automatic first search runs once per process, however often a window
// is shown.
bool first_show_done = false;

// The constructor points the trace log at this file but leaves logging disabled.
constexpr const char16_t* log_file = u"riziriza.log";

// After a search: the first row as shown (sorted, filtered).
constexpr long FIRST_SHOWN_ROW = -2;

}  // namespace

// One shared counter lives as long as the ops. Each search resets it and passes it in the config,
// and units_heard reads it for the progress text; it is atomic so it can be read while the search
// counts.
shell_ops real_shell_ops(const search_config& config) {
  shell_ops ops;
  auto heard = std::make_shared<std::atomic<std::size_t>>(0);
  ops.search = [config, heard](shared_list* list) {
    heard->store(0);
    search_config counted = config;
    counted.units_heard = heard.get();
    return device_search_with(list, nullptr, SHELL_FAMILY_FILTER, counted);
  };
  ops.units_heard = [heard] { return heard->load(); };
  ops.assign = real_assign_ip_env();
  ops.serial_read = [](const device_record& rec, serial_read_result* out) {
    return serial_read_for_unit(rec, out);
  };
  ops.serial_write = [](const device_record& rec, const serial_settings* s) {
    return serial_write_for_unit(rec, s);
  };
  ops.info_write = [](const device_record& rec, const dev_info* info) {
    return dev_info_write(rec.ip_text, info);
  };
  ops.info_follow_up = [](const device_record& rec, const serial_settings* s) {
    return dev_info_follow_up(rec, *s);
  };
  ops.ping = ping_unit;
  return ops;
}

main_shell::main_shell(ui_port& port, shell_ops ops)
    : port_(port), ops_(std::move(ops)), devices_(make_device_list()), log_file_name_(log_file) {
  comfce_log_set_file(log_file);
  comfce_log_set_enabled(0);
}

main_shell::~main_shell() = default;

void main_shell::reset_first_show_for_tests() { first_show_done = false; }

// Queues the search as a command instead of running it inside on_show; first_show_done keeps it to
// the first show.
void main_shell::on_show() {
  if (first_show_done) return;
  first_show_done = true;
  port_.post_command(CMD_SEARCH);
}

const device_record* main_shell::selected_device() const {
  return device_at(devices_.get(), selected_);
}

// When the filter hides units, the status detail reads for example "3 of 7 shown"; a pane note
// overrides the pane text and its colour.
ui_state main_shell::state() const {
  ui_state s = ui_state_for(devices_.get(), selected_);
  const auto found = static_cast<int>(list_count(devices_.get()));
  if (static_cast<int>(order_.size()) != found) {
    s.status_detail = filter_count_text(static_cast<int>(order_.size()), found);
  }
  if (note_) {
    s.pane = note_->text;
    s.pane_in_red = note_->red;
  }
  return s;
}

void main_shell::refresh() { port_.show_state(state()); }

// row is a shown row and is mapped through order_ to the list row kept in selected_; a row outside
// order_ clears the selection. Any selection change drops the note.
void main_shell::selection_changed(long row) {
  note_.reset();
  const bool shown = row >= 0 && static_cast<std::size_t>(row) < order_.size();
  selected_ = shown ? order_[static_cast<std::size_t>(row)] : -1;
  refresh();
}

// Refilling with the same list row keeps that unit selected if the new view still shows it, and
// clears the selection otherwise.
void main_shell::set_view(const list_view_options& options) {
  view_ = options;
  fill_and_select(selected_);
  refresh();
}

long main_shell::shown_row_of(long list_row) const {
  for (std::size_t r = 0; r < order_.size(); ++r) {
    if (order_[r] == list_row) return static_cast<long>(r);
  }
  return -1;
}

void main_shell::show_list() {
  order_ = visible_order(devices_.get(), view_);
  port_.show_rows(device_rows(devices_.get(), order_));
}

int main_shell::device_operation(const std::function<int()>& op) {
  return port_.run_device_operation(op);
}

void main_shell::dispatch(int command_id) {
  // With no unit selected, selection-bound commands do nothing.
  if (command_needs_selection(command_id)) {
    const device_record* selected = selected_device();
    if (!selected) return;
    // The handlers work on a copy: a search started from one of them
    // replaces the list's records.
    device_record rec = *selected;
    switch (command_id) {
      case CMD_ASSIGN_IP:
        return handle_assign_ip(rec, false);
      case CMD_CONFIGURE_SERIAL:
        return handle_configure_serial(rec);
      case CMD_PING:
        return handle_ping(rec);
      case CMD_OPEN_WEB:
        if (!open_web(rec)) port_.message_box(open_web_failed_message());
        return;
      case CMD_COPY_IP:
      case CMD_COPY_MAC:
        return copy_selected(command_id, rec);
      // Any other selection-bound command goes to handle_configure_info, which refuses commands it
      // does not know with a box.
      default:
        return handle_configure_info(rec, command_id);
    }
  }
  switch (command_id) {
    case CMD_EXIT:
      return port_.close_window();
    case CMD_SEARCH:
      return handle_search();
    case CMD_ASSIGN_IP_BY_MAC: {
      device_record rec = assign_by_mac_template_record();
      return handle_assign_ip(rec, true);
    }
    case CMD_ABOUT:
      return about();
    case CMD_EXPORT_LIST:
      return export_list();
    default:
      return;  // Settings, Content, "hide menu" and anything else
  }
}

// The tick shows the progress once before the search and again each time the port calls it during
// the run; after the search the list is sorted by list_sort with 0.
void main_shell::handle_search() {
  port_.busy_open(search_busy_text(), busy_note_caption());
  shared_list* list = devices_.get();
  const auto start = std::chrono::steady_clock::now();
  const auto tick = [this, start] {
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    const auto ms = static_cast<unsigned>(elapsed.count());
    port_.show_progress(ops_.units_heard
                            ? search_progress_text(ms, ops_.search_window_ms, ops_.units_heard())
                            : search_progress_text(ms, ops_.search_window_ms));
  };
  tick();
  port_.run_ticking_operation(
      [this, list] {
        ops_.search(list);
        list_sort(list, 0);
        return 0;
      },
      tick);
  port_.show_progress(std::u16string());
  port_.busy_close();
  note_.reset();
  // Without a follow-up the first shown row is selected; with one, unit_whereabouts supplies both
  // the row and the pane note.
  long row = FIRST_SHOWN_ROW;
  if (follow_up_) {
    // The changed unit again, wherever the search found it; never simply
    // the first row.
    note_ = unit_whereabouts(list, *follow_up_, &row);
    follow_up_.reset();
  }
  fill_and_select(row);
  if (list_count(list) == 0) port_.message_box(no_device_found_message());
  refresh();
}

void main_shell::search_after_change(const device_record& rec, std::u16string done,
                                     std::string new_address) {
  // The MAC is copied from the record's info bytes so the unit can be found again under a new
  // address; new_address stays empty when the new address is not known beforehand.
  change_follow_up change;
  std::memcpy(change.mac.data(), unit_info_bytes(&rec.info) + unit_info_offset::mac,
              change.mac.size());
  change.name = unit_name_and_mac(rec);
  change.done = std::move(done);
  change.new_address = std::move(new_address);
  follow_up_ = std::move(change);
  port_.post_command(CMD_SEARCH);
}

// Shows the list as sorted and filtered and selects the unit at that list
// position, when it is shown.
void main_shell::fill_and_select(long list_row) {
  show_list();
  // FIRST_SHOWN_ROW picks the first shown unit. A list row that is not shown, or -1, clears the
  // selection and passes -1 to the port.
  if (list_row == FIRST_SHOWN_ROW) list_row = order_.empty() ? -1 : order_.front();
  const long shown = shown_row_of(list_row);
  selected_ = shown >= 0 ? list_row : -1;
  port_.select_row(shown);
}

void main_shell::copy_selected(int command_id, const device_record& rec) {
  const std::u16string text = command_id == CMD_COPY_IP ? rec.ip_text : rec.mac_text;
  port_.copy_text(text);
  note_ = pane_note{copied_text(text), false};
  refresh();
}

void main_shell::export_list() {
  const std::optional<std::u16string> file = port_.choose_export_file(export_file_name());
  if (!file) return;
  // Only the shown rows are exported, in shown order. The stream is checked after close, so a
  // failure to open, write or flush gives the error box and no note.
  const std::string csv = device_list_csv(devices_.get(), order_);
  std::ofstream out(std::filesystem::path(*file), std::ios::binary | std::ios::trunc);
  out.write(csv.data(), static_cast<std::streamsize>(csv.size()));
  out.close();
  if (!out) {
    port_.message_box(export_failed_message(*file));
    return;
  }
  note_ = pane_note{exported_text(static_cast<int>(order_.size()), *file), false};
  refresh();
}

void main_shell::handle_assign_ip(device_record& rec, bool by_mac) {
  // Units in use are refused before the dialog opens; the dialog must return 1 for anything to be
  // sent.
  if (rec.status == STATUS_IN_USE) {
    port_.message_box(device_in_use_message());
    return;
  }
  assign_ip_request request = assign_ip_request_from_record(rec, by_mac);
  if (port_.run_assign_ip_dialog(request, assign_ip_dialog_title(rec, by_mac)) != 1) return;

  // Every blocking step goes through the port, so the window stays painted
  // and the messages and busy note stay on the window's thread.
  assign_ip_env env = ops_.assign;
  auto run = [this](const std::function<int()>& op) { return device_operation(op); };
  // Each present operation is wrapped to run through device_operation; an empty one is left empty.
  for (set_ip_operation* op : {&env.mota7_set_ip, &env.plx4_set_ip, &env.ozu_set_ip}) {
    if (!*op) continue;
    *op = [run, f = *op](const char16_t* host, std::uint16_t port, const ip_settings* s) {
      return run([&] { return f(host, port, s); });
    };
  }
  if (env.assign_by_mac) {
    env.assign_by_mac = [run, f = env.assign_by_mac](const ip_settings* s, int* acks) {
      return run([&] { return f(s, acks); });
    };
  }
  if (env.ping) {
    env.ping = [run, f = env.ping](std::uint32_t addr, unsigned timeout_ms) {
      return run([&] { return f(addr, timeout_ms); });
    };
  }
  if (env.sleep_ms) {
    env.sleep_ms = [run, f = env.sleep_ms](unsigned ms) {
      run([&] {
        f(ms);
        return 0;
      });
    };
  }
  env.notify = [this](const shell_message& m) { port_.message_box(m); };
  env.busy_open = [this](const std::u16string& text, const std::u16string& caption) {
    port_.busy_open(text, caption);
  };
  env.busy_close = [this] { port_.busy_close(); };
  // The unit is the one the request names: by MAC that is the MAC typed.
  device_record target = rec;
  // By MAC the record is only a template, so the typed MAC and its twelve-character text replace
  // it and the name is cleared for the follow-up search.
  std::memcpy(unit_info_bytes(&target.info) + unit_info_offset::mac, request.mac.data(), MAC_BYTES);
  if (by_mac) {
    const std::u16string typed = from_utf8(mac_text(request.mac.data()));
    typed.copy(target.mac_text, std::size(target.mac_text) - 1);
    target.mac_text[typed.size()] = 0;
    target.name_text[0] = 0;
  }
  const int result = run_assign_ip(rec, request, env, nullptr);
  // The search runs whatever the result, so the list shows the unit's actual state. The pane text
  // is set only on success, and an automatic request gives no new address.
  search_after_change(target, result == RC_SUCCESS ? ip_settings_sent_text() : std::u16string(),
                      request.automatic ? std::string() : request.address);
}

void main_shell::handle_configure_serial(const device_record& rec) {
  // Only online units can be configured; the dialog starts from the values read from the unit.
  if (rec.status != STATUS_ONLINE) {
    port_.message_box(device_not_online_message());
    return;
  }
  // The read can take seconds (the HTTP fallback): the note says so.
  port_.busy_open(serial_read_busy_text(), busy_note_caption());
  serial_read_result read;
  device_operation([&] { return ops_.serial_read(rec, &read); });
  port_.busy_close();
  // A serial path that cannot be changed only shows the fixed-rate box; no dialog opens.
  if (!serial_path_changeable(read.path)) {
    port_.message_box(fixed_rate_message(rec, read));
    return;
  }
  // A failed read leaves the preset, which is not the unit's setting: OK
  // would write it. The technician decides, with Cancel the default.
  if (read.result != RC_SUCCESS &&
      port_.message_box(serial_read_failed_question(read.result)) != box_answer::ok) {
    return;
  }
  serial_settings record = read.record;
  if (port_.run_serial_dialog(record, serial_dialog_title(rec)) != 1) return;
  port_.busy_open(serial_busy_text(), busy_note_caption());
  // The marker is set after the dialog, so whatever the dialog left there is replaced before the
  // write.
  record.marker = SERIAL_MARKER_GENERIC;
  const int result = device_operation([&] { return ops_.serial_write(rec, &record); });
  port_.busy_close();
  if (result != RC_SUCCESS) {
    port_.message_box(serial_failed_message(result));
    return;
  }
  search_after_change(rec, serial_written_text());
}

void main_shell::handle_ping(const device_record& rec) {
  bool answered = false;
  // The return value of the operation is discarded; only whether the unit answered is shown.
  device_operation([&] {
    answered = ops_.ping(rec.ip_text);
    return 0;
  });
  port_.message_box(ping_result_message(answered));
}

void main_shell::handle_configure_info(const device_record& rec, int command_id) {
  // Units that reconfigure themselves need a Yes first; refused units get the error box, and
  // nothing is written in either stop case.
  switch (choose_dev_info_access(unit_ident(&rec.info))) {
    case dev_info_access::confirm_first:
      if (port_.message_box(reconfigure_info_question()) != box_answer::yes) return;
      break;
    case dev_info_access::refused:
      port_.message_box(info_not_allowed_message());
      return;
    case dev_info_access::allowed:
      break;
  }
  dev_info_request request;
  if (command_id == CMD_CONFIGURE_SPECIAL) {
    compose_vqk6310(rec, &request);
  } else if (command_id == CMD_CONFIGURE_DEV_INFO) {
    compose_dev_info(rec, &request);
  } else {
    port_.message_box(configuration_not_supported_message());
    return;
  }
  const bool vqk6310 = command_id == CMD_CONFIGURE_SPECIAL;
  // The dialog edits only the identity; the serial follow-up settings come from the compose step.
  if (port_.run_info_dialog(request.ident, info_dialog_title(rec, vqk6310)) != 1) return;

  port_.busy_open(info_busy_text(), busy_note_caption());
  const int written = device_operation([&] { return ops_.info_write(rec, &request.ident); });
  int follow_up = RC_SUCCESS;
  // The serial follow-up runs only when the identity write succeeded and the request's marker asks
  // for it; the open busy note is updated instead of reopened.
  if (written == RC_SUCCESS && request.follow_up.marker == FOLLOW_UP_SERIAL_WRITE) {
    port_.busy_update(serial_busy_text());
    follow_up = device_operation([&] { return ops_.info_follow_up(rec, &request.follow_up); });
  }
  port_.busy_close();
  if (written != RC_SUCCESS) {
    port_.message_box(operation_failed_message());
    return;
  }
  if (follow_up != RC_SUCCESS) {
    // Half done: the identity is new and the unit restarted; the list must
    // show that, and the box which step failed.
    port_.message_box(info_follow_up_failed_message(follow_up));
    search_after_change(rec, std::u16string());
    return;
  }
  search_after_change(rec, info_written_text());
  // After full success dispatch opens the web page of the selected unit, with a box if it cannot
  // be opened.
  dispatch(CMD_OPEN_WEB);
}

bool main_shell::open_web(const device_record& rec) {
  const std::u16string address = web_page_address(rec.ip_text);
  // An empty address from web_page_address means no page, and open_url is then not called.
  return !address.empty() && port_.open_url(address);
}

void main_shell::about() { port_.message_box(about_message()); }

}  // namespace volm
