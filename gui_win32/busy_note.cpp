/*
 * Shows a small captioned popup with one text while work runs. The window class is registered on
 * first use, and the text is a static child drawn in the system message font. On creation and on
 * each set_text, fit measures the text, sizes the note through busy_note_layout and centres it.
 * The destructor destroys the window and the font.
 */
#include "gui_win32/busy_note.h"

#include "app/busy_note_layout.h"
#include "gui_win32/wide_text.h"

namespace volm {
namespace {

constexpr wchar_t note_class[] = L"VolmBusyNote";

void register_class() {
  // The flag is set only on success, so a failed registration is tried again by the next note.
  static bool registered = false;
  if (registered) return;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  // The default procedure handles every message; the note has no handler of its own.
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_WAIT);
  // A system colour index plus one is the Win32 form for a class background brush.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = note_class;
  registered = RegisterClassExW(&wc) != 0;
}

HFONT message_font() {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  return CreateFontIndirectW(&metrics.lfMessageFont);
}

}  // namespace

busy_note::busy_note(HWND owner, const std::u16string& text, const std::u16string& caption)
    : owner_(owner), font_(message_font()) {
  register_class();
  // fit sets the real size and position of both windows before the note is shown.
  window_ = CreateWindowExW(WS_EX_DLGMODALFRAME | WS_EX_TOOLWINDOW, note_class, wide(caption),
                            WS_POPUP | WS_CAPTION, 0, 0, 100, 60, owner, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
  text_ = CreateWindowExW(0, L"STATIC", wide(text), WS_CHILD | WS_VISIBLE | SS_LEFT, 20, 20, 10,
                          10, window_, nullptr, GetModuleHandleW(nullptr), nullptr);
  SendMessageW(text_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
  fit();
  // The note is shown without taking focus from its owner.
  ShowWindow(window_, SW_SHOWNOACTIVATE);
  UpdateWindow(window_);
}

busy_note::~busy_note() {
  if (window_) DestroyWindow(window_);
  if (font_) DeleteObject(font_);
}

void busy_note::set_text(const std::u16string& text) {
  SetWindowTextW(text_, wide(text));
  fit();
  // Paints the new text now rather than waiting for a later pass of the message loop.
  UpdateWindow(window_);
}

// The note takes its text's size plus the margins, and sits in the middle
// of the main window (of the screen without one).
void busy_note::fit() {
  const std::u16string text = window_text(text_);
  HDC dc = GetDC(text_);
  HGDIOBJ old = SelectObject(dc, font_);
  RECT measured{0, 0, 0, 0};
  // DT_CALCRECT only measures: from a zero rectangle it grows to the text's width and line height.
  // DT_NOPREFIX keeps "&" literal.
  DrawTextW(dc, wide(text), -1, &measured, DT_CALCRECT | DT_LEFT | DT_NOPREFIX);
  SelectObject(dc, old);
  ReleaseDC(text_, dc);
  const busy_note_geometry g = busy_note_layout({measured.right, measured.bottom});
  MoveWindow(text_, g.text_x, g.text_y, g.text.width, g.text.height, TRUE);
  RECT frame{0, 0, g.client.width, g.client.height};
  // Turns the client size into the outer size for the note's own styles.
  AdjustWindowRectEx(&frame, WS_POPUP | WS_CAPTION, FALSE, WS_EX_DLGMODALFRAME | WS_EX_TOOLWINDOW);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  RECT around{};
  if (!owner_ || !GetWindowRect(owner_, &around)) {
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &around, 0);
  }
  // Example: an owner spanning 100..900 and a note 300 wide give x = 100 + (800 - 300) / 2 = 350.
  const int x = around.left + (around.right - around.left - width) / 2;
  const int y = around.top + (around.bottom - around.top - height) / 2;
  SetWindowPos(window_, HWND_TOP, x, y, width, height, SWP_NOACTIVATE);
}

}  // namespace volm
