// The main window's device list: columns, rows, the red Note cell, the
// selection, sorting by a header click, and the dump for the lab tests.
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
// Index of the note cell: row.note is the fourth of the cells after the number column in
// show_rows.
constexpr int NOTE_COLUMN = 4;

std::u16string list_text(HWND list, int row, int column) {
  // Text longer than 511 characters is cut short.
  wchar_t buffer[512] = {};
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = buffer;
  item.cchTextMax = static_cast<int>(std::size(buffer));
  SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  return from_wide(buffer);
}

}  // namespace

void main_frame::build_list() {
  HWND list = item(IDC_DEVICE_LIST);
  ListView_SetExtendedListViewStyle(list, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT |
                                              LVS_EX_DOUBLEBUFFER | LVS_EX_HEADERDRAGDROP);
  for (int c = 0; c < COLUMN_COUNT; ++c) {
    const list_column& column = DEVICE_LIST_COLUMNS[c];
    // When tr_wide returns null, the untranslated header is used.
    const char16_t* translated = tr_wide(column.header);
    LVCOLUMNW lvc{};
    lvc.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    lvc.fmt = LVCFMT_LEFT;
    lvc.cx = column.width;
    lvc.pszText = const_cast<wchar_t*>(
        reinterpret_cast<const wchar_t*>(translated ? translated : column.header));
    lvc.iSubItem = c;
    SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&lvc));
  }
  fit_columns();
}

// Every column at least as wide as its header and its widest cell (a
// translated header may be longer than the column's starting width); a
// column the user widened keeps its width.
void main_frame::fit_columns() {
  HWND list = item(IDC_DEVICE_LIST);
  for (int c = 0; c < COLUMN_COUNT; ++c) {
    // The width before auto-sizing is kept, so a column the user widened is never narrowed.
    const auto before = static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(c), 0));
    // The last one also takes whatever room the list has left.
    SendMessageW(list, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(c), LVSCW_AUTOSIZE_USEHEADER);
    const auto needed = static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(c), 0));
    // Example: a column 80 wide whose header and cells need 95 ends at 95; one widened to 200
    // stays at 200.
    SendMessageW(list, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(c), std::max(before, needed));
  }
}

// Only the Note cell of an unreachable unit is red.
LRESULT main_frame::custom_draw(NMLVCUSTOMDRAW& draw) const {
  switch (draw.nmcd.dwDrawStage) {
    // The list first asks for item notifications, then for subitem ones, so each cell can get its
    // own colour.
    case CDDS_PREPAINT:
      return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT:
      return CDRF_NOTIFYSUBITEMDRAW;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
      const auto row = static_cast<std::size_t>(draw.nmcd.dwItemSpec);
      // The bounds check covers rows that have no entry in red_rows_.
      const bool red = draw.iSubItem == NOTE_COLUMN && row < red_rows_.size() && red_rows_[row];
      // CLR_DEFAULT resets the colour for the other cells, since they are drawn one after another.
      draw.clrText = red ? RGB(UNREACHABLE_RED[0], UNREACHABLE_RED[1], UNREACHABLE_RED[2])
                         : CLR_DEFAULT;
      return CDRF_NEWFONT;
    }
    default:
      return CDRF_DODEFAULT;
  }
}

long main_frame::selected_row() const {
  // Starting at -1 searches from the first item. The result is -1 when no row is selected.
  return static_cast<long>(
      SendMessageW(item(IDC_DEVICE_LIST), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

// A click on a header sorts by its column; the next click reverses, the
// third returns to the search's order.
void main_frame::column_clicked(int column) {
  list_view_options options = shell_->view();
  // Example: the first click on column 2 sorts it ascending, the second descending, and the third
  // sets SORT_NONE.
  if (options.sort_column != column) {
    options.sort_column = column;
    options.descending = false;
  } else if (!options.descending) {
    options.descending = true;
  } else {
    options.sort_column = SORT_NONE;
    options.descending = false;
  }
  port_->run_in_shell([this, options] { shell_->set_view(options); });
}

void main_frame::show_rows(const std::vector<device_row>& rows) {
  // The previous value is restored at the end, so nested calls keep the flag set until the
  // outermost one returns. Item changes made here post no selection message.
  const bool was_changing = std::exchange(changing_list_, true);
  HWND list = item(IDC_DEVICE_LIST);
  // Drawing stays off while the list is refilled and is turned back on below.
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
  // Reserves room for the rows before they are inserted one by one.
  SendMessageW(list, LVM_SETITEMCOUNT, rows.size(), 0);
  red_rows_.clear();
  int r = 0;
  for (const device_row& row : rows) {
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = r;
    item.pszText = const_cast<wchar_t*>(wide(row.number));
    SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    // cells holds columns 1 to 4 in order, so this loop needs COLUMN_COUNT to be at most 5.
    const std::u16string* cells[] = {&row.ip, &row.mac, &row.id, &row.note};
    for (int c = 1; c < COLUMN_COUNT; ++c) {
      LVITEMW sub{};
      sub.iSubItem = c;
      sub.pszText = const_cast<wchar_t*>(wide(*cells[c - 1]));
      SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(r), reinterpret_cast<LPARAM>(&sub));
    }
    // red_rows_ is indexed like the list rows; custom_draw and write_dump read it.
    red_rows_.push_back(row.note_in_red);
    ++r;
  }
  fit_columns();
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
  changing_list_ = was_changing;
}

void main_frame::select_row(long row) {
  const bool was_changing = std::exchange(changing_list_, true);
  HWND list = item(IDC_DEVICE_LIST);
  LVITEMW none{};
  none.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  // Item -1 applies to every row; with state 0, selection and focus are cleared.
  SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&none));
  const auto count = static_cast<long>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  // A row out of range, such as -1, leaves no row selected.
  if (row >= 0 && row < count) {
    LVITEMW chosen{};
    chosen.state = LVIS_SELECTED | LVIS_FOCUSED;
    chosen.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&chosen));
    SendMessageW(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
  }
  changing_list_ = was_changing;
}

void main_frame::write_dump() const {
  // The dump has one title line, one status line and one "row" line for each list row, each field
  // separated by a tab.
  std::string out = "title\t" + utf8_of(window_text(window_)) + "\n";
  wchar_t status[256] = {};
  // Only part 0 of the status bar is written, read into a 256-character buffer.
  SendMessageW(item(IDC_STATUS), SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(status));
  out += "status\t" + utf8_of(from_wide(status)) + "\n";
  HWND list = item(IDC_DEVICE_LIST);
  const auto count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  for (int r = 0; r < count; ++r) {
    out += "row";
    for (int c = 0; c < COLUMN_COUNT; ++c) out += "\t" + utf8_of(list_text(list, r, c));
    // A red row gets an extra "red" field at its end.
    out += r < static_cast<int>(red_rows_.size()) && red_rows_[static_cast<std::size_t>(r)] ? "\tred\n" : "\n";
  }
  // CREATE_ALWAYS replaces an existing file. When the file cannot be opened, no dump is written.
  HANDLE file = CreateFileW(wide(dump_file_), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, out.data(), static_cast<DWORD>(out.size()), &written, nullptr);
  CloseHandle(file);
}

}  // namespace volm
