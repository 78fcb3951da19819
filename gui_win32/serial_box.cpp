/*
 * Drives the serial dialog's four combo boxes from a serial_form. load fills and selects them from
 * the record, form_of reads the selected positions back, and confirm has confirm_serial check the
 * form and write the record. The marker read at load time is kept in serial_box_state, so form_of
 * returns the same one. OK ends the dialog with 1 only when the check passes. Otherwise a message
 * may be shown and the dialog stays open.
 */
#include "gui_win32/serial_box.h"

#include <vector>

#include "gui_win32/resource_ids.h"
#include "gui_win32/wide_text.h"

namespace volm {
namespace {

void fill(HWND dialog, int id, const std::vector<std::u16string>& texts) {
  for (const std::u16string& text : texts) {
    SendDlgItemMessageW(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide(text)));
  }
}

void select(HWND dialog, int id, int position) {
  // CB_SETCURSEL with -1 clears the selection, as NO_SELECTION means.
  SendDlgItemMessageW(dialog, id, CB_SETCURSEL, static_cast<WPARAM>(position), 0);
}

int selected(HWND dialog, int id) {
  const LRESULT position = SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0);
  // An empty selection (CB_ERR) becomes NO_SELECTION, the same value select passes on to clear
  // one.
  return position == CB_ERR ? NO_SELECTION : static_cast<int>(position);
}

void load(HWND dialog, serial_box_state& state) {
  const serial_form form = serial_form_load(state.record);
  state.marker = form.marker;
  for (const baud_choice& choice : baud_choices(form.marker)) {
    const LRESULT at = SendDlgItemMessageW(dialog, IDC_BAUD, CB_ADDSTRING, 0,
                                           reinterpret_cast<LPARAM>(wide(choice.text)));
    // Each baud entry keeps its choice's index as item data next to its text.
    SendDlgItemMessageW(dialog, IDC_BAUD, CB_SETITEMDATA, static_cast<WPARAM>(at), choice.index);
  }
  fill(dialog, IDC_DATA_BITS, data_bits_choices());
  fill(dialog, IDC_PARITY, parity_choices());
  fill(dialog, IDC_STOP_BITS, stop_bits_choices());
  select(dialog, IDC_BAUD, form.baud);
  select(dialog, IDC_DATA_BITS, form.data_bits);
  select(dialog, IDC_PARITY, form.parity);
  select(dialog, IDC_STOP_BITS, form.stop_bits);
  const BOOL format_enabled = format_lists_enabled(form) ? TRUE : FALSE;
  for (int id : {IDC_DATA_BITS, IDC_PARITY, IDC_STOP_BITS}) {
    EnableWindow(GetDlgItem(dialog, id), format_enabled);
  }
}

serial_form form_of(HWND dialog, const serial_box_state& state) {
  serial_form form;
  form.marker = state.marker;
  form.baud = selected(dialog, IDC_BAUD);
  form.data_bits = selected(dialog, IDC_DATA_BITS);
  form.parity = selected(dialog, IDC_PARITY);
  form.stop_bits = selected(dialog, IDC_STOP_BITS);
  return form;
}

void confirm(HWND dialog, serial_box_state& state) {
  const serial_check check = confirm_serial(form_of(dialog, state), &state.record);
  if (check == serial_check::ok) {
    end_dialog(dialog, 1);
    return;
  }
  // A failed check that has no message leaves the dialog open without a word.
  if (std::optional<shell_message> message = serial_check_message(check)) {
    dialog_message(dialog, *message);
  }
}

}  // namespace

INT_PTR CALLBACK serial_box_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    start_dialog(dialog, lparam);
    if (auto* state = state_of<serial_box_state>(dialog)) load(dialog, *state);
    return TRUE;
  }
  auto* state = state_of<serial_box_state>(dialog);
  // Before WM_INITDIALOG has stored the state, and for any message other than WM_COMMAND, the
  // default dialog handling applies.
  if (!state || message != WM_COMMAND) return FALSE;
  switch (LOWORD(wparam)) {
    case IDOK:
      confirm(dialog, *state);
      return TRUE;
    case IDCANCEL:
      end_dialog(dialog, 0);
      return TRUE;
    default:
      return FALSE;
  }
}

int run_serial_box(HWND parent, serial_settings& record, const std::u16string& title) {
  serial_box_state state(record);
  state.title = title;
  // Any result other than 1 is reported as 0, the same as Cancel.
  return run_dialog_template(parent, IDD_SERIAL, serial_box_proc, state) == 1 ? 1 : 0;
}

}  // namespace volm
