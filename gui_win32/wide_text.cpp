/*
 * Reads a window's text into a u16string and converts between UTF-8 and UTF-16 by calling the
 * Win32 API twice, once for the size and once to convert. Empty input or a failed conversion gives
 * an empty string.
 */
#include "gui_win32/wide_text.h"

#include <vector>

namespace volm {

std::u16string window_text(HWND window) {
  const int length = GetWindowTextLengthW(window);
  if (length <= 0) return {};
  std::vector<wchar_t> buffer(static_cast<std::size_t>(length) + 1);
  // got can be less than length, since the length call may overstate it. Only got units are kept.
  const int got = GetWindowTextW(window, buffer.data(), length + 1);
  return std::u16string(reinterpret_cast<const char16_t*>(buffer.data()),
                        static_cast<std::size_t>(got > 0 ? got : 0));
}

std::u16string utf16_of(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  // The call without a buffer returns the UTF-16 length needed. The explicit byte count means no
  // terminator is counted.
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  if (length <= 0) return {};
  std::u16string out(static_cast<std::size_t>(length), u'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, reinterpret_cast<wchar_t*>(out.data()), length);
  return out;
}

std::string utf8_of(const std::u16string& text) {
  if (text.empty()) return {};
  const auto* source = reinterpret_cast<const wchar_t*>(text.data());
  const int size = static_cast<int>(text.size());
  const int length = WideCharToMultiByte(CP_UTF8, 0, source, size, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return {};
  std::string out(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, source, size, out.data(), length, nullptr, nullptr);
  return out;
}

}  // namespace volm
