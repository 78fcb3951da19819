/*
 * Turns a shell_message into a modal QMessageBox with the matching icon, one or two standard
 * buttons and a default and escape button, then maps the button it closed with back to a
 * box_answer. In a two-button box the second button is also the escape button.
 */
#include "gui/message_box.h"

#include <QMessageBox>
#include <QPushButton>
#include <QString>

namespace volm {
namespace {

// box_icon::none, and any other value, gives no icon.
QMessageBox::Icon icon_of(box_icon icon) {
  switch (icon) {
    case box_icon::error:
      return QMessageBox::Critical;
    case box_icon::warning:
      return QMessageBox::Warning;
    case box_icon::none:
      break;
  }
  return QMessageBox::NoIcon;
}

struct button_pair {
  QMessageBox::StandardButton first;
  QMessageBox::StandardButton second;  // NoButton for a box with one button
};

// box_buttons::ok, and any other value, gives a single OK button.
button_pair buttons_of(box_buttons buttons) {
  switch (buttons) {
    case box_buttons::ok_cancel:
      return {QMessageBox::Ok, QMessageBox::Cancel};
    case box_buttons::yes_no:
      return {QMessageBox::Yes, QMessageBox::No};
    case box_buttons::ok:
      break;
  }
  return {QMessageBox::Ok, QMessageBox::NoButton};
}

// Ok, and any button not listed, answers ok.
box_answer answer_of(QMessageBox::StandardButton button) {
  switch (button) {
    case QMessageBox::Cancel:
      return box_answer::cancel;
    case QMessageBox::Yes:
      return box_answer::yes;
    case QMessageBox::No:
      return box_answer::no;
    default:
      break;
  }
  return box_answer::ok;
}

// Our texts break lines the way the other platform does ("\r\n"); a label
// would show the carriage return as an extra blank line.
QString plain_lines(const std::u16string& text) {
  QString s = QString::fromStdU16String(text);
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return s;
}

}  // namespace

box_answer show_message_box(QWidget* parent, const shell_message& m) {
  QMessageBox box(parent);
  box.setWindowTitle(QString::fromStdU16String(m.caption));
  box.setIcon(icon_of(m.icon));
  box.setTextFormat(Qt::PlainText);
  box.setText(plain_lines(m.text));

  button_pair pair = buttons_of(m.buttons);
  bool has_second = pair.second != QMessageBox::NoButton;
  QMessageBox::StandardButtons all = pair.first;
  if (has_second) all |= pair.second;
  box.setStandardButtons(all);

  // A request for the second button as default is ignored in a one-button box.
  bool second_default = has_second && m.default_button == box_default::second;
  box.setDefaultButton(second_default ? pair.second : pair.first);
  // Escape and the close button give the cancelling answer.
  QMessageBox::StandardButton cancelling = has_second ? pair.second : pair.first;
  box.setEscapeButton(cancelling);

  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  // If no button is recorded as clicked, the cancelling button's answer is returned.
  return answer_of(clicked ? box.standardButton(clicked) : cancelling);
}

}  // namespace volm
