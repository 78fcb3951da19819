// The main window's behaviour without its drawing: it owns the device list,
// turns commands into the private messages' handlers, runs the search and
// the four device flows over a ui_port, and re-derives the window's state
// after every change of the selection.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/assign_ip_flow.h"
#include "app/device_list.h"
#include "app/device_view_order.h"
#include "app/ui_port.h"
#include "app/unit_whereabouts.h"
#include "devconfig/dev_info_write.h"
#include "devconfig/serial_ops.h"
#include "protocol/device_search.h"

namespace volm {

// The device traffic of the shell. real_shell_ops() gives the real
// operations; tests replace single entries.
struct shell_ops {
  // Fills the list with the units of the family "KVELO"; returns the count.
  std::function<int(shared_list* list)> search;
  // The assignment's device operations (notify and busy are set by the shell).
  assign_ip_env assign;
  std::function<int(const device_record&, serial_read_result*)> serial_read;
  std::function<int(const device_record&, const serial_settings*)> serial_write;
  std::function<int(const device_record&, const dev_info*)> info_write;
  // The serial settings that follow an identity write, after its pause.
  std::function<int(const device_record&, const serial_settings*)> info_follow_up;
  std::function<bool(const std::u16string& ip_text)> ping;
  // The search's reply window, for its progress.
  unsigned search_window_ms = SEARCH_WINDOW_MS;
  // How many units the running search has heard so far; empty when the
  // search cannot tell.
  std::function<std::size_t()> units_heard;
};
shell_ops real_shell_ops(const search_config& config = {});

class main_shell {
 public:
  main_shell(ui_port& port, shell_ops ops);
  ~main_shell();
  main_shell(const main_shell&) = delete;
  main_shell& operator=(const main_shell&) = delete;

  // The window was shown: the first time in the process it searches.
  void on_show();
  // A command of a menu, the toolbar, the context menu or a double-click.
  void dispatch(int command_id);
  // The user changed the selection to a row as shown (-1: none); refreshes
  // the window.
  void selection_changed(long row);
  // The technician's sort and filter; the selected unit stays selected
  // while it is shown.
  void set_view(const list_view_options& options);
  const list_view_options& view() const { return view_; }
  // The private messages, as dispatch sends them.
  void handle_search();
  void handle_assign_ip(device_record& rec, bool by_mac);
  void handle_configure_serial(const device_record& rec);
  void handle_ping(const device_record& rec);
  void handle_configure_info(const device_record& rec, int command_id);
  // "Open Web" of the selected unit; false when the browser did not start.
  bool open_web(const device_record& rec);
  void about();

  shared_list* devices() const { return devices_.get(); }
  // The selected unit's position in the device list (-1: none).
  long selected() const { return selected_; }
  const device_record* selected_device() const;
  ui_state state() const;
  // The communication log as the window sets it up: "riziriza.log", off.
  const std::u16string& log_file_name() const { return log_file_name_; }

  // Lets a test start a process anew.
  static void reset_first_show_for_tests();

 private:
  void refresh();
  void fill_and_select(long row);
  void show_list();
  long shown_row_of(long list_row) const;
  void copy_selected(int command_id, const device_record& rec);
  void export_list();
  int device_operation(const std::function<int()>& op);
  // After a change: the search that follows finds the unit by its MAC.
  void search_after_change(const device_record& rec, std::u16string done,
                           std::string new_address = {});

  ui_port& port_;
  shell_ops ops_;
  device_list devices_;
  long selected_ = -1;
  list_view_options view_;
  std::vector<long> order_;  // the list positions shown, in the order shown
  // The unit a posted search should find again, and what the pane says
  // about it until the user selects another row.
  std::optional<change_follow_up> follow_up_;
  std::optional<pane_note> note_;
  std::u16string log_file_name_;
};

}  // namespace volm
