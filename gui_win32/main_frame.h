// The main window of the Windows program (template IDD_MAIN): menus built
// from the shell's menu model, the toolbar, the device list, the message
// pane and the status bar. Every command goes to the shell through the
// port; the shell answers with rows, a selection and a state.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "app/main_shell.h"
#include "gui_win32/win32_ui_port.h"

namespace volm {

class main_frame {
 public:
  explicit main_frame(shell_ops ops);
  ~main_frame();
  main_frame(const main_frame&) = delete;
  main_frame& operator=(const main_frame&) = delete;

  // Creates the window (hidden); false when the template could not be made.
  bool create();
  // Shows the window and runs the message loop until it is closed; the
  // program's exit code.
  int run();
  HWND window() const { return window_; }

  // After the first search: writes the window's title, status and list
  // rows (UTF-8, one tab-separated row a line) to this file and closes.
  void dump_after_first_search(std::u16string file) { dump_file_ = std::move(file); }

  void show_rows(const std::vector<device_row>& rows);
  void select_row(long row);
  void show_state(const ui_state& state);
  void show_progress(const std::u16string& text);

 private:
  static INT_PTR CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  INT_PTR handle(UINT message, WPARAM wparam, LPARAM lparam);
  void init();
  void build_menu();
  void build_toolbar();
  void build_list();
  void lay_out();
  void fit_columns();
  INT_PTR notify(const NMHDR& header);
  LRESULT custom_draw(NMLVCUSTOMDRAW& draw) const;
  void context_menu(POINT at);
  void command(WPARAM wparam, LPARAM lparam);
  bool close_requested();
  long selected_row() const;
  void column_clicked(int column);
  void filter_changed();
  void idle(int command_id);
  void write_dump() const;
  void load_layout();
  void save_layout() const;
  HWND item(int id) const { return GetDlgItem(window_, id); }

  HWND window_ = nullptr;
  HMENU menu_ = nullptr;
  HIMAGELIST images_ = nullptr;
  HACCEL keys_ = nullptr;
  std::vector<int> menu_ids_;
  std::vector<bool> red_rows_;
  bool pane_red_ = false;
  bool changing_list_ = false;
  bool selection_pending_ = false;
  std::u16string dump_file_;
  std::u16string filter_hint_;
  std::unique_ptr<win32_ui_port> port_;
  std::unique_ptr<main_shell> shell_;
};

}  // namespace volm
