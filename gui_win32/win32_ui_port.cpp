/*
 * Implements ui_port for the main window. A depth count keeps a command from starting inside
 * another, and posted commands wait in a queue that WM_APP_DRAIN works off one per message. Device
 * operations run on a worker thread while this thread pumps messages other than user input.
 * holding_ counts such pumps. Dialogs, message boxes, the busy note, the clipboard and the save
 * dialog are thin calls on main_frame's window.
 */
#include "gui_win32/win32_ui_port.h"

#include <commdlg.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include "app/list_texts.h"
#include "app/main_shell.h"
#include "gui_win32/assign_ip_box.h"
#include "gui_win32/busy_note.h"
#include "gui_win32/info_box.h"
#include "gui_win32/main_frame.h"
#include "gui_win32/message_box.h"
#include "gui_win32/serial_box.h"
#include "gui_win32/wide_text.h"
#include "platform/url_open.h"

namespace volm {

bool is_held_back_input(UINT message) {
  if (message >= WM_KEYFIRST && message <= WM_KEYLAST) return true;
  // Mouse moves still pass. Every other mouse message in the range, such as button presses and the
  // wheel, is held back.
  if (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) return message != WM_MOUSEMOVE;
  // Clicks on title bars, frames and close buttons.
  if (message >= WM_NCLBUTTONDOWN && message <= WM_NCXBUTTONDBLCLK) return true;
  return message == WM_CONTEXTMENU;
}

win32_ui_port::win32_ui_port(main_frame& frame) : frame_(frame) {}

win32_ui_port::~win32_ui_port() = default;

HWND win32_ui_port::window() const { return frame_.window(); }

void win32_ui_port::run_command(int command_id) {
  // A command arriving inside another one (from a dialog's own loop) or before bind is dropped,
  // not queued.
  if (in_shell() || !shell_) return;
  last_command_ = command_id;
  run_in_shell([this, command_id] { shell_->dispatch(command_id); });
}

void win32_ui_port::run_in_shell(const std::function<void()>& fn) {
  ++depth_;
  fn();
  --depth_;
  // Only the outermost call goes on. One posted drain is enough, since each drained command comes
  // back here and posts the next drain while the queue is not empty.
  if (depth_ > 0) return;
  if (!posted_.empty()) {
    PostMessageW(window(), WM_APP_DRAIN, 0, 0);
  } else if (on_idle) {
    on_idle(last_command_);
  }
}

void win32_ui_port::post_command(int command_id) {
  posted_.push_back(command_id);
  // If this drain arrives while a command is running, drain_one returns at once. The outer
  // run_in_shell then posts another drain when it ends.
  PostMessageW(window(), WM_APP_DRAIN, 0, 0);
}

// Queued commands run from the message loop, one per message, and never
// inside a running command (a dialog's or the device wait's own loop).
void win32_ui_port::drain_one() {
  if (in_shell() || !shell_ || posted_.empty()) return;
  const int command_id = posted_.front();
  posted_.pop_front();
  run_command(command_id);
}

box_answer win32_ui_port::message_box(const shell_message& message) {
  return show_message_box(window(), message);
}

void win32_ui_port::busy_open(const std::u16string& text, const std::u16string& caption) {
  // The old note is destroyed before the new one is built, so two never exist at once.
  note_.reset();
  note_ = std::make_unique<busy_note>(window(), text, caption);
}

void win32_ui_port::busy_update(const std::u16string& text) {
  if (note_) note_->set_text(text);
}

void win32_ui_port::busy_close() { note_.reset(); }

int win32_ui_port::run_device_operation(const std::function<int()>& op) {
  return run_ticking_operation(op, {});
}

// op runs on a worker; this thread dispatches everything but the user's
// input (painting, timers, posted messages) until op has returned, and
// calls tick a few times a second.
int win32_ui_port::run_ticking_operation(const std::function<int()>& op,
                                         const std::function<void()>& tick) {
  constexpr ULONGLONG tick_ms = 250;
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Without an event, op runs on this thread and the window stops painting until it returns.
  if (!done) return op();
  ++holding_;
  int result = 0;
  // result and done are captured by reference. The join below waits for the worker before either
  // goes out of scope.
  std::thread worker([&] {
    result = op();
    SetEvent(done);
  });
  ULONGLONG next_tick = GetTickCount64() + tick_ms;
  bool quit = false;
  int quit_code = 0;
  for (;;) {
    const ULONGLONG now = GetTickCount64();
    if (tick && now >= next_tick) {
      tick();
      next_tick = now + tick_ms;
    }
    // With a tick, the wait ends at the next tick: at now = 1100 and next_tick = 1250 it waits 150
    // ms. Without one it waits for the event or a message.
    const DWORD wait = tick ? static_cast<DWORD>(next_tick > now ? next_tick - now : 0) : INFINITE;
    const DWORD woke = MsgWaitForMultipleObjects(1, &done, FALSE, wait, QS_ALLINPUT);
    // A failed wait also leaves the loop. join then blocks until op returns.
    if (woke == WAIT_OBJECT_0 || woke == WAIT_FAILED) break;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        quit = true;
        quit_code = static_cast<int>(msg.wParam);
        continue;
      }
      // Held-back input is taken off the queue and dropped, not replayed later.
      if (is_held_back_input(msg.message)) continue;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  worker.join();
  CloseHandle(done);
  --holding_;
  // A quit seen here belongs to the outer loop.
  if (quit) PostQuitMessage(quit_code);
  return result;
}

void win32_ui_port::show_progress(const std::u16string& text) { frame_.show_progress(text); }

int win32_ui_port::run_assign_ip_dialog(assign_ip_request& request, const std::u16string& title) {
  return run_assign_ip_box(window(), request, title);
}

int win32_ui_port::run_serial_dialog(serial_settings& record, const std::u16string& title) {
  return run_serial_box(window(), record, title);
}

int win32_ui_port::run_info_dialog(dev_info& block, const std::u16string& title) {
  return run_info_box(window(), block, title);
}

// The opener is given a few seconds to report; the window keeps painting
// meanwhile.
bool win32_ui_port::open_url(const std::u16string& url) {
  const std::string address = utf8_of(url);
  return run_device_operation([&address] { return volm::open_url(address.c_str()) ? 1 : 0; }) == 1;
}

void win32_ui_port::copy_text(const std::u16string& text) {
  if (!OpenClipboard(window())) return;
  EmptyClipboard();
  // The size counts the terminating zero: "ab" needs 3 × 2 = 6 bytes.
  const std::size_t bytes = (text.size() + 1) * sizeof(char16_t);
  if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
    if (void* target = GlobalLock(memory)) {
      std::memcpy(target, text.c_str(), bytes);
      GlobalUnlock(memory);
      // After SetClipboardData succeeds, the clipboard owns the memory. It is freed here only when
      // that call fails.
      if (!SetClipboardData(CF_UNICODETEXT, memory)) GlobalFree(memory);
    } else {
      GlobalFree(memory);
    }
  }
  CloseClipboard();
}

std::optional<std::u16string> win32_ui_port::choose_export_file(const std::u16string& suggested) {
  std::vector<wchar_t> file(MAX_PATH * 4, L'\0');
  // The suggested name is cut short so that at least one terminating zero stays in the buffer.
  const std::size_t n = std::min(suggested.size(), file.size() - 1);
  std::copy_n(wide(suggested), n, file.begin());
  const std::u16string title = export_dialog_title();
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = window();
  // The filter is pairs of zero-terminated strings followed by one extra zero, which the literal's
  // own terminator supplies.
  dialog.lpstrFilter = L"CSV (*.csv)\0*.csv\0";
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = static_cast<DWORD>(file.size());
  dialog.lpstrTitle = wide(title);
  dialog.lpstrDefExt = L"csv";
  dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
  if (!GetSaveFileNameW(&dialog)) return std::nullopt;
  return from_wide(file.data());
}

void win32_ui_port::show_rows(const std::vector<device_row>& rows) { frame_.show_rows(rows); }

void win32_ui_port::select_row(long row) { frame_.select_row(row); }

void win32_ui_port::show_state(const ui_state& state) { frame_.show_state(state); }

void win32_ui_port::close_window() { PostMessageW(window(), WM_CLOSE, 0, 0); }

}  // namespace volm
