// The main window of volmcfg: menus, toolbar, the device list in its group
// box, the message pane and the status bar. What a command does is the
// shell's (main_shell); the window shows what the shell tells it through
// the port and hands every user action to the shell.
#pragma once

#include <QMainWindow>
#include <map>
#include <memory>
#include <vector>

#include "app/main_shell.h"
#include "app/ui_port.h"

class QAction;
class QCloseEvent;
class QContextMenuEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QSettings;
class QShowEvent;
class QTableWidget;
class QToolBar;

namespace volm {

class qt_ui_port;

class main_window final : public QMainWindow {
 public:
  explicit main_window(shell_ops ops, QWidget* parent = nullptr);
  ~main_window() override;
  main_window(const main_window&) = delete;
  main_window& operator=(const main_window&) = delete;

  main_shell& shell() { return *shell_; }
  qt_ui_port& port() { return *port_; }

  // The parts of the window, for the port and for tests.
  QTableWidget* device_view() const { return devices_; }
  QLineEdit* filter_field() const { return filter_; }
  QPlainTextEdit* message_pane() const { return pane_; }
  QLabel* status_part(int index) const;
  QToolBar* tool_bar() const { return toolbar_; }
  // The main menu's action of a command, or null; the toolbar's likewise.
  QAction* menu_action(int command_id) const;
  QAction* toolbar_action(int command_id) const;

  // What the shell shows through the port. select_row does not report the
  // change back to the shell.
  void show_rows(const std::vector<device_row>& rows);
  void select_row(long row);
  void show_state(const ui_state& state);

  // The context menu for the current state, null when no row is selected.
  std::unique_ptr<QMenu> make_context_menu();
  // The selected row, or -1.
  long selected_row() const;

  // Where the window keeps its size, position, column widths and sort
  // between runs.
  static std::unique_ptr<QSettings> settings();
  // Takes them back; false when there were none (a first run).
  bool restore_settings();
  void save_settings() const;

  // Shows the search's progress in part 1 of the status bar.
  void show_progress(const QString& text);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void build_menus();
  void build_toolbar();
  void build_device_overview();
  void build_status_bar();
  void user_selection_changed();
  void view_changed();
  void fit_columns();

  QTableWidget* devices_ = nullptr;
  QLineEdit* filter_ = nullptr;
  QPlainTextEdit* pane_ = nullptr;
  QToolBar* toolbar_ = nullptr;
  std::vector<QLabel*> status_parts_;
  std::map<int, QAction*> menu_actions_;
  std::map<int, QAction*> toolbar_actions_;
  // Set while the window changes the list itself: such changes are not the
  // user's and are not reported to the shell.
  bool changing_list_ = false;
  std::unique_ptr<qt_ui_port> port_;
  std::unique_ptr<main_shell> shell_;
};

}  // namespace volm
