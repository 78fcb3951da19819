#include "gui/number_edit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPen>

#include "platform/result_codes.h"

namespace volm {
namespace {

// The frame of a field whose value is out of bounds.
const QColor invalid_frame_colour(255, 32, 32);

}  // namespace

numedit_validator::numedit_validator(const numedit_record& record, QObject* parent)
    : QValidator(parent), record_(record) {}

QValidator::State numedit_validator::validate(QString& input, int& pos) const {
  (void)pos;
  return numedit_filter(record_, input.toStdU16String()) ? Acceptable : Invalid;
}

number_edit::number_edit(std::uint32_t flags, std::optional<double> minimum,
                         std::optional<double> maximum, QWidget* parent)
    : QLineEdit(parent),
      record_(numedit_setup(flags, minimum, maximum)),
      validator_(record_, this) {
  setValidator(&validator_);
  // Every change of the text (typing, Backspace, Delete, cut, paste, undo)
  // decides the red frame anew from the text it left.
  connect(this, &QLineEdit::textChanged, this, &number_edit::update_invalid);
  normalise(false);
}

int number_edit::get(numedit_value* out) const {
  if (!out) return RC_INVALID_HANDLE;
  *out = numedit_parse(record_, text().toStdU16String());
  return RC_SUCCESS;
}

void number_edit::set(numedit_value value) {
  QString shown = QString::fromStdU16String(numedit_text_of(record_, value));
  if (shown != text()) setText(shown);
}

void number_edit::normalise(bool beep_on_clamp) {
  bool clamped = false;
  QString shown =
      QString::fromStdU16String(numedit_normalise(record_, text().toStdU16String(), &clamped));
  if (shown != text()) setText(shown);
  record_.invalid = false;
  update();
  if (clamped && beep_on_clamp) QApplication::beep();
}

void number_edit::update_invalid(const QString& would_be) {
  bool was = record_.invalid;
  record_.invalid = numedit_out_of_range(record_, would_be.toStdU16String());
  if (was != record_.invalid) update();
}

void number_edit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  selectAll();
}

void number_edit::focusOutEvent(QFocusEvent* event) {
  // A context menu borrows the focus without the field being left.
  if (event->reason() != Qt::PopupFocusReason) normalise(true);
  QLineEdit::focusOutEvent(event);
}

bool number_edit::is_keypad_decimal(const QKeyEvent* event) const {
  if (!(event->modifiers() & Qt::KeypadModifier)) return false;
  return event->key() == Qt::Key_Period || event->key() == Qt::Key_Comma;
}

void number_edit::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // The field keeps Enter: it must not press the dialog's default button.
    normalise(true);
    selectAll();
    emit entered();
    event->accept();
    return;
  }
  if (is_keypad_decimal(event)) {
    // The keypad's decimal key types the separator the locale's numbers use,
    // whatever the keyboard layout prints on it.
    char16_t separator = numedit_decimal_separator();
    // Qt's key codes of the printable ASCII characters are the characters.
    QKeyEvent typed(QEvent::KeyPress, static_cast<int>(separator),
                    event->modifiers() & ~Qt::KeypadModifier, QString(QChar(separator)));
    QLineEdit::keyPressEvent(&typed);
    event->setAccepted(typed.isAccepted());
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void number_edit::paintEvent(QPaintEvent* event) {
  QLineEdit::paintEvent(event);
  if (!record_.invalid || !isEnabled()) return;
  QPainter painter(this);
  painter.setPen(QPen(invalid_frame_colour, 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace volm
