// The validated number field of the desktop program: a line edit bound to a
// numedit_record. Typed characters and pastes that the record's filter
// refuses are dropped, a text whose value is out of bounds gets a red frame,
// and the text is normalised (parsed, clamped, formatted) when the field is
// created, loses the focus or takes Enter.
#pragma once

#include <QLineEdit>
#include <QValidator>
#include <cstdint>
#include <optional>

#include "app/number_field.h"

namespace volm {

// Answers Invalid for every would-be text the record's filter refuses, so
// the line edit drops that keystroke or paste and keeps its text.
class numedit_validator : public QValidator {
  Q_OBJECT
 public:
  numedit_validator(const numedit_record& record, QObject* parent);
  State validate(QString& input, int& pos) const override;

 private:
  const numedit_record& record_;
};

class number_edit : public QLineEdit {
  Q_OBJECT
 public:
  // flags as numedit_setup takes them (digits, type, bound and zero bits);
  // the bounds are used only when their flag bit is set.
  number_edit(std::uint32_t flags, std::optional<double> minimum, std::optional<double> maximum,
              QWidget* parent = nullptr);

  // The current text's value, parsed by the field's type without clamping.
  // RC_INVALID_HANDLE for a null out.
  int get(numedit_value* out) const;
  // Shows the value clamped into the bounds; the text (and with it the
  // caret and selection) is touched only when it would change.
  void set(numedit_value value);
  // The text stands for a value outside the bounds (the red frame).
  bool invalid() const { return record_.invalid; }

 signals:
  // Enter normalised the text: what leaving the field would have done.
  void entered();

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void normalise(bool beep_on_clamp);
  void update_invalid(const QString& would_be);
  bool is_keypad_decimal(const QKeyEvent* event) const;

  numedit_record record_;
  numedit_validator validator_;
};

}  // namespace volm
