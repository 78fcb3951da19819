#include "gui/busy_note.h"

#include <algorithm>

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QStringList>

namespace volm {
namespace {

// A tool window with a title bar but no buttons and no resizing frame; a
// thin painted border keeps it distinct where the title bar is not drawn.
constexpr Qt::WindowFlags NOTE_FLAGS =
    Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint;

// Our texts may break lines as "\r\n"; the label must not show the "\r".
QString plain_lines(const QString& text) {
  QString s = text;
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return s;
}

}  // namespace

busy_note::busy_note(const QString& text, const QString& caption, QWidget* owner)
    : QFrame(owner, NOTE_FLAGS), label_(new QLabel(this)) {
  setWindowTitle(caption);
  setFrameStyle(QFrame::Box | QFrame::Plain);
  setLineWidth(1);
  setWindowModality(Qt::NonModal);
  // Plain text: no rich text, no mnemonics, no links.
  label_->setTextFormat(Qt::PlainText);
  label_->setAlignment(Qt::AlignCenter);
  label_->setWordWrap(false);
  label_->setFont(QApplication::font());
  label_->setText(plain_lines(text));
  fit_to_text();
  show();
  raise();
  centre_on_desktop();
  paint_now();
}

void busy_note::set_text(const QString& text) {
  const QString lines = plain_lines(text);
  if (lines != label_->text()) label_->setText(lines);
  fit_to_text();
  paint_now();
}

QString busy_note::text() const { return label_->text(); }

QRect busy_note::text_geometry() const { return label_->geometry(); }

note_size busy_note::measure(const QFontMetrics& metrics, const QString& text) {
  note_size size;
  const QStringList lines = plain_lines(text).split(QLatin1Char('\n'));
  for (const QString& line : lines) {
    size.width = std::max(size.width, metrics.horizontalAdvance(line));
    size.height += metrics.height();
  }
  return size;
}

void busy_note::fit_to_text() {
  const busy_note_geometry g =
      busy_note_layout(measure(QFontMetrics(label_->font()), label_->text()));
  setFixedSize(g.client.width, g.client.height);
  label_->setGeometry(g.text_x, g.text_y, g.text.width, g.text.height);
  centre_on_desktop();
}

void busy_note::centre_on_desktop() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  // The whole window, title bar and border included, once it is shown.
  QRect frame = frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  move(frame.topLeft());
}

// The window's thread is about to wait for the device: paint now rather
// than when the event loop next runs.
void busy_note::paint_now() {
  repaint();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace volm
