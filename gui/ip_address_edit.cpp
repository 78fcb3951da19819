#include "gui/ip_address_edit.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolTip>

namespace volm {
namespace {

// Each number is as wide as four digits: three and a little air, so the
// control keeps the compact width of the platform's address control.
int octet_width(const QLineEdit& octet) {
  return octet.fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 4;
}

// The keys the entry model walks and edits with; the others (Shift with an
// arrow, Ctrl+C, Enter, ...) are left to the line edit and the dialog.
bool model_key(const QKeyEvent* key, ip_entry_key* out) {
  if (key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier |
                          Qt::MetaModifier)) {
    return false;
  }
  switch (key->key()) {
    case Qt::Key_Left:
      *out = ip_entry_key::left;
      return true;
    case Qt::Key_Right:
      *out = ip_entry_key::right;
      return true;
    case Qt::Key_Home:
      *out = ip_entry_key::home;
      return true;
    case Qt::Key_End:
      *out = ip_entry_key::end;
      return true;
    case Qt::Key_Backspace:
      *out = ip_entry_key::backspace;
      return true;
    case Qt::Key_Delete:
      *out = ip_entry_key::del;
      return true;
    default:
      return false;
  }
}

// A typed character for the model: printable, without Ctrl, Alt or Meta
// (those are shortcuts and mnemonics of the dialog).
bool typed_text(const QKeyEvent* key) {
  if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  const QString text = key->text();
  return !text.isEmpty() && text.at(0).isPrint();
}

}  // namespace

ip_address_edit::ip_address_edit(QWidget* parent) : QWidget(parent), layout_(this) {
  int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
  layout_.setContentsMargins(frame, frame, frame, frame);
  layout_.setSpacing(0);
  // The numbers take the focus; the control hands it to the first one.
  setFocusPolicy(Qt::NoFocus);
  for (int i = 0; i < octet_count; ++i) {
    QLineEdit& octet = octet_at(i);
    octet.setFrame(false);
    octet.setAlignment(Qt::AlignCenter);
    octet.setFixedWidth(octet_width(octet));
    octet.setAcceptDrops(false);
    octet.setInputMethodHints(Qt::ImhDigitsOnly);
    // Only the first number is a tab stop: Tab enters and leaves the
    // control as a whole, as it does with one edit field.
    octet.setFocusPolicy(i == 0 ? Qt::StrongFocus : Qt::ClickFocus);
    octet.installEventFilter(this);
    connect(&octet, &QLineEdit::textEdited, this, [this, i] {
      if (!showing_) foreign_edit(i);
    });
    layout_.addWidget(&octet);
    if (i + 1 < octet_count) {
      QLabel& dot = dots_[static_cast<std::size_t>(i)];
      dot.setText(QStringLiteral("."));
      dot.setAlignment(Qt::AlignCenter);
      layout_.addWidget(&dot);
    }
  }
  setFocusProxy(&octets_[0]);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

ip_address_edit::~ip_address_edit() {
  // A number that holds the focus loses it while it is destroyed; that is
  // no leaving to report, and whoever listens may be gone already.
  for (QLineEdit& octet : octets_) octet.removeEventFilter(this);
}

bool ip_address_edit::is_blank() const { return entry_.is_blank(); }

std::string ip_address_edit::text() const { return entry_.text(); }

void ip_address_edit::set_text(const std::string& dotted) {
  entry_.set_text(dotted);
  show_entry();
}

void ip_address_edit::clear() {
  entry_.clear();
  show_entry();
}

QLineEdit& ip_address_edit::octet_at(int index) { return octets_[static_cast<std::size_t>(index)]; }

int ip_address_edit::octet_index(const QObject* watched) const {
  for (int i = 0; i < octet_count; ++i) {
    if (watched == &octets_[static_cast<std::size_t>(i)]) return i;
  }
  return -1;
}

bool ip_address_edit::has_focus_inside() const {
  for (const QLineEdit& octet : octets_) {
    if (octet.hasFocus()) return true;
  }
  return false;
}

// What the user did with the mouse (a click, a drag selection) is where the
// next key starts from.
void ip_address_edit::take_caret_from(int index) {
  const QLineEdit& octet = octet_at(index);
  const int caret = octet.cursorPosition();
  int anchor = caret;
  if (octet.hasSelectedText()) {
    const int start = octet.selectionStart();
    const int end = octet.selectionEnd();
    anchor = caret == start ? end : start;
  }
  entry_.place(index, caret, anchor);
}

// Writes the entry into the line edits: their texts, and when the control
// has the focus, the field with the caret and its selection.
void ip_address_edit::show_entry() {
  showing_ = true;
  for (int i = 0; i < octet_count; ++i) {
    const QString text = QString::fromStdString(entry_.field_text(i));
    if (octet_at(i).text() != text) octet_at(i).setText(text);
  }
  if (has_focus_inside()) {
    QLineEdit& current = octet_at(entry_.field());
    if (!current.hasFocus()) current.setFocus(Qt::OtherFocusReason);
    if (entry_.has_selection()) {
      current.setSelection(entry_.anchor(), entry_.caret() - entry_.anchor());
    } else {
      current.setCursorPosition(entry_.caret());
    }
  }
  showing_ = false;
  unsigned typed = 0;
  if (entry_.take_clamped(&typed)) {
    // Heard and seen: the number is not what was typed.
    QApplication::beep();
    QLineEdit& current = octet_at(entry_.field());
    QToolTip::showText(current.mapToGlobal(QPoint(0, current.height())),
                       QString::fromStdU16String(octet_clamped_text(typed)), &current);
  }
}

void ip_address_edit::paste_clipboard(int index) {
  take_caret_from(index);
  if (!entry_.paste(QApplication::clipboard()->text().toStdString())) QApplication::beep();
  show_entry();
}

void ip_address_edit::cut_selection(int index) {
  take_caret_from(index);
  if (!entry_.has_selection()) return;
  QApplication::clipboard()->setText(QString::fromStdString(entry_.selected_text()));
  entry_.delete_selection();
  show_entry();
}

// The line edit changed its text by itself (an input method); the entry
// takes what fits its rules.
void ip_address_edit::foreign_edit(int index) {
  entry_.replace_field(index, octet_at(index).text().toStdString());
  show_entry();
}

// The keys the control handles itself; true when the key was used up.
bool ip_address_edit::octet_key(int index, QKeyEvent* key) {
  if (key->matches(QKeySequence::Paste)) {
    paste_clipboard(index);
    return true;
  }
  if (key->matches(QKeySequence::Cut)) {
    cut_selection(index);
    return true;
  }
  // The line edit's own undo would bring back what the entry refused.
  if (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo)) return true;
  if (key->key() == Qt::Key_Backtab) {
    if (index == 0) return false;
    // Shift+Tab leaves the control from its first number, the only tab
    // stop, so the focus goes to the control before it.
    octet_at(0).setFocus(Qt::OtherFocusReason);
    QApplication::sendEvent(&octets_[0], key);
    return true;
  }
  ip_entry_key model;
  if (model_key(key, &model)) {
    take_caret_from(index);
    entry_.press(model);
  } else if (typed_text(key)) {
    take_caret_from(index);
    for (QChar c : key->text()) entry_.type(c.unicode());
  } else {
    return false;
  }
  show_entry();
  return true;
}

void ip_address_edit::octet_focus_in(int index, const QFocusEvent* event) {
  update();  // the frame shows the focus of the whole control
  const Qt::FocusReason reason = event->reason();
  if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
      reason == Qt::ShortcutFocusReason) {
    entry_.enter(index);
    // The line edit selects its whole text itself once this event is through.
  }
}

void ip_address_edit::octet_focus_out(const QFocusEvent* event) {
  update();
  // A context menu borrows the focus without the control being left.
  if (event->reason() == Qt::PopupFocusReason) return;
  // The application's focus widget is already the one taking the focus.
  QWidget* now = QApplication::focusWidget();
  if (now && (now == this || isAncestorOf(now))) return;
  entry_.leave();
  emit focus_left();
}

// The line edit's menu, built anew so that pasting, cutting and deleting go
// through the entry (and there is no undo of what the entry decided). Its
// texts are the toolkit's own, in the toolkit's language.
bool ip_address_edit::octet_context_menu(int index, const QContextMenuEvent* event) {
  take_caret_from(index);
  const bool selected = entry_.has_selection();
  QMenu menu;
  auto add = [&menu](const char* text, QKeySequence::StandardKey key, const char* name, bool enabled,
                     auto fn) {
    QString label = QCoreApplication::translate("QLineEdit", text);
    const QString shortcut = QKeySequence(key).toString(QKeySequence::NativeText);
    if (!shortcut.isEmpty()) label += QLatin1Char('\t') + shortcut;
    QAction* action = menu.addAction(label, fn);
    action->setObjectName(QString::fromLatin1(name));
    action->setEnabled(enabled);
  };
  add("Cu&t", QKeySequence::Cut, "edit-cut", selected, [this, index] { cut_selection(index); });
  add("&Copy", QKeySequence::Copy, "edit-copy", selected, [this] {
    QApplication::clipboard()->setText(QString::fromStdString(entry_.selected_text()));
  });
  add("&Paste", QKeySequence::Paste, "edit-paste", !QApplication::clipboard()->text().isEmpty(),
      [this, index] { paste_clipboard(index); });
  add("Delete", QKeySequence::UnknownKey, "edit-delete", selected, [this] {
    entry_.delete_selection();
    show_entry();
  });
  menu.addSeparator();
  add("Select All", QKeySequence::SelectAll, "select-all", true, [this] {
    entry_.enter(entry_.field());
    show_entry();
  });
  menu.exec(event->globalPos());
  return true;
}

bool ip_address_edit::eventFilter(QObject* watched, QEvent* event) {
  int index = octet_index(watched);
  if (index < 0) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::KeyPress:
      return octet_key(index, static_cast<QKeyEvent*>(event));
    case QEvent::ContextMenu:
      return octet_context_menu(index, static_cast<QContextMenuEvent*>(event));
    case QEvent::FocusIn:
      octet_focus_in(index, static_cast<QFocusEvent*>(event));
      break;
    case QEvent::FocusOut:
      octet_focus_out(static_cast<QFocusEvent*>(event));
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

void ip_address_edit::paintEvent(QPaintEvent* event) {
  (void)event;
  // The frame and background of one line edit around all four numbers.
  QPainter painter(this);
  QStyleOptionFrame frame;
  frame.initFrom(this);
  frame.rect = rect();
  frame.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, this);
  frame.midLineWidth = 0;
  frame.state |= QStyle::State_Sunken;
  if (has_focus_inside()) frame.state |= QStyle::State_HasFocus;
  style()->drawPrimitive(QStyle::PE_PanelLineEdit, &frame, &painter, this);
}

}  // namespace volm
