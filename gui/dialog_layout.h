// What the three device dialogs lay out alike: labelled fields in a grid
// and the OK and Cancel row that closes them.
#pragma once

#include <QGridLayout>
#include <QLabel>
#include <QString>
#include <cstddef>
#include <utility>

#include <string>

class QDialog;
class QHBoxLayout;
class QPushButton;
class QWidget;

namespace volm {

// The buttons are about 60 dialog units wide.
inline constexpr int DIALOG_BUTTON_WIDTH = 90;

// Puts OK and Cancel side by side, centred, into the row's layout; they are
// named "ok" and "cancel" for the tests.
void lay_out_ok_cancel(QHBoxLayout& row, QPushButton& ok, QPushButton& cancel);

// A fixed label, frame, button or title text in the user's language.
QString ui_label(const char* english);

// Titles the dialog and widens `row` (a full-width row of it) so that the
// title fits the title bar: the title names the unit and must not be cut.
// An empty title keeps the dialog's own.
void set_dialog_title(QDialog& dialog, QWidget& row, const std::u16string& title);

// One grid row per label and field, top to bottom (also their tab order).
template <class Field, std::size_t N>
void add_labelled_rows(QGridLayout& grid, const std::pair<QLabel*, Field*> (&rows)[N]) {
  int row = 0;
  for (const auto& [label, field] : rows) {
    grid.addWidget(label, row, 0);
    grid.addWidget(field, row, 1);
    ++row;
  }
}

}  // namespace volm
