// What the three device dialogs share: running a template modally (or
// modeless, for a test that drives it by messages), the state that the
// dialog procedure finds in DWLP_USER, the translated texts, the title.
#pragma once

#include <windows.h>

#include <string>

#include "gui_win32/message_box.h"

namespace volm {

struct dialog_state {
  virtual ~dialog_state() = default;
  std::u16string title;  // empty: the template's caption, translated
  box_presenter present = default_box_presenter();
  bool modal = true;
  bool ended = false;  // a modeless dialog was closed: result holds its end
  int result = 0;
};

// Runs the template with the procedure; the state reaches the procedure as
// WM_INITDIALOG's lParam. Modal: returns the dialog's result. Modeless:
// returns 0 and leaves the window in state->window for the caller.
INT_PTR run_dialog_template(HWND parent, int template_id, DLGPROC proc, dialog_state& state);
HWND open_dialog_template(HWND parent, int template_id, DLGPROC proc, dialog_state& state);

// In WM_INITDIALOG: keeps the state for state_of, translates the caption
// and every child's text, and sets the title.
void start_dialog(HWND dialog, LPARAM lparam);
template <class State>
State* state_of(HWND dialog) {
  return dynamic_cast<State*>(
      reinterpret_cast<dialog_state*>(GetWindowLongPtrW(dialog, DWLP_USER)));
}
// Ends the dialog with the result (a modeless one is hidden and marked).
void end_dialog(HWND dialog, int result);
// Shows a message owned by the dialog through its presenter.
box_answer dialog_message(HWND dialog, const shell_message& message);

}  // namespace volm
