// The busy note: a small modeless window with a caption and one centred
// text, shown while a device operation runs. It is sized to its text and
// centred on the desktop, and it is painted at once, before the operation
// starts, since the window's thread is about to wait.
#pragma once

#include <QFrame>
#include <QString>

#include "app/busy_note_layout.h"

class QLabel;

namespace volm {

class busy_note : public QFrame {
 public:
  // Opens the note over owner (may be null) and shows it.
  busy_note(const QString& text, const QString& caption, QWidget* owner = nullptr);

  // Replaces the text, resizes the note to it, centres and repaints it.
  void set_text(const QString& text);

  QString text() const;
  // Where the text sits inside the note, and its size.
  QRect text_geometry() const;

  // The text's measured size in the note's font: the widest line, and the
  // sum of the line heights (lines split at line feeds).
  static note_size measure(const QFontMetrics& metrics, const QString& text);

 private:
  void fit_to_text();
  void centre_on_desktop();
  void paint_now();

  QLabel* label_;
};

}  // namespace volm
