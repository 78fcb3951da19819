// An IPv4 address entry in the manner of the platform's address control:
// four number fields of 0-255 between dots, looking like one edit field.
// Typing '.' or a third digit moves on to the next number, Backspace at the
// start of a number goes back to the one before, and a number above 255
// becomes 255 with a beep. The control is blank when all four numbers are.
#pragma once

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QWidget>
#include <array>
#include <string>

namespace volm {

class ip_address_edit : public QWidget {
  Q_OBJECT
 public:
  explicit ip_address_edit(QWidget* parent = nullptr);
  ~ip_address_edit() override;

  // All four numbers are empty.
  bool is_blank() const;
  // "a.b.c.d" with an empty number read as 0; "" when the control is blank.
  std::string text() const;
  // A dotted address fills the four numbers; "" or any text that is not a
  // dotted address of four numbers 0-255 leaves the control blank.
  void set_text(const std::string& dotted);
  void clear();

 signals:
  // The focus went from one of the four numbers to somewhere outside the
  // control (moving between its own numbers does not count).
  void focus_left();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  static constexpr int octet_count = 4;

  QLineEdit& octet_at(int index);
  const QLineEdit& octet_at(int index) const;
  int octet_index(const QObject* watched) const;
  bool octet_key(int index, QKeyEvent* key);
  void octet_focus_out(const QFocusEvent* event);
  void octet_edited(int index);
  void enter_octet(int index, int caret);

  QHBoxLayout layout_;
  QRegularExpressionValidator digits_;
  std::array<QLineEdit, octet_count> octets_;
  std::array<QLabel, octet_count - 1> dots_;
};

}  // namespace volm
