// The shell's message boxes as MessageBoxW: icon, buttons and default
// button of the message; the answer as the shell knows it.
#pragma once

#include <windows.h>

#include <functional>

#include "app/assign_ip_messages.h"
#include "app/ui_port.h"

namespace volm {

// The MessageBoxW style of a message (icon, buttons, default button).
UINT message_box_style(const shell_message& message);
// The shell's answer for MessageBoxW's result.
box_answer box_answer_of(int result);

box_answer show_message_box(HWND owner, const shell_message& message);

// How a dialog shows its messages; tests answer them without a window.
using box_presenter = std::function<box_answer(HWND owner, const shell_message& message)>;
box_presenter default_box_presenter();

}  // namespace volm
