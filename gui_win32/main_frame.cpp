/*
 * Runs the program's main window from template IDD_MAIN, with the main_frame pointer kept in
 * DWLP_USER so the static procedure can forward every later message to handle. The constructor
 * wires the frame to a win32_ui_port and a main_shell. Menu, toolbar, accelerator and list actions
 * go to the shell through port_->run_command or run_in_shell. The shell answers by calling
 * show_rows, select_row, show_state and show_progress. Bursts of list selection changes are
 * reduced to one posted WM_APP_DRAIN + 1 message. Control positions are computed from dialog units
 * on every WM_SIZE.
 */
#include "gui_win32/main_frame.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <utility>

#include "app/device_rows.h"
#include "app/list_texts.h"
#include "app/shell_commands.h"
#include "app/ui_texts.h"
#include "gui_win32/resource_ids.h"
#include "gui_win32/wide_text.h"
#include "support/translate.h"

namespace volm {
namespace {

constexpr int COLUMN_COUNT = static_cast<int>(std::size(DEVICE_LIST_COLUMNS));
// The status bar part that shows a running search's progress.
constexpr int PROGRESS_PART = 2;

// Any command without its own icon, including any new one, gets the open-web icon.
int toolbar_icon(int command_id) {
  switch (command_id) {
    case CMD_SEARCH:
      return IDI_SEARCH;
    case CMD_ASSIGN_IP:
      return IDI_ASSIGN_IP;
    case CMD_CONFIGURE_SERIAL:
      return IDI_BAUDRATE;
    default:
      return IDI_OPEN_WEB;
  }
}

// The keys a menu item shows beside its text.
std::u16string with_key(int command_id, std::u16string text) {
  // These match the F5 and Ctrl+C entries of the accelerator table built in init. Text after a tab
  // is drawn right-aligned in a Win32 menu item.
  if (command_id == CMD_SEARCH) text += u"\tF5";
  if (command_id == CMD_COPY_IP) text += u"\tCtrl+C";
  return text;
}

// Recursive. A non-separator entry with id 0 becomes a submenu built from its items. When ids is
// given, every command id at any depth is appended to it so show_state can enable it later; the
// context menu passes null.
HMENU make_popup(const std::vector<menu_entry>& items, std::vector<int>* ids) {
  HMENU popup = CreatePopupMenu();
  for (const menu_entry& entry : items) {
    if (entry.is_separator()) {
      AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
    } else if (entry.id == 0) {
      HMENU sub = make_popup(entry.items, ids);
      AppendMenuW(popup, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), wide(entry.text));
    } else {
      // The starting state comes from the entry; show_state later updates items whose ids were
      // collected.
      const UINT state = entry.enabled ? MF_ENABLED : MF_GRAYED;
      AppendMenuW(popup, MF_STRING | state, static_cast<UINT_PTR>(entry.id),
                  wide(with_key(entry.id, entry.text)));
      if (ids) ids->push_back(entry.id);
    }
  }
  return popup;
}

// Multi-line edits break lines at "\r\n" only.
std::u16string edit_lines(const std::u16string& text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Adds a carriage return only before a bare line feed. For example, "a\nb" becomes "a\r\nb",
    // while "a\r\nb" is copied unchanged.
    if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r')) out += u'\r';
    out += text[i];
  }
  return out;
}

// Ctrl+C in a text field (the message pane) copies the field's text, not
// the unit's address.
bool text_field_key(const MSG& msg) {
  // Ctrl is not checked here. A plain C only matters when the Ctrl+C accelerator would fire, and
  // returning true keeps that accelerator from taking the key from the edit.
  if (msg.message != WM_KEYDOWN || msg.wParam != 'C') return false;
  wchar_t name[16] = {};
  // A class name longer than the buffer is cut short and never compares equal to "Edit".
  GetClassNameW(msg.hwnd, name, static_cast<int>(std::size(name)));
  return lstrcmpiW(name, L"Edit") == 0;
}

}  // namespace

// Order matters: the port needs the frame, the shell needs the port, and only then can the port be
// bound to the shell. The idle hook lets a finished search trigger the dump.
main_frame::main_frame(shell_ops ops) {
  port_ = std::make_unique<win32_ui_port>(*this);
  shell_ = std::make_unique<main_shell>(*port_, std::move(ops));
  port_->bind(shell_.get());
  port_->on_idle = [this](int command_id) { idle(command_id); };
}

// The shell goes before the port it talks to, the port (and its busy note)
// before the window.
main_frame::~main_frame() {
  shell_.reset();
  port_.reset();
  if (window_) DestroyWindow(window_);
  if (menu_ && !window_) DestroyMenu(menu_);
  if (images_) ImageList_Destroy(images_);
  if (keys_) DestroyAcceleratorTable(keys_);
}

// CreateDialogParamW sends WM_INITDIALOG before it returns, so procedure sets window_ and runs
// init inside this call.
bool main_frame::create() {
  window_ = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_MAIN), nullptr,
                               procedure, reinterpret_cast<LPARAM>(this));
  return window_ != nullptr;
}

int main_frame::run() {
  // The saved placement is applied before the first show, so the window appears at its saved
  // place.
  load_layout();
  ShowWindow(window_, SW_SHOW);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    // Accelerators come first, except Ctrl+C aimed at an edit. IsDialogMessageW then gives Tab
    // navigation between the controls.
    if (keys_ && !text_field_key(msg) && TranslateAcceleratorW(window_, keys_, &msg)) continue;
    if (IsDialogMessageW(window_, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  // This is the code passed to PostQuitMessage in WM_DESTROY.
  return static_cast<int>(msg.wParam);
}

INT_PTR CALLBACK main_frame::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    auto* frame = reinterpret_cast<main_frame*>(lparam);
    // Stored before init so messages sent during init, such as the WM_SIZE at its end, already
    // reach handle.
    SetWindowLongPtrW(window, DWLP_USER, lparam);
    frame->window_ = window;
    frame->init();
    // The list has the focus first; the filter is a Tab or Ctrl+F away.
    SetFocus(GetDlgItem(window, IDC_DEVICE_LIST));
    // FALSE because the focus was set by hand; TRUE would let the dialog manager move it to its
    // default control.
    return FALSE;
  }
  auto* frame = reinterpret_cast<main_frame*>(GetWindowLongPtrW(window, DWLP_USER));
  // Messages that come before WM_INITDIALOG find no frame and get default handling.
  return frame ? frame->handle(message, wparam, lparam) : FALSE;
}

INT_PTR main_frame::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_SHOWWINDOW:
      // Only showing counts; hiding, for example in load_layout, does not call on_show.
      if (wparam) port_->run_in_shell([this] { shell_->on_show(); });
      return FALSE;
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
      // Sets the smallest size the user can drag the window to.
      info->ptMinTrackSize = {MAIN_WINDOW_MIN_WIDTH, MAIN_WINDOW_MIN_HEIGHT};
      return TRUE;
    }
    case WM_SIZE:
      lay_out();
      return TRUE;
    case WM_DPICHANGED: {
      // Moved to a screen of another scale: the size Windows suggests.
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      // Applies the rectangle Windows passes for the new scale; the WM_SIZE that follows lays the
      // controls out again.
      SetWindowPos(window_, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return TRUE;
    }
    case WM_NOTIFY:
      // For custom draw, the notification's answer is placed in DWLP_MSGRESULT; this return value
      // only says the message was handled.
      return notify(*reinterpret_cast<const NMHDR*>(lparam));
    case WM_CONTEXTMENU:
      // A context menu opened from the keyboard arrives as (-1, -1), which context_menu handles.
      context_menu({GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
      return TRUE;
    case WM_COMMAND:
      command(wparam, lparam);
      return TRUE;
    case WM_CTLCOLORSTATIC:
      // The pane is red only while pane_red_ is set. The returned system brush paints its
      // background and is owned by the system.
      if (reinterpret_cast<HWND>(lparam) == item(IDC_PANE) && pane_red_) {
        HDC dc = reinterpret_cast<HDC>(wparam);
        SetTextColor(dc, RGB(UNREACHABLE_RED[0], UNREACHABLE_RED[1], UNREACHABLE_RED[2]));
        SetBkColor(dc, GetSysColor(COLOR_3DFACE));
        return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_3DFACE));
      }
      return FALSE;
    case WM_APP_DRAIN:
      // Each posted WM_APP_DRAIN runs one queued item of the port.
      port_->drain_one();
      return TRUE;
    case WM_APP_DRAIN + 1:
      // Cleared first, so a new selection change made from here on posts another message.
      selection_pending_ = false;
      // A change that arrives while the list is being refilled is dropped; show_rows and
      // select_row come from the shell, which already knows the row.
      if (!changing_list_) {
        const long row = selected_row();
        port_->run_in_shell([this, row] { shell_->selection_changed(row); });
      }
      return TRUE;
    case WM_CLOSE:
      // A refused close leaves the window open. DestroyWindow leads to WM_DESTROY and the end of
      // the message loop.
      if (close_requested()) DestroyWindow(window_);
      return TRUE;
    case WM_DESTROY:
      PostQuitMessage(0);
      return FALSE;
    case WM_NCDESTROY:
      // Cleared so lay_out and the destructor do not use a destroyed window.
      window_ = nullptr;
      return FALSE;
    default:
      return FALSE;
  }
}

// Only the filter changes; sort and other options are copied from the shell's current view.
void main_frame::filter_changed() {
  list_view_options options = shell_->view();
  options.filter = window_text(item(IDC_FILTER));
  // Text that matches the current filter, for example when it is set back to the same value, sends
  // nothing to the shell.
  if (options.filter == shell_->view().filter) return;
  port_->run_in_shell([this, options] { shell_->set_view(options); });
}

void main_frame::init() {
  filter_hint_ = filter_hint_text();
  SetWindowTextW(window_, wide(main_window_title()));
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  // Both icons are loaded at the sizes the system asks for its big and small icons.
  auto* big = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_PROGRAM), IMAGE_ICON,
                                            GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
  auto* small = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_PROGRAM), IMAGE_ICON,
                                              GetSystemMetrics(SM_CXSMICON),
                                              GetSystemMetrics(SM_CYSMICON), 0));
  SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
  SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
  set_item_text(window_, IDC_OVERVIEW, ui_text("Device overview"));
  build_menu();
  build_toolbar();
  build_list();
  // The filter's hint, shown while it is empty (also with the focus).
  SendMessageW(item(IDC_FILTER), EM_SETCUEBANNER, TRUE,
               reinterpret_cast<LPARAM>(wide(filter_hint_)));
  // Copied into an int array because SB_SETPARTS takes the right edge of each of the three parts.
  const int edges[] = {STATUS_BAR_EDGES[0], STATUS_BAR_EDGES[1], STATUS_BAR_EDGES[2]};
  SendMessageW(item(IDC_STATUS), SB_SETPARTS, std::size(edges), reinterpret_cast<LPARAM>(edges));
  // Ctrl+F maps to IDA_FIND_FILTER, which command handles itself; the other two keys go to the
  // shell as commands.
  ACCEL keys[] = {{FVIRTKEY, VK_F5, CMD_SEARCH},
                  {FVIRTKEY | FCONTROL, 'C', CMD_COPY_IP},
                  {FVIRTKEY | FCONTROL, 'F', IDA_FIND_FILTER}};
  keys_ = CreateAcceleratorTableW(keys, static_cast<int>(std::size(keys)));
  // Sets the enabled states and the texts from the shell's state before the window is first shown.
  show_state(shell_->state());
  RECT client{};
  GetClientRect(window_, &client);
  // A synthetic WM_SIZE runs lay_out at the current client size, so the controls are placed before
  // the first show.
  SendMessageW(window_, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
}

void main_frame::build_menu() {
  // make_popup fills menu_ids_ with every command id in the bar's popups, which show_state later
  // walks.
  menu_ = CreateMenu();
  for (const menu_entry& popup : main_menu()) {
    HMENU sub = make_popup(popup.items, &menu_ids_);
    AppendMenuW(menu_, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), wide(popup.text));
  }
  SetMenu(window_, menu_);
}

void main_frame::build_toolbar() {
  HWND bar = item(IDC_TOOLBAR);
  SendMessageW(bar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  // With mixed buttons, only buttons styled BTNS_SHOWTEXT show their text.
  SendMessageW(bar, TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_MIXEDBUTTONS);
  const int size = GetSystemMetrics(SM_CXSMICON);
  // Starts with room for four icons and grows by one when needed.
  images_ = ImageList_Create(size, size, ILC_COLOR32 | ILC_MASK, 4, 1);
  const std::vector<toolbar_button> buttons = toolbar_buttons();
  std::vector<TBBUTTON> tb;
  std::vector<std::u16string> texts;
  // Reserving keeps the strings from moving as texts grows, so the pointers stored in iString stay
  // valid until TB_ADDBUTTONSW.
  texts.reserve(buttons.size());
  for (const toolbar_button& b : buttons) {
    auto* icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr),
                                               MAKEINTRESOURCEW(toolbar_icon(b.id)), IMAGE_ICON,
                                               size, size, 0));
    // Index -1 appends. The image list keeps its own copy of the icon, so the loaded one can be
    // destroyed right away.
    const int image = ImageList_ReplaceIcon(images_, -1, icon);
    DestroyIcon(icon);
    texts.push_back(b.text);
    TBBUTTON button{};
    button.iBitmap = image;
    button.idCommand = b.id;
    button.fsState = static_cast<BYTE>(b.enabled ? TBSTATE_ENABLED : 0);
    button.fsStyle = BTNS_BUTTON | BTNS_AUTOSIZE | BTNS_SHOWTEXT;
    button.iString = reinterpret_cast<INT_PTR>(wide(texts.back()));
    tb.push_back(button);
  }
  SendMessageW(bar, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images_));
  SendMessageW(bar, TB_ADDBUTTONSW, tb.size(), reinterpret_cast<LPARAM>(tb.data()));
  SendMessageW(bar, TB_AUTOSIZE, 0, 0);
}

// The toolbar on top, the status bar at the bottom, the frame between them;
// the list takes the growth, the pane keeps its height.
void main_frame::lay_out() {
  if (!window_) return;
  HWND bar = item(IDC_TOOLBAR);
  HWND status = item(IDC_STATUS);
  // The bars are told to size themselves first, and only then are their heights measured.
  SendMessageW(bar, TB_AUTOSIZE, 0, 0);
  SendMessageW(status, WM_SIZE, 0, 0);
  RECT client{}, bar_rect{}, status_rect{};
  GetClientRect(window_, &client);
  GetWindowRect(bar, &bar_rect);
  GetWindowRect(status, &status_rect);
  // top is the toolbar's height; bottom is the client height less the status bar's height.
  const int top = static_cast<int>(bar_rect.bottom - bar_rect.top);
  const int bottom = static_cast<int>(client.bottom - (status_rect.bottom - status_rect.top));
  // The template's spacing in pixels: margin 4, frame caption 12, inner
  // margin 6, pane 38 high with a gap of 4.
  RECT units{4, 12, 6, 38};
  // MapDialogRect turns the dialog units into pixels for the dialog's font and scale.
  MapDialogRect(window_, &units);
  RECT gap{0, 4, 0, 4};
  MapDialogRect(window_, &gap);
  const int margin = static_cast<int>(units.left);
  const int inner = static_cast<int>(units.right);
  const int frame_x = margin, frame_y = top + margin;
  // Clamped at 0 so a very small window gives empty sizes rather than negative ones.
  const int frame_w = std::max(0, static_cast<int>(client.right) - 2 * margin);
  const int frame_h = std::max(0, static_cast<int>(bottom - frame_y - margin));
  MoveWindow(item(IDC_OVERVIEW), frame_x, frame_y, frame_w, frame_h, TRUE);
  const int inside_x = frame_x + inner;
  const int inside_w = std::max(0, frame_w - 2 * inner);
  RECT filter_units{0, 0, 0, 12};
  MapDialogRect(window_, &filter_units);
  const int filter_h = static_cast<int>(filter_units.bottom);
  MoveWindow(item(IDC_FILTER), inside_x, frame_y + static_cast<int>(units.top), inside_w, filter_h,
             TRUE);
  // Example in pixels: with margin 6, caption 18, inner 9, pane 57, gap 6, filter 18, a
  // 400-pixel-high client, a 30-pixel toolbar and a 20-pixel status bar give frame_y 36, bottom
  // 380, frame_h 338 and list_y 78.
  const int list_y = frame_y + static_cast<int>(units.top) + filter_h + static_cast<int>(gap.top);
  const int pane_h = static_cast<int>(units.bottom);
  // Continuing the example: pane_y = 36 + 338 - 9 - 57 = 308, so the list is 308 - 6 - 78 = 224
  // pixels high. Only the list height grows when the window does.
  const int pane_y = frame_y + frame_h - inner - pane_h;
  MoveWindow(item(IDC_DEVICE_LIST), inside_x, list_y, inside_w,
             std::max(0, pane_y - static_cast<int>(gap.top) - list_y), TRUE);
  MoveWindow(item(IDC_PANE), inside_x, pane_y, inside_w, pane_h, TRUE);
}

INT_PTR main_frame::notify(const NMHDR& header) {
  // Notifications from controls other than the list are left to default handling.
  if (header.idFrom != IDC_DEVICE_LIST) return FALSE;
  switch (header.code) {
    case NM_DBLCLK:
      // Runs only when a row is selected.
      if (selected_row() >= 0) port_->run_command(CMD_ASSIGN_IP);
      return TRUE;
    case NM_CUSTOMDRAW: {
      auto& draw = *reinterpret_cast<NMLVCUSTOMDRAW*>(const_cast<NMHDR*>(&header));
      SetWindowLongPtrW(window_, DWLP_MSGRESULT, custom_draw(draw));
      return TRUE;
    }
    case LVN_ITEMCHANGED: {
      const auto& change = reinterpret_cast<const NMLISTVIEW&>(header);
      // XOR keeps the state bits that changed; only a change of the selected bit counts.
      const bool selection = ((change.uNewState ^ change.uOldState) & LVIS_SELECTED) != 0;
      // One refresh for the pair of changes a click makes.
      if (selection && !changing_list_ && !selection_pending_) {
        selection_pending_ = true;
        PostMessageW(window_, WM_APP_DRAIN + 1, 0, 0);
      }
      return TRUE;
    }
    case LVN_COLUMNCLICK:
      // iSubItem holds the clicked column's index.
      column_clicked(reinterpret_cast<const NMLISTVIEW&>(header).iSubItem);
      return TRUE;
    default:
      return FALSE;
  }
}

void main_frame::context_menu(POINT at) {
  // No menu while the shell runs a command or when no row is selected.
  if (port_->in_shell() || selected_row() < 0) return;
  if (at.x == -1 && at.y == -1) {
    // From the keyboard: beside the selected row.
    RECT row{};
    // LVM_GETITEMRECT reads which part of the row to measure from the left field.
    row.left = LVIR_BOUNDS;
    HWND list = item(IDC_DEVICE_LIST);
    SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(selected_row()),
                 reinterpret_cast<LPARAM>(&row));
    // Eight pixels in from the row's left edge at its bottom, turned into screen coordinates
    // below.
    at = {row.left + 8, row.bottom};
    ClientToScreen(list, &at);
  }
  HMENU popup = make_popup(context_menu_for(shell_->state()), nullptr);
  // TPM_RETURNCMD returns the chosen id instead of posting WM_COMMAND; 0 means the menu was
  // dismissed.
  const int chosen = static_cast<int>(TrackPopupMenu(
      popup, TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY, at.x, at.y, 0, window_, nullptr));
  DestroyMenu(popup);
  if (chosen != 0) port_->run_command(chosen);
}

void main_frame::command(WPARAM wparam, LPARAM lparam) {
  const int id = LOWORD(wparam);
  // Each edit of the filter text is passed on at once.
  if (id == IDC_FILTER && HIWORD(wparam) == EN_CHANGE) {
    filter_changed();
    return;
  }
  if (id == IDA_FIND_FILTER) {
    SetFocus(item(IDC_FILTER));
    // Selecting the whole text lets typing replace the filter.
    SendMessageW(item(IDC_FILTER), EM_SETSEL, 0, -1);
    return;
  }
  // The toolbar's buttons come as notifications of the toolbar; other
  // controls' notifications are theirs.
  if (lparam != 0 && reinterpret_cast<HWND>(lparam) != item(IDC_TOOLBAR)) return;
  // Escape in the window is no command.
  if (id == IDCANCEL || id == IDOK) return;
  // Exit goes through WM_CLOSE, so close_requested can still refuse it.
  if (id == CMD_EXIT) {
    PostMessageW(window_, WM_CLOSE, 0, 0);
    return;
  }
  // What gets here is a menu item or an accelerator (lparam 0), or a toolbar button.
  port_->run_command(id);
}

// The window closes only between commands.
bool main_frame::close_requested() {
  // The layout is saved only when the close goes ahead.
  if (port_->in_shell() || port_->holding_input()) return false;
  save_layout();
  return true;
}

void main_frame::show_state(const ui_state& state) {
  // Each collected menu id is grayed or enabled from the state.
  for (int id : menu_ids_) {
    EnableMenuItem(menu_, static_cast<UINT>(id),
                   static_cast<UINT>(MF_BYCOMMAND | (main_menu_enabled(state, id) ? MF_ENABLED : MF_GRAYED)));
  }
  DrawMenuBar(window_);
  HWND bar = item(IDC_TOOLBAR);
  for (const toolbar_button& b : toolbar_buttons()) {
    SendMessageW(bar, TB_ENABLEBUTTON, static_cast<WPARAM>(b.id),
                 MAKELPARAM(toolbar_enabled(state, b.id) ? TRUE : FALSE, 0));
  }
  // WM_CTLCOLORSTATIC reads this flag. Invalidating the pane repaints its colour even when the
  // text has not changed.
  pane_red_ = state.pane_in_red;
  set_item_text(window_, IDC_PANE, edit_lines(state.pane));
  InvalidateRect(item(IDC_PANE), nullptr, TRUE);
  HWND status = item(IDC_STATUS);
  // Parts 0 and 1 show the state; part 2 is left to show_progress.
  SendMessageW(status, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(wide(state.status_bar)));
  SendMessageW(status, SB_SETTEXTW, 1, reinterpret_cast<LPARAM>(wide(state.status_detail)));
}

void main_frame::show_progress(const std::u16string& text) {
  SendMessageW(item(IDC_STATUS), SB_SETTEXTW, PROGRESS_PART, reinterpret_cast<LPARAM>(wide(text)));
}

void main_frame::idle(int command_id) {
  // Only the end of a search acts, and only when a dump file was requested.
  if (command_id != CMD_SEARCH || dump_file_.empty()) return;
  write_dump();
  // Cleared before the close is posted, so later idle calls write nothing more.
  dump_file_.clear();
  PostMessageW(window_, WM_CLOSE, 0, 0);
}

}  // namespace volm
