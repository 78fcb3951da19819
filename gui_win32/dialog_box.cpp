/*
 * Runs dialog templates modally through DialogBoxParamW or modeless through CreateDialogParamW,
 * passing the caller's dialog_state as the init parameter. In WM_INITDIALOG the procedure calls
 * start_dialog, which stores that pointer in DWLP_USER; end_dialog and dialog_message read it back
 * later. start_dialog also passes the caption and each child's text through ui_text, then applies
 * the caller's title. end_dialog uses the state's modal flag to decide between EndDialog and
 * hiding the window.
 */
#include "gui_win32/dialog_box.h"

#include "app/ui_texts.h"
#include "gui_win32/wide_text.h"

namespace volm {
namespace {

// Null until start_dialog has stored the state, so both callers fall back to the plain behaviour
// before that.
dialog_state* base_state(HWND dialog) {
  return reinterpret_cast<dialog_state*>(GetWindowLongPtrW(dialog, DWLP_USER));
}

// The current text is the lookup key: it goes to UTF-8 for ui_text and the result is set back. A
// window with empty text is left untouched.
void translate(HWND window) {
  const std::u16string english = window_text(window);
  if (!english.empty()) SetWindowTextW(window, wide(ui_text(utf8_of(english).c_str())));
}

BOOL CALLBACK translate_child(HWND child, LPARAM) {
  translate(child);
  return TRUE;
}

}  // namespace

INT_PTR run_dialog_template(HWND parent, int template_id, DLGPROC proc, dialog_state& state) {
  // end_dialog reads this flag to choose EndDialog.
  state.modal = true;
  return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(template_id), parent, proc,
                         reinterpret_cast<LPARAM>(&state));
}

HWND open_dialog_template(HWND parent, int template_id, DLGPROC proc, dialog_state& state) {
  state.modal = false;
  // Cleared so a reused state does not report an earlier close.
  state.ended = false;
  return CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(template_id), parent, proc,
                            reinterpret_cast<LPARAM>(&state));
}

void start_dialog(HWND dialog, LPARAM lparam) {
  auto* state = reinterpret_cast<dialog_state*>(lparam);
  SetWindowLongPtrW(dialog, DWLP_USER, lparam);
  translate(dialog);
  // IP-address controls and lists have no text of their own to translate.
  EnumChildWindows(dialog, translate_child, 0);
  // The title only replaces the translated caption when it is non-empty.
  if (state && !state->title.empty()) SetWindowTextW(dialog, wide(state->title));
}

void end_dialog(HWND dialog, int result) {
  dialog_state* state = base_state(dialog);
  // A modeless dialog is only hidden and its result recorded; the window stays in place for the
  // caller.
  if (state && !state->modal) {
    state->ended = true;
    state->result = result;
    ShowWindow(dialog, SW_HIDE);
    return;
  }
  EndDialog(dialog, result);
}

box_answer dialog_message(HWND dialog, const shell_message& message) {
  dialog_state* state = base_state(dialog);
  // An empty presenter falls back to the standard message box.
  if (state && state->present) return state->present(dialog, message);
  return show_message_box(dialog, message);
}

}  // namespace volm
