// What the shell needs from a window system. The shell (main_shell) decides
// what happens; a ui_port shows it and reports the user's answers. The
// desktop program implements it with its toolkit, the tests with a scripted
// double. Every call comes from the thread that drives the shell; only the
// operation handed to run_device_operation may run elsewhere.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/assign_ip_messages.h"
#include "app/assign_ip_request.h"
#include "devconfig/serial_settings.h"
#include "protocol/device_record.h"

namespace volm {

// The button a message box was closed with.
enum class box_answer { ok, cancel, yes, no };

// One row of the device list, as its five columns show it.
struct device_row {
  std::u16string number;  // "1", "2", ...
  std::u16string ip;
  std::u16string mac;
  std::u16string id;
  std::u16string note;
  bool note_in_red = false;  // the unit is unreachable
};

// Which commands are offered, and what the pane and status bar say: the
// window after ui_refresh. The main menu and the toolbar hold the same
// enabling; the context menu has its own.
struct ui_state {
  bool assign_ip = false;         // menu, toolbar and context menu "Assign IP"
  bool configure_serial = false;  // menu "Configure serial settings...", toolbar "Baudrate"
  bool open_web = false;          // menu and toolbar "Open Web"
  bool context_assign_ip = false;
  bool context_configure_serial = false;
  bool export_list = false;       // File "Export list...": the list has units
  std::u16string pane;        // the message pane under the list
  bool pane_in_red = false;   // the pane tells that a unit did not answer
  std::u16string status_bar;  // part 0 of the status bar
  std::u16string status_detail;  // part 1: how many units the filter shows
};

class ui_port {
 public:
  virtual ~ui_port() = default;

  // A modal message box; returns the button that closed it.
  virtual box_answer message_box(const shell_message& message) = 0;

  // The busy note: a small window with one text, shown while a device
  // operation runs. update replaces the text and resizes the note.
  virtual void busy_open(const std::u16string& text, const std::u16string& caption) = 0;
  virtual void busy_update(const std::u16string& text) = 0;
  virtual void busy_close() = 0;

  // Runs op while the window stays painted and takes no commands; returns
  // op's result. The desktop program runs it off the window's thread, the
  // test double in place. op touches no window.
  virtual int run_device_operation(const std::function<int()>& op) = 0;
  // The same, calling tick on the shell's thread now and then while op
  // runs (for progress); a port without a clock runs op alone.
  virtual int run_ticking_operation(const std::function<int()>& op,
                                    const std::function<void()>& tick) {
    (void)tick;
    return run_device_operation(op);
  }
  // Progress of a running search in the status bar; empty clears it.
  virtual void show_progress(const std::u16string& text) = 0;

  // The three dialogs, each modal on its record and titled with the unit
  // it acts on: 1 when OK was accepted (the record then holds the dialog's
  // values), 0 for Cancel or close. Their OK checks are the models' own
  // (confirm_assign_ip, confirm_serial, info_form_store); a refused OK shows
  // its message and keeps the dialog.
  virtual int run_assign_ip_dialog(assign_ip_request& request, const std::u16string& title) = 0;
  virtual int run_serial_dialog(serial_settings& record, const std::u16string& title) = 0;
  virtual int run_info_dialog(dev_info& block, const std::u16string& title) = 0;

  // Opens the address in the user's browser; false when that failed.
  virtual bool open_url(const std::u16string& url) = 0;

  // Puts the text on the clipboard.
  virtual void copy_text(const std::u16string& text) = 0;
  // Asks where to save the exported list (a file name to start from);
  // none when the technician cancelled.
  virtual std::optional<std::u16string> choose_export_file(const std::u16string& suggested) = 0;

  // Queues a command to run after the current one has returned.
  virtual void post_command(int command_id) = 0;

  // The device list view: every row anew, the selected row (-1: none), and
  // the state that follows from the selection.
  virtual void show_rows(const std::vector<device_row>& rows) = 0;
  virtual void select_row(long row) = 0;
  virtual void show_state(const ui_state& state) = 0;

  // Ends the program (the window closes).
  virtual void close_window() = 0;
};

}  // namespace volm
