// The desktop program's ui_port: message boxes, the busy note, the three
// dialogs, the browser and the device list view of the main window, and the
// rule that one command runs at a time. Device operations run on a thread of
// their own while the window's thread keeps painting and swallows the
// user's input, so a second command cannot start.
#pragma once

#include <QObject>
#include <deque>
#include <functional>
#include <memory>

#include "app/ui_port.h"

namespace volm {

class busy_note;
class main_shell;
class main_window;

class qt_ui_port final : public ui_port {
 public:
  explicit qt_ui_port(main_window& window);
  ~qt_ui_port() override;
  qt_ui_port(const qt_ui_port&) = delete;
  qt_ui_port& operator=(const qt_ui_port&) = delete;

  // The shell that user and posted commands go to (null: none yet).
  void bind(main_shell* shell);

  // A command of the user (menu, toolbar, context menu, double-click). It
  // is dropped while another command runs.
  void run_command(int command_id);
  // Runs fn as the shell's work (first show, selection changes); commands
  // posted meanwhile wait until it has returned.
  void run_in_shell(const std::function<void()>& fn);
  // True while a command or other shell work runs.
  bool in_shell() const { return depth_ > 0; }
  // The open busy note, or null.
  busy_note* note() const { return note_.get(); }

  box_answer message_box(const shell_message& message) override;
  void busy_open(const std::u16string& text, const std::u16string& caption) override;
  void busy_update(const std::u16string& text) override;
  void busy_close() override;
  int run_device_operation(const std::function<int()>& op) override;
  int run_ticking_operation(const std::function<int()>& op,
                            const std::function<void()>& tick) override;
  void show_progress(const std::u16string& text) override;
  void copy_text(const std::u16string& text) override;
  std::optional<std::u16string> choose_export_file(const std::u16string& suggested) override;
  int run_assign_ip_dialog(assign_ip_request& request, const std::u16string& title) override;
  int run_serial_dialog(serial_settings& record, const std::u16string& title) override;
  int run_info_dialog(dev_info& block, const std::u16string& title) override;
  bool open_url(const std::u16string& url) override;
  void post_command(int command_id) override;
  void show_rows(const std::vector<device_row>& rows) override;
  void select_row(long row) override;
  void show_state(const ui_state& state) override;
  void close_window() override;

 private:
  void schedule_drain();
  void drain_one();

  main_window& window_;
  main_shell* shell_ = nullptr;
  int depth_ = 0;
  std::deque<int> posted_;
  // Context of the queued calls: they are dropped when the port goes.
  QObject relay_;
  std::unique_ptr<busy_note> note_;
};

}  // namespace volm
