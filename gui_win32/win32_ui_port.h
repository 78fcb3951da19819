// ui_port on the Win32 API: message boxes, the busy note, the three
// dialogs from their templates, device operations on a worker thread while
// the window's thread keeps painting and holds the user's input back, and
// the commands posted to run after the current one.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <memory>

#include "app/ui_port.h"

namespace volm {

class busy_note;
class main_shell;
class main_frame;

// Posted to the main window: run one queued command.
inline constexpr UINT WM_APP_DRAIN = WM_APP + 1;

class win32_ui_port final : public ui_port {
 public:
  explicit win32_ui_port(main_frame& frame);
  ~win32_ui_port() override;
  win32_ui_port(const win32_ui_port&) = delete;
  win32_ui_port& operator=(const win32_ui_port&) = delete;

  void bind(main_shell* shell) { shell_ = shell; }
  // A command of the window; ignored while another one runs.
  void run_command(int command_id);
  // Runs fn as the shell's caller; queued commands run after the outermost
  // call has returned.
  void run_in_shell(const std::function<void()>& fn);
  bool in_shell() const { return depth_ > 0; }
  // A device operation is running: the window takes no input.
  bool holding_input() const { return holding_ > 0; }
  // WM_APP_DRAIN: the next queued command.
  void drain_one();
  // Called each time the shell has become idle with nothing queued, with
  // the last command that ran.
  std::function<void(int command_id)> on_idle;

  box_answer message_box(const shell_message& message) override;
  void busy_open(const std::u16string& text, const std::u16string& caption) override;
  void busy_update(const std::u16string& text) override;
  void busy_close() override;
  int run_device_operation(const std::function<int()>& op) override;
  int run_ticking_operation(const std::function<int()>& op,
                            const std::function<void()>& tick) override;
  void show_progress(const std::u16string& text) override;
  int run_assign_ip_dialog(assign_ip_request& request, const std::u16string& title) override;
  int run_serial_dialog(serial_settings& record, const std::u16string& title) override;
  int run_info_dialog(dev_info& block, const std::u16string& title) override;
  bool open_url(const std::u16string& url) override;
  void copy_text(const std::u16string& text) override;
  std::optional<std::u16string> choose_export_file(const std::u16string& suggested) override;
  void post_command(int command_id) override;
  void show_rows(const std::vector<device_row>& rows) override;
  void select_row(long row) override;
  void show_state(const ui_state& state) override;
  void close_window() override;

 private:
  HWND window() const;

  main_frame& frame_;
  main_shell* shell_ = nullptr;
  std::deque<int> posted_;
  int depth_ = 0;
  int holding_ = 0;
  int last_command_ = 0;
  std::unique_ptr<busy_note> note_;
};

// Whether a message is user input that a running operation holds back.
bool is_held_back_input(UINT message);

}  // namespace volm
