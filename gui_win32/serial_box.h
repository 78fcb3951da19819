// The serial configuration dialog (template IDD_SERIAL) on the
// toolkit-free serial_form: four drop-down lists, the format lists enabled
// only for an ordinary unit, OK through confirm_serial.
#pragma once

#include <windows.h>

#include <string>

#include "app/serial_dialog.h"
#include "gui_win32/dialog_box.h"

namespace volm {

struct serial_box_state final : dialog_state {
  explicit serial_box_state(serial_settings& r) : record(r) {}
  serial_settings& record;
  std::uint8_t marker = 0;
};

INT_PTR CALLBACK serial_box_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

int run_serial_box(HWND parent, serial_settings& record, const std::u16string& title);

}  // namespace volm
