/*
 * Maps a shell_message to MessageBoxW style flags, shows the box and turns the pressed button back
 * into a box_answer. default_box_presenter hands out show_message_box, so a dialog can be given
 * another presenter in its place.
 */
#include "gui_win32/message_box.h"

#include "gui_win32/wide_text.h"

namespace volm {

UINT message_box_style(const shell_message& message) {
  UINT style = MB_OK;
  switch (message.buttons) {
    case box_buttons::ok_cancel:
      style = MB_OKCANCEL;
      break;
    case box_buttons::yes_no:
      style = MB_YESNO;
      break;
    case box_buttons::ok:
      break;
  }
  switch (message.icon) {
    case box_icon::error:
      style |= MB_ICONERROR;
      break;
    case box_icon::warning:
      style |= MB_ICONWARNING;
      break;
    case box_icon::none:
      break;
  }
  // A lone OK button has no second button, so the default-button choice is ignored for it.
  if (message.buttons != box_buttons::ok && message.default_button == box_default::second) {
    style |= MB_DEFBUTTON2;
  }
  return style;
}

box_answer box_answer_of(int result) {
  switch (result) {
    case IDCANCEL:
      return box_answer::cancel;
    case IDYES:
      return box_answer::yes;
    case IDNO:
      return box_answer::no;
    default:
      return box_answer::ok;
  }
}

box_answer show_message_box(HWND owner, const shell_message& message) {
  // With no owner window the box is made task-modal, so the thread's other top-level windows stay
  // blocked while it is open.
  const UINT style = message_box_style(message) | (owner ? 0u : MB_TASKMODAL);
  return box_answer_of(MessageBoxW(owner, wide(message.text), wide(message.caption), style));
}

box_presenter default_box_presenter() { return show_message_box; }

}  // namespace volm
