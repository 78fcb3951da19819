// The OK and Cancel row that closes each of the device dialogs.
#pragma once

class QHBoxLayout;
class QPushButton;

namespace volm {

// The buttons are about 60 dialog units wide.
inline constexpr int DIALOG_BUTTON_WIDTH = 90;

// Puts OK and Cancel side by side, centred, into the row's layout.
void lay_out_ok_cancel(QHBoxLayout& row, QPushButton& ok, QPushButton& cancel);

}  // namespace volm
