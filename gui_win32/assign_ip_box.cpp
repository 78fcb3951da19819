/*
 * Win32 dialog procedure binding the IDD_ASSIGN_IP template to assign_ip_form. form_of rebuilds a
 * form from the controls whenever one is needed, taking by_mac from the state because no control
 * holds it; load fills the controls once at WM_INITDIALOG. Radio clicks rerun the enabling,
 * leaving the address field fills the class mask, and OK runs confirm_assign_ip, which may ask
 * questions through message boxes. The two exported helpers convert between IP-address controls
 * and dotted text.
 */
#include "gui_win32/assign_ip_box.h"

#include <commctrl.h>

#include <cstdio>
#include <initializer_list>

#include "gui_win32/resource_ids.h"
#include "gui_win32/wide_text.h"

namespace volm {
namespace {

assign_ip_form form_of(HWND dialog, const assign_ip_box_state& state) {
  assign_ip_form form;
  // Any state but checked reads as the fixed choice.
  form.automatic = IsDlgButtonChecked(dialog, IDC_AUTOMATIC) == BST_CHECKED;
  form.address = address_control_text(GetDlgItem(dialog, IDC_ADDRESS));
  form.mask = address_control_text(GetDlgItem(dialog, IDC_MASK));
  form.gateway = address_control_text(GetDlgItem(dialog, IDC_GATEWAY));
  form.mac_text = utf8_of(item_text(dialog, IDC_MAC));
  form.by_mac = state.by_mac;
  return form;
}

void apply_enabling(HWND dialog, const assign_ip_box_state& state) {
  // Enabling is judged on a whole form read back from the controls, so the current radio button
  // decides.
  const BOOL enabled = fixed_fields_enabled(form_of(dialog, state)) ? TRUE : FALSE;
  for (int id : {IDC_ADDRESS_LABEL, IDC_ADDRESS, IDC_MASK_LABEL, IDC_MASK, IDC_GATEWAY_LABEL,
                 IDC_GATEWAY}) {
    EnableWindow(GetDlgItem(dialog, id), enabled);
  }
}

void load(HWND dialog, assign_ip_box_state& state) {
  const assign_ip_form form = assign_ip_form_load(state.request);
  state.by_mac = form.by_mac;
  // Checks one button and clears the rest in the IDC_AUTOMATIC..IDC_FIXED id range.
  CheckRadioButton(dialog, IDC_AUTOMATIC, IDC_FIXED, form.automatic ? IDC_AUTOMATIC : IDC_FIXED);
  set_address_control_text(GetDlgItem(dialog, IDC_ADDRESS), form.address);
  set_address_control_text(GetDlgItem(dialog, IDC_MASK), form.mask);
  set_address_control_text(GetDlgItem(dialog, IDC_GATEWAY), form.gateway);
  SendDlgItemMessageW(dialog, IDC_MAC, EM_LIMITTEXT, MAC_EDIT_LIMIT, 0);
  set_item_text(dialog, IDC_MAC, utf16_of(form.mac_text));
  EnableWindow(GetDlgItem(dialog, IDC_MAC), mac_field_enabled(form) ? TRUE : FALSE);
  // Comes last because it reads back the radio state set above.
  apply_enabling(dialog, state);
}

void address_left(HWND dialog, const assign_ip_box_state& state) {
  assign_ip_form form = form_of(dialog, state);
  const std::string before = form.mask;
  fill_mask_by_class(form);
  // The mask control is written only when fill_mask_by_class changed the text, so a mask the user
  // typed stays in place when nothing is to be filled.
  if (form.mask != before) set_address_control_text(GetDlgItem(dialog, IDC_MASK), form.mask);
}

void confirm(HWND dialog, assign_ip_box_state& state) {
  auto ask = [dialog](const shell_message& question) {
    // Any answer but ok counts as declining the question.
    return dialog_message(dialog, question) == box_answer::ok;
  };
  const assign_ip_check check =
      confirm_assign_ip(form_of(dialog, state), &state.request, ask, state.on_subnet);
  if (check == assign_ip_check::ok) {
    // Result 1 makes run_assign_ip_box return 1.
    end_dialog(dialog, 1);
    return;
  }
  // A broken rule says which; a declined question returns quietly.
  if (std::optional<shell_message> message = assign_ip_check_message(check)) {
    dialog_message(dialog, *message);
  }
}

}  // namespace

std::string address_control_text(HWND control) {
  if (SendMessageW(control, IPM_ISBLANK, 0, 0)) return {};
  DWORD address = 0;
  SendMessageW(control, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address));
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", static_cast<unsigned>(FIRST_IPADDRESS(address)),
                static_cast<unsigned>(SECOND_IPADDRESS(address)),
                static_cast<unsigned>(THIRD_IPADDRESS(address)),
                static_cast<unsigned>(FOURTH_IPADDRESS(address)));
  return text;
}

void set_address_control_text(HWND control, const std::string& text) {
  unsigned a = 0, b = 0, c = 0, d = 0;
  char rest = 0;
  const bool dotted = std::sscanf(text.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &rest) == 4 &&
                      a <= 255 && b <= 255 && c <= 255 && d <= 255;
  if (!dotted) {
    SendMessageW(control, IPM_CLEARADDRESS, 0, 0);
    return;
  }
  SendMessageW(control, IPM_SETADDRESS, 0,
               static_cast<LPARAM>(MAKEIPADDRESS(a, b, c, d)));
}

INT_PTR CALLBACK assign_ip_box_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    start_dialog(dialog, lparam);
    // Without a state the controls keep what the template gave them.
    if (auto* state = state_of<assign_ip_box_state>(dialog)) load(dialog, *state);
    return TRUE;
  }
  auto* state = state_of<assign_ip_box_state>(dialog);
  // FALSE hands every other message to the default dialog handling.
  if (!state || message != WM_COMMAND) return FALSE;
  const int id = LOWORD(wparam);
  const int code = HIWORD(wparam);
  if ((id == IDC_AUTOMATIC || id == IDC_FIXED) && code == BN_CLICKED) {
    apply_enabling(dialog, *state);
  } else if (id == IDC_ADDRESS && code == EN_KILLFOCUS) {
    address_left(dialog, *state);
  } else if (id == IDOK) {
    confirm(dialog, *state);
  } else if (id == IDCANCEL) {
    end_dialog(dialog, 0);
  } else {
    return FALSE;
  }
  return TRUE;
}

int run_assign_ip_box(HWND parent, assign_ip_request& request, const std::u16string& title,
                      const subnet_test& on_subnet) {
  assign_ip_box_state state(request, on_subnet);
  state.title = title;
  // Any result other than 1 becomes 0.
  return run_dialog_template(parent, IDD_ASSIGN_IP, assign_ip_box_proc, state) == 1 ? 1 : 0;
}

}  // namespace volm
