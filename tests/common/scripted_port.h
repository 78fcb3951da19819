// A ui_port for tests: it writes what a user would see as one line per
// event into a transcript, answers message boxes and dialogs from scripts,
// runs device operations in place and keeps posted commands until the test
// lets them run.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/main_shell.h"
#include "app/ui_port.h"
#include "app/wide_format.h"

namespace volm {

class scripted_port : public ui_port {
 public:
  // Every event, e.g. "box Warning [warning ok]: No device found!".
  std::vector<std::string> transcript;
  std::vector<shell_message> boxes;
  // Answers for boxes in order; when empty a box is closed with its first
  // button (OK, or Yes).
  std::deque<box_answer> answers;
  // Dialog scripts, used in order; when none is left a dialog is cancelled.
  std::deque<std::function<int(assign_ip_request&)>> assign_ip_dialogs;
  std::deque<std::function<int(serial_settings&)>> serial_dialogs;
  std::deque<std::function<int(dev_info&)>> info_dialogs;

  bool url_opens = true;
  // The file the export is saved to; none: the chooser was cancelled.
  std::optional<std::u16string> export_file;
  std::u16string clipboard;
  std::vector<std::u16string> progress;
  std::vector<std::u16string> urls;
  std::deque<int> posted;
  std::vector<device_row> rows;
  long selected_row = -2;  // never selected
  ui_state state;
  int operations = 0;
  int busy_depth = 0;
  bool closed = false;

  box_answer message_box(const shell_message& m) override {
    boxes.push_back(m);
    box_answer a = first_button(m.buttons);
    if (!answers.empty()) {
      a = answers.front();
      answers.pop_front();
    }
    log("box " + to_utf8(m.caption) + " [" + icon_name(m.icon) + " " + buttons_name(m.buttons) +
        (m.default_button == box_default::second ? " default-second" : "") +
        "]: " + to_utf8(m.text) + answer_suffix(m.buttons, a));
    return a;
  }
  void busy_open(const std::u16string& text, const std::u16string& caption) override {
    ++busy_depth;
    log("busy open (" + to_utf8(caption) + "): " + to_utf8(text));
  }
  void busy_update(const std::u16string& text) override { log("busy update: " + to_utf8(text)); }
  void busy_close() override {
    --busy_depth;
    log("busy close");
  }
  int run_device_operation(const std::function<int()>& op) override {
    ++operations;
    return op();
  }
  int run_assign_ip_dialog(assign_ip_request& r, const std::u16string& title) override {
    log("dialog " + to_utf8(title) + ": " + std::string(r.automatic ? "automatic" : "fixed") + " " +
        r.address + " " + r.mask + " " + r.gateway + (r.by_mac ? " by MAC" : ""));
    return run_script(assign_ip_dialogs, r);
  }
  int run_serial_dialog(serial_settings& s, const std::u16string& title) override {
    log("dialog " + to_utf8(title) + ": marker " + std::to_string(s.marker) + " baud index " +
        std::to_string(s.baud_index) + " format " + std::to_string(s.line_format));
    return run_script(serial_dialogs, s);
  }
  int run_info_dialog(dev_info& block, const std::u16string& title) override {
    log("dialog " + to_utf8(title));
    return run_script(info_dialogs, block);
  }
  bool open_url(const std::u16string& url) override {
    urls.push_back(url);
    log("open " + to_utf8(url) + (url_opens ? "" : " (fails)"));
    return url_opens;
  }
  void copy_text(const std::u16string& text) override {
    clipboard = text;
    log("copy " + to_utf8(text));
  }
  std::optional<std::u16string> choose_export_file(const std::u16string& suggested) override {
    log("choose file (" + to_utf8(suggested) + ")" + (export_file ? "" : " cancelled"));
    return export_file;
  }
  // Progress is kept, not logged: a real port shows it many times a run.
  void show_progress(const std::u16string& text) override { progress.push_back(text); }
  void post_command(int id) override {
    posted.push_back(id);
    log("post " + std::to_string(id));
  }
  void show_rows(const std::vector<device_row>& r) override {
    rows = r;
    log("rows " + std::to_string(r.size()));
  }
  void select_row(long row) override {
    selected_row = row;
    log("select " + std::to_string(row));
  }
  void show_state(const ui_state& s) override { state = s; }
  // The pane as a user reads it, red marked.
  std::string pane_line() const {
    return std::string(state.pane_in_red ? "pane (red): " : "pane: ") + to_utf8(state.pane);
  }
  void close_window() override {
    closed = true;
    log("close");
  }

  // Lets the posted commands run, as the window's message loop would.
  void run_posted(main_shell& shell) {
    while (!posted.empty()) {
      const int id = posted.front();
      posted.pop_front();
      shell.dispatch(id);
    }
  }

 private:
  void log(std::string line) { transcript.push_back(std::move(line)); }

  template <class T>
  static int run_script(std::deque<std::function<int(T&)>>& scripts, T& value) {
    if (scripts.empty()) return 0;
    auto script = std::move(scripts.front());
    scripts.pop_front();
    return script(value);
  }
  static box_answer first_button(box_buttons b) {
    return b == box_buttons::yes_no ? box_answer::yes : box_answer::ok;
  }
  static std::string icon_name(box_icon i) {
    switch (i) {
      case box_icon::error:
        return "error";
      case box_icon::warning:
        return "warning";
      default:
        return "none";
    }
  }
  static std::string buttons_name(box_buttons b) {
    switch (b) {
      case box_buttons::ok_cancel:
        return "ok-cancel";
      case box_buttons::yes_no:
        return "yes-no";
      default:
        return "ok";
    }
  }
  static std::string answer_suffix(box_buttons b, box_answer a) {
    if (b == box_buttons::ok) return "";
    const char* names[] = {"ok", "cancel", "yes", "no"};
    return std::string(" -> ") + names[static_cast<int>(a)];
  }
};

}  // namespace volm
