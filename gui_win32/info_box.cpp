#include "gui_win32/info_box.h"

#include "gui_win32/number_edit.h"
#include "gui_win32/resource_ids.h"
#include "gui_win32/wide_text.h"

namespace volm {
namespace {

// The firmware field: hexadecimal, 0 to FIRMWARE_MAX, no leading zeros.
constexpr std::uint32_t firmware_flags =
    (std::uint32_t{NUMEDIT_HEX} << NUMEDIT_TYPE_SHIFT) | NUMEDIT_HAS_MIN | NUMEDIT_HAS_MAX;

struct text_field {
  int id;
  std::string info_form::*text;
  unsigned limit;  // characters the edit takes
};
constexpr text_field text_fields[] = {
    {IDC_OEM_NAME, &info_form::oem_name, 16},
    {IDC_DEVICE_NAME, &info_form::device_name, 16},
    {IDC_MODEL, &info_form::model, 4},
    {IDC_SERIAL_NUMBER, &info_form::serial_number, 8},
    {IDC_SDATA, &info_form::sdata, 12},
};

// The field's bytes: an untouched text keeps the bytes it was loaded from,
// even when they are no valid UTF-8 and could not be shown exactly.
std::string bytes_of(HWND dialog, int id, const std::string& loaded) {
  const std::u16string text = item_text(dialog, id);
  if (text == utf16_of(loaded)) return loaded;
  return utf8_of(text);
}

void load(HWND dialog, info_box_state& state) {
  state.loaded = info_form_load(state.block);
  for (const text_field& field : text_fields) {
    SendDlgItemMessageW(dialog, field.id, EM_LIMITTEXT, field.limit, 0);
    set_item_text(dialog, field.id, utf16_of(state.loaded.*field.text));
  }
  SendDlgItemMessageW(dialog, IDC_FIRMWARE_DATE, EM_LIMITTEXT, FIRMWARE_DATE_LIMIT, 0);
  set_item_text(dialog, IDC_FIRMWARE_DATE, utf16_of(state.loaded.firmware_date));
  const HWND firmware = GetDlgItem(dialog, IDC_FIRMWARE);
  number_edit_attach(firmware, numedit_setup(firmware_flags, 0.0, double{FIRMWARE_MAX}));
  numedit_value value{};
  value.u = firmware_from_text(state.loaded.firmware);
  number_edit_set(firmware, value);
}

info_form form_of(HWND dialog, const info_box_state& state) {
  info_form form;
  for (const text_field& field : text_fields) {
    form.*field.text = bytes_of(dialog, field.id, state.loaded.*field.text);
  }
  // A value above the maximum reads as the maximum, as the field itself
  // clamps it when it is left.
  form.firmware = firmware_text(number_edit_get(GetDlgItem(dialog, IDC_FIRMWARE)).u);
  form.firmware_date = utf8_of(item_text(dialog, IDC_FIRMWARE_DATE));
  return form;
}

}  // namespace

INT_PTR CALLBACK info_box_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    start_dialog(dialog, lparam);
    if (auto* state = state_of<info_box_state>(dialog)) load(dialog, *state);
    return TRUE;
  }
  auto* state = state_of<info_box_state>(dialog);
  if (!state || message != WM_COMMAND) return FALSE;
  switch (LOWORD(wparam)) {
    case IDOK:
      state->block = info_form_store(form_of(dialog, *state));
      end_dialog(dialog, 1);
      return TRUE;
    case IDCANCEL:
      end_dialog(dialog, 0);
      return TRUE;
    default:
      return FALSE;
  }
}

int run_info_box(HWND parent, dev_info& block, const std::u16string& title) {
  info_box_state state(block);
  state.title = title;
  return run_dialog_template(parent, IDD_INFO, info_box_proc, state) == 1 ? 1 : 0;
}

}  // namespace volm
