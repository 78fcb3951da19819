#include "gui/ip_address_edit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

#include "app/ip_rules.h"

namespace volm {
namespace {

constexpr int octet_max = 255;
constexpr int octet_digits = 3;
// Selects the whole number instead of placing the caret.
constexpr int select_whole = -1;

// Each number is as wide as four digits: three and a little air, so the
// control keeps the compact width of the platform's address control.
int octet_width(const QLineEdit& octet) {
  return octet.fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 4;
}

}  // namespace

ip_address_edit::ip_address_edit(QWidget* parent)
    : QWidget(parent),
      layout_(this),
      digits_(QRegularExpression(QStringLiteral("[0-9]{0,3}")), this) {
  int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
  layout_.setContentsMargins(frame, frame, frame, frame);
  layout_.setSpacing(0);
  // The numbers take the focus; the control hands it to the first one.
  setFocusPolicy(Qt::NoFocus);
  for (int i = 0; i < octet_count; ++i) {
    QLineEdit& octet = octet_at(i);
    octet.setFrame(false);
    octet.setAlignment(Qt::AlignCenter);
    octet.setMaxLength(octet_digits);
    octet.setValidator(&digits_);
    octet.setFixedWidth(octet_width(octet));
    // Only the first number is a tab stop: Tab enters and leaves the
    // control as a whole, as it does with one edit field.
    octet.setFocusPolicy(i == 0 ? Qt::StrongFocus : Qt::ClickFocus);
    octet.installEventFilter(this);
    connect(&octet, &QLineEdit::textEdited, this, [this, i] { octet_edited(i); });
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

bool ip_address_edit::is_blank() const {
  for (const QLineEdit& octet : octets_) {
    if (!octet.text().isEmpty()) return false;
  }
  return true;
}

std::string ip_address_edit::text() const {
  if (is_blank()) return {};
  ipv4_octets value{};
  for (std::size_t i = 0; i < value.size(); ++i) {
    value[i] = static_cast<std::uint8_t>(octets_[i].text().toInt());  // empty reads as 0
  }
  return dotted_text(value);
}

void ip_address_edit::set_text(const std::string& dotted) {
  ipv4_octets value{};
  if (!parse_dotted(dotted, &value)) {
    clear();
    return;
  }
  for (std::size_t i = 0; i < value.size(); ++i) octets_[i].setText(QString::number(value[i]));
}

void ip_address_edit::clear() {
  for (QLineEdit& octet : octets_) octet.clear();
}

QLineEdit& ip_address_edit::octet_at(int index) { return octets_[static_cast<std::size_t>(index)]; }
const QLineEdit& ip_address_edit::octet_at(int index) const {
  return octets_[static_cast<std::size_t>(index)];
}

int ip_address_edit::octet_index(const QObject* watched) const {
  for (int i = 0; i < octet_count; ++i) {
    if (watched == &octet_at(i)) return i;
  }
  return -1;
}

void ip_address_edit::enter_octet(int index, int caret) {
  QLineEdit& octet = octet_at(index);
  octet.setFocus(Qt::OtherFocusReason);
  if (caret == select_whole) {
    octet.selectAll();
  } else {
    octet.setCursorPosition(caret);
  }
}

void ip_address_edit::octet_edited(int index) {
  QLineEdit& octet = octet_at(index);
  if (octet.text().toInt() > octet_max) {
    octet.setText(QString::number(octet_max));
    QApplication::beep();
  }
  bool full = octet.text().size() == octet_digits && octet.cursorPosition() == octet_digits;
  if (full && index + 1 < octet_count) enter_octet(index + 1, select_whole);
}

// The keys that move between the numbers; true when the key was used up.
bool ip_address_edit::octet_key(int index, QKeyEvent* key) {
  const QLineEdit& octet = octet_at(index);
  bool at_start = octet.cursorPosition() == 0 && !octet.hasSelectedText();
  bool at_end = octet.cursorPosition() == octet.text().size() && !octet.hasSelectedText();
  bool has_next = index + 1 < octet_count;
  bool has_previous = index > 0;
  if (key->text() == QStringLiteral(".")) {
    if (!octet.text().isEmpty() && has_next) enter_octet(index + 1, select_whole);
    return true;  // a dot never stands in a number
  }
  switch (key->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Left:
      if (!at_start || !has_previous) return false;
      enter_octet(index - 1, static_cast<int>(octet_at(index - 1).text().size()));
      return true;
    case Qt::Key_Right:
      if (!at_end || !has_next) return false;
      enter_octet(index + 1, 0);
      return true;
    case Qt::Key_Backtab:
      if (!has_previous) return false;
      // Shift+Tab leaves the control from its first number, the only tab
      // stop, so the focus goes to the control before it.
      enter_octet(0, select_whole);
      QApplication::sendEvent(&octets_[0], key);
      return true;
    default:
      return false;
  }
}

void ip_address_edit::octet_focus_out(const QFocusEvent* event) {
  update();  // the frame shows the focus of the whole control
  // A context menu borrows the focus without the control being left.
  if (event->reason() == Qt::PopupFocusReason) return;
  // The application's focus widget is already the one taking the focus.
  QWidget* now = QApplication::focusWidget();
  if (now && (now == this || isAncestorOf(now))) return;
  emit focus_left();
}

bool ip_address_edit::eventFilter(QObject* watched, QEvent* event) {
  int index = octet_index(watched);
  if (index < 0) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::KeyPress:
      return octet_key(index, static_cast<QKeyEvent*>(event));
    case QEvent::FocusIn:
      update();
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
  bool focused = false;
  for (const QLineEdit& octet : octets_) focused = focused || octet.hasFocus();
  if (focused) frame.state |= QStyle::State_HasFocus;
  style()->drawPrimitive(QStyle::PE_PanelLineEdit, &frame, &painter, this);
}

}  // namespace volm
