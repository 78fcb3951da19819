// The desktop program's message box: one shell_message shown modally with
// its caption, icon and buttons, answering with the button it was closed by.
#pragma once

#include "app/assign_ip_messages.h"
#include "app/ui_port.h"

class QWidget;

namespace volm {

// Shows the message modally over parent (null: a box of its own, owned by
// no window) and returns the button that closed it. Closing the box without
// a button counts as its cancelling button: Cancel, No, or OK for a box
// that only has OK.
box_answer show_message_box(QWidget* parent, const shell_message& m);

}  // namespace volm
