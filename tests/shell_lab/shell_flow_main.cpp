// shell_flow: drives the desktop program's shell against real units (the
// simulator in the lab) through a scripted port and prints what a user
// would see, one event a line. The lab tests compare that transcript.
//
//   shell_flow ACTION...
//     show                first show of the window (searches once)
//     cmd ID              a command, then every command it posted
//     select IP           selects the row of that address
//     state               prints the pane, status bar and enabling
//     answer ok|cancel|yes|no     the next box's answer
//     assign FIELD=VALUE,...      the next Assign IP dialog: edits, then OK
//     serial FIELD=VALUE,...      the next serial dialog (baud, data, parity,
//                                 stop), then OK
//     info FIELD=VALUE,...        the next info dialog (oem, name, model,
//                                 serial, firmware, date, sdata), then OK
//     assign-cancel | serial-cancel | info-cancel
//     url-fails           the browser cannot be started
//
// Texts with line breaks print them as \r and \n.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "app/assign_ip_dialog.h"
#include "app/info_dialog.h"
#include "app/serial_dialog.h"
#include "app/shell_commands.h"
#include "common/scripted_port.h"
#include "comm/comfce.h"
#include "protocol/dev_frame.h"
#include "support/useful.h"

namespace volm {
namespace {

std::string escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out;
}

std::map<std::string, std::string> fields_of(const std::string& edits) {
  std::map<std::string, std::string> fields;
  std::stringstream in(edits);
  std::string item;
  while (std::getline(in, item, ',')) {
    const auto eq = item.find('=');
    if (eq != std::string::npos) fields[item.substr(0, eq)] = item.substr(eq + 1);
  }
  return fields;
}

class driver {
 public:
  driver() : shell_(port_, real_shell_ops()) {}

  int run(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
      const std::string action = argv[i];
      const std::string arg = i + 1 < argc ? argv[i + 1] : "";
      const int used = act(action, arg);
      if (used < 0) {
        std::fprintf(stderr, "shell_flow: cannot do '%s'\n", action.c_str());
        return 2;
      }
      i += used;
      flush();
    }
    return 0;
  }

 private:
  // Returns how many arguments the action took, -1 when unknown.
  int act(const std::string& action, const std::string& arg) {
    if (action == "show") {
      shell_.on_show();
      port_.run_posted(shell_);
      return 0;
    }
    if (action == "cmd") {
      shell_.dispatch(std::atoi(arg.c_str()));
      port_.run_posted(shell_);
      return 1;
    }
    if (action == "select") return select(arg), 1;
    if (action == "state") return print_state(), 0;
    if (action == "answer") return answer(arg), 1;
    if (action == "url-fails") return port_.url_opens = false, 0;
    if (action == "assign") return queue_assign(arg), 1;
    if (action == "serial") return queue_serial(arg), 1;
    if (action == "info") return queue_info(arg), 1;
    if (action == "assign-cancel") return port_.assign_ip_dialogs.push_back(cancel), 0;
    if (action == "serial-cancel") return port_.serial_dialogs.push_back(cancel), 0;
    if (action == "info-cancel") return port_.info_dialogs.push_back(cancel), 0;
    return -1;
  }

  // A dialog closed with Cancel.
  static constexpr auto cancel = [](auto&) { return 0; };

  void flush() {
    for (; printed_ < port_.transcript.size(); ++printed_) {
      std::printf("%s\n", escaped(port_.transcript[printed_]).c_str());
    }
    std::fflush(stdout);
  }
  void say(const std::string& line) { port_.transcript.push_back(line); }

  void select(const std::string& ip) {
    for (std::size_t r = 0; r < port_.rows.size(); ++r) {
      if (to_utf8(port_.rows[r].ip) == ip) {
        shell_.selection_changed(static_cast<long>(r));
        say("selected " + ip);
        return;
      }
    }
    say("no row " + ip);
  }

  void print_state() {
    const ui_state s = shell_.state();
    say(std::string(s.pane_in_red ? "pane (red): " : "pane: ") + to_utf8(s.pane));
    say("status: " + to_utf8(s.status_bar));
    say(std::string("enabled:") + (s.assign_ip ? " assign-ip" : "") +
        (s.configure_serial ? " serial" : "") + (s.open_web ? " web" : ""));
    for (const device_row& r : port_.rows) {
      say("row " + to_utf8(r.number) + " | " + to_utf8(r.ip) + " | " + to_utf8(r.mac) + " | " +
          to_utf8(r.id) + " | " + to_utf8(r.note) + (r.note_in_red ? " (red)" : ""));
    }
  }

  void answer(const std::string& a) {
    const std::map<std::string, box_answer> names = {{"ok", box_answer::ok},
                                                     {"cancel", box_answer::cancel},
                                                     {"yes", box_answer::yes},
                                                     {"no", box_answer::no}};
    port_.answers.push_back(names.count(a) ? names.at(a) : box_answer::cancel);
  }

  // The dialog as a user fills it: start values, edits, OK; a refused OK is
  // told and the dialog cancelled.
  void queue_assign(const std::string& edits) {
    port_.assign_ip_dialogs.push_back([this, edits](assign_ip_request& r) {
      assign_ip_form form = assign_ip_form_load(r);
      auto f = fields_of(edits);
      if (f.count("auto")) form.automatic = f["auto"] == "1";
      if (f.count("address")) form.address = f["address"];
      fill_mask_by_class(form);
      if (f.count("mask")) form.mask = f["mask"];
      if (f.count("gateway")) form.gateway = f["gateway"];
      if (f.count("mac")) form.mac_text = f["mac"];
      const auto ask = [this](const shell_message& q) {
        return port_.message_box(q) == box_answer::ok;
      };
      const assign_ip_check check = confirm_assign_ip(form, &r, ask);
      if (const auto refusal = assign_ip_check_message(check)) port_.message_box(*refusal);
      return check == assign_ip_check::ok ? 1 : 0;
    });
  }

  void queue_serial(const std::string& edits) {
    port_.serial_dialogs.push_back([this, edits](serial_settings& s) {
      serial_form form = serial_form_load(s);
      std::string rates;
      for (const baud_choice& c : baud_choices(form.marker)) rates += " " + to_utf8(c.text);
      say("serial start: rates" + rates + " | selected " + std::to_string(form.baud) +
          " | format lists " + (format_lists_enabled(form) ? "enabled" : "disabled") + " " +
          std::to_string(form.data_bits) + "/" + std::to_string(form.parity) + "/" +
          std::to_string(form.stop_bits));
      auto f = fields_of(edits);
      if (f.count("baud")) select_baud_rate(form, std::strtoul(f["baud"].c_str(), nullptr, 10));
      if (f.count("data")) form.data_bits = f["data"] == "7" ? 1 : 0;
      if (f.count("parity")) form.parity = std::atoi(f["parity"].c_str());
      if (f.count("stop")) form.stop_bits = f["stop"] == "2" ? 1 : 0;
      const serial_check check = confirm_serial(form, &s);
      if (const auto refusal = serial_check_message(check)) port_.message_box(*refusal);
      return check == serial_check::ok ? 1 : 0;
    });
  }

  void queue_info(const std::string& edits) {
    port_.info_dialogs.push_back([this, edits](dev_info& block) {
      info_form form = info_form_load(block);
      say("info start: oem=" + form.oem_name + " name=" + form.device_name + " model=" +
          form.model + " serial=" + form.serial_number + " firmware=" + form.firmware +
          " date=" + form.firmware_date + " sdata=" + form.sdata);
      auto f = fields_of(edits);
      if (f.count("oem")) form.oem_name = f["oem"];
      if (f.count("name")) form.device_name = f["name"];
      if (f.count("model")) form.model = f["model"];
      if (f.count("serial")) form.serial_number = f["serial"];
      if (f.count("firmware")) form.firmware = f["firmware"];
      if (f.count("date")) form.firmware_date = f["date"];
      if (f.count("sdata")) form.sdata = f["sdata"];
      block = info_form_store(form);
      return 1;
    });
  }

  scripted_port port_;
  main_shell shell_;
  std::size_t printed_ = 0;
};

}  // namespace
}  // namespace volm

int main(int argc, char** argv) {
  if (!volm::comfce_startup()) return 1;
  volm::clock_init();
  volm::frame_crc_setup();
  volm::driver d;
  const int rc = d.run(argc, argv);
  volm::comfce_cleanup();
  return rc;
}
