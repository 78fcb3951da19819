// An IPv4 address entry in the manner of the common address controls: four
// number fields between dots, looking like one edit field. Every key goes to
// the toolkit-free entry model (app/ip_address_entry.h), which decides what
// the fields hold; the four line edits only show it and place the caret. A
// number clamped to 255 beeps and says so in a tool tip.
#pragma once

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <array>
#include <string>

#include "app/ip_address_entry.h"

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
  static constexpr int octet_count = ip_address_entry::FIELDS;

  QLineEdit& octet_at(int index);
  int octet_index(const QObject* watched) const;
  bool has_focus_inside() const;
  void take_caret_from(int index);
  bool octet_key(int index, QKeyEvent* key);
  void octet_focus_in(int index, const QFocusEvent* event);
  void octet_focus_out(const QFocusEvent* event);
  bool octet_context_menu(int index, const QContextMenuEvent* event);
  void paste_clipboard(int index);
  void cut_selection(int index);
  void foreign_edit(int index);
  void show_entry();

  ip_address_entry entry_;
  QHBoxLayout layout_;
  std::array<QLineEdit, octet_count> octets_;
  std::array<QLabel, octet_count - 1> dots_;
  // Set while the control writes the entry into the line edits.
  bool showing_ = false;
};

}  // namespace volm
