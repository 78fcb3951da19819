// The busy note: a small captioned window with one line of text over the
// main window, shown while a device operation runs.
#pragma once

#include <windows.h>

#include <string>

namespace volm {

class busy_note {
 public:
  busy_note(HWND owner, const std::u16string& text, const std::u16string& caption);
  ~busy_note();
  busy_note(const busy_note&) = delete;
  busy_note& operator=(const busy_note&) = delete;

  // Replaces the text and fits the note to it.
  void set_text(const std::u16string& text);
  HWND window() const { return window_; }

 private:
  void fit();

  HWND owner_;
  HWND window_ = nullptr;
  HWND text_ = nullptr;
  HFONT font_ = nullptr;
};

}  // namespace volm
