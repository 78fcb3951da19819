// The program's UTF-16 texts as the wide-character API takes them: on
// Windows wchar_t is a UTF-16 code unit, so the two are the same bytes.
#pragma once

#include <windows.h>

#include <string>

namespace volm {

inline const wchar_t* wide(const std::u16string& text) {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}

inline std::u16string from_wide(const wchar_t* text) {
  return text ? std::u16string(reinterpret_cast<const char16_t*>(text)) : std::u16string();
}

// A window's whole text.
std::u16string window_text(HWND window);
inline std::u16string item_text(HWND dialog, int id) { return window_text(GetDlgItem(dialog, id)); }
inline void set_item_text(HWND dialog, int id, const std::u16string& text) {
  SetDlgItemTextW(dialog, id, wide(text));
}
// ASCII/UTF-8 texts of the models, shown and read as UTF-16.
std::u16string utf16_of(const std::string& utf8);
std::string utf8_of(const std::u16string& text);

}  // namespace volm
