// What the main window keeps between runs.
#include "gui_win32/main_frame.h"

#include <commctrl.h>

#include <algorithm>
#include <iterator>
#include <utility>

#include "app/device_rows.h"
#include "app/shell_commands.h"
#include "gui_win32/resource_ids.h"
#include "gui_win32/wide_text.h"
#include "support/translate.h"

namespace volm {
namespace {

constexpr int COLUMN_COUNT = static_cast<int>(std::size(DEVICE_LIST_COLUMNS));

}  // namespace

// The window's place and size, the column widths and the sort, kept per
// user in the registry between runs.
namespace {

// The layout lives in one binary value under this key of the current user.
constexpr wchar_t LAYOUT_KEY[] = L"Software\\VOLM\\VOLM Configuration";

// The whole struct is stored as raw bytes, so any change to its members also changes its size.
// load_layout then rejects the old value.
struct saved_layout {
  WINDOWPLACEMENT placement;
  int widths[COLUMN_COUNT];
  int sort_column;
  int descending;
};

}  // namespace

void main_frame::load_layout() {
  saved_layout saved{};
  DWORD size = sizeof saved;
  // A missing value, a value of another size or a placement of another length leaves the
  // template's default layout.
  if (RegGetValueW(HKEY_CURRENT_USER, LAYOUT_KEY, L"layout", RRF_RT_REG_BINARY, nullptr, &saved,
                   &size) != ERROR_SUCCESS ||
      size != sizeof saved || saved.placement.length != sizeof(WINDOWPLACEMENT)) {
    return;
  }
  // A window left minimised comes back in its normal state.
  saved.placement.showCmd = saved.placement.showCmd == SW_SHOWMAXIMIZED ? SW_SHOWMAXIMIZED
                                                                         : SW_SHOWNORMAL;
  // Flags are cleared so no flag from the stored value is applied.
  saved.placement.flags = 0;
  SetWindowPlacement(window_, &saved.placement);
  // SetWindowPlacement may show the window, so it is hidden again; run shows it afterwards.
  ShowWindow(window_, SW_HIDE);
  for (int c = 0; c < COLUMN_COUNT; ++c) {
    // Widths outside 1 to 3999 are skipped and the column keeps its current width.
    if (saved.widths[c] > 0 && saved.widths[c] < 4000) {
      SendMessageW(item(IDC_DEVICE_LIST), LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(c), saved.widths[c]);
    }
  }
  // Any column index from SORT_NONE to the last column is accepted; the shell applies it through
  // set_view.
  if (saved.sort_column >= SORT_NONE && saved.sort_column < COLUMN_COUNT) {
    list_view_options options = shell_->view();
    options.sort_column = saved.sort_column;
    options.descending = saved.descending != 0;
    port_->run_in_shell([this, options] { shell_->set_view(options); });
  }
}

void main_frame::save_layout() const {
  saved_layout saved{};
  // GetWindowPlacement requires length to be set before the call.
  saved.placement.length = sizeof(WINDOWPLACEMENT);
  if (!GetWindowPlacement(window_, &saved.placement)) return;
  for (int c = 0; c < COLUMN_COUNT; ++c) {
    saved.widths[c] = static_cast<int>(
        SendMessageW(item(IDC_DEVICE_LIST), LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(c), 0));
  }
  saved.sort_column = shell_->view().sort_column;
  saved.descending = shell_->view().descending ? 1 : 0;
  // RegSetKeyValueW creates the key when it does not exist yet.
  RegSetKeyValueW(HKEY_CURRENT_USER, LAYOUT_KEY, L"layout", REG_BINARY, &saved, sizeof saved);
}

}  // namespace volm
