// The device info dialog (template IDD_INFO) on the toolkit-free info_form:
// seven edits with their limits, the firmware as a hexadecimal number
// field, OK through info_form_store.
#pragma once

#include <windows.h>

#include <string>

#include "app/info_dialog.h"
#include "gui_win32/dialog_box.h"

namespace volm {

struct info_box_state final : dialog_state {
  explicit info_box_state(dev_info& b) : block(b) {}
  dev_info& block;
  info_form loaded;  // the texts as loaded, to keep bytes no edit can show
};

INT_PTR CALLBACK info_box_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

int run_info_box(HWND parent, dev_info& block, const std::u16string& title);

}  // namespace volm
