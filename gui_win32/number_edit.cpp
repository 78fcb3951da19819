/*
 * Subclasses an edit control so that typed characters and pastes pass the numedit filter before
 * they land, a value out of bounds gets a red double frame, and Enter or focus loss rewrites the
 * text in normalised form. number_edit_attach copies the record to the heap and passes the pointer
 * both as the subclass data and as a window property, so the public functions can find it from the
 * handle. WM_NCDESTROY removes both and deletes the record. accept sets the record's invalid flag
 * and WM_NCPAINT reads it.
 */
#include "gui_win32/number_edit.h"

#include <commctrl.h>

#include <algorithm>

#include "gui_win32/wide_text.h"

namespace volm {
namespace {

constexpr UINT_PTR NUMBER_EDIT_ID = 0x4E45;  // this subclass among others

// The edit's record, kept as a window property beside the subclass.
constexpr wchar_t RECORD_PROPERTY[] = L"VolmNumberEdit";

numedit_record* record_of(HWND edit) {
  return static_cast<numedit_record*>(GetPropW(edit, RECORD_PROPERTY));
}

// The text the edit would hold with its selection replaced by insert.
std::u16string text_with(HWND edit, const std::u16string& insert) {
  std::u16string text = window_text(edit);
  DWORD start = 0;
  DWORD end = 0;
  SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  // Both ends are clamped to the text, and end is kept at or after start, so substr cannot throw:
  // for text "12" and a reported selection of 5..1, start becomes 2 and end becomes
  // min(max(2,1),2) = 2.
  start = std::min<DWORD>(start, static_cast<DWORD>(text.size()));
  end = std::min<DWORD>(std::max(start, end), static_cast<DWORD>(text.size()));
  return text.substr(0, start) + insert + text.substr(end);
}

std::u16string clipboard_text(HWND owner) {
  std::u16string text;
  // A busy clipboard or one without text gives an empty insert, so a paste is filtered as the text
  // with its selection deleted.
  if (!OpenClipboard(owner)) return text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
      text = from_wide(chars);
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

// The frame is redrawn: red while the value is out of bounds.
void redraw_frame(HWND edit) {
  RedrawWindow(edit, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
}

void paint_invalid_frame(HWND edit) {
  HDC dc = GetWindowDC(edit);
  if (!dc) return;
  RECT frame{};
  GetWindowRect(edit, &frame);
  // GetWindowDC coordinates start at the window's top-left corner, so the screen rectangle is
  // moved to 0,0 first.
  OffsetRect(&frame, -frame.left, -frame.top);
  HBRUSH red = CreateSolidBrush(RGB(255, 32, 32));
  FrameRect(dc, &frame, red);
  InflateRect(&frame, -1, -1);
  FrameRect(dc, &frame, red);
  DeleteObject(red);
  ReleaseDC(edit, dc);
}

void normalise(HWND edit, numedit_record& record) {
  bool beep = false;
  const std::u16string text = numedit_normalise(record, window_text(edit), &beep);
  if (text != window_text(edit)) SetWindowTextW(edit, wide(text));
  if (beep) MessageBeep(MB_OK);
  redraw_frame(edit);
}

// Takes the would-be text when the filter lets it stand; beeps otherwise.
bool accept(HWND edit, numedit_record& record, const std::u16string& would_be) {
  if (!numedit_filter(record, would_be)) {
    MessageBeep(MB_OK);
    return false;
  }
  const bool invalid = numedit_out_of_range(record, would_be);
  // The frame is redrawn only when the flag flips, not on every accepted key.
  if (invalid != record.invalid) {
    record.invalid = invalid;
    redraw_frame(edit);
  }
  return true;
}

LRESULT CALLBACK number_edit_proc(HWND edit, UINT message, WPARAM wparam, LPARAM lparam,
                                  UINT_PTR, DWORD_PTR data) {
  auto& record = *reinterpret_cast<numedit_record*>(data);
  switch (message) {
    case WM_CHAR: {
      const auto ch = static_cast<char16_t>(wparam);
      if (ch == u'\r') {
        normalise(edit, record);
        return 0;
      }
      // Backspace and control keys (Ctrl+A, Ctrl+C ...) pass; the text
      // they leave is checked on focus loss.
      if (ch < u' ') break;
      if (!accept(edit, record, text_with(edit, std::u16string(1, ch)))) return 0;
      break;
    }
    case WM_PASTE:
      if (!accept(edit, record, text_with(edit, clipboard_text(edit)))) return 0;
      break;
    case WM_KILLFOCUS:
      normalise(edit, record);
      break;
    case WM_NCPAINT: {
      // The normal frame is painted first and the red rings are drawn over it.
      const LRESULT result = DefSubclassProc(edit, message, wparam, lparam);
      if (record.invalid) paint_invalid_frame(edit);
      return result;
    }
    case WM_NCDESTROY:
      RemoveWindowSubclass(edit, number_edit_proc, NUMBER_EDIT_ID);
      RemovePropW(edit, RECORD_PROPERTY);
      // The record came from new in number_edit_attach. The subclass and the property are removed
      // first, so nothing can reach the record once it is deleted.
      delete &record;
      break;
    default:
      break;
  }
  return DefSubclassProc(edit, message, wparam, lparam);
}

}  // namespace

void number_edit_attach(HWND edit, const numedit_record& record) {
  // A second attach keeps the first record and ignores the new one.
  if (record_of(edit)) return;
  auto* own = new numedit_record(record);
  if (!SetWindowSubclass(edit, number_edit_proc, NUMBER_EDIT_ID, reinterpret_cast<DWORD_PTR>(own))) {
    delete own;
    return;
  }
  SetPropW(edit, RECORD_PROPERTY, own);
  normalise(edit, *own);
}

void number_edit_set(HWND edit, numedit_value value) {
  if (numedit_record* record = record_of(edit)) {
    SetWindowTextW(edit, wide(numedit_text_of(*record, value)));
    record->invalid = false;
  }
}

numedit_value number_edit_get(HWND edit) {
  numedit_record* record = record_of(edit);
  if (!record) return numedit_value{};
  bool clamped = false;
  // The text is parsed and then clamped to the record's bounds. Whether clamping happened is not
  // passed on.
  return numedit_clamp(*record, numedit_parse(*record, window_text(edit)), &clamped);
}

bool number_edit_invalid(HWND edit) {
  const numedit_record* record = record_of(edit);
  return record && record->invalid;
}

}  // namespace volm
