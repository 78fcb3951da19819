// The three dialogs, the message box and the two special edit controls,
// driven through their widgets as a user would: typing, focus changes and
// button clicks. Message boxes that pop up are answered by a watcher.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/assign_ip_request.h"
#include "gui/assign_ip_view.h"
#include "gui/info_view.h"
#include "gui/ip_address_edit.h"
#include "gui/message_box.h"
#include "gui/number_edit.h"
#include "gui/serial_view.h"
#include "common/ip_entry_cases.h"
#include "platform/result_codes.h"

namespace volm {
namespace {

// What a message box showed when the watcher answered it.
struct seen_box {
  // Text as the box holds it after show_message_box has prepared it, so a test can check how the
  // message text was converted.
  QString text;
  QString caption;
  // Default NoIcon and NoButton stand for a box that set neither.
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  // Read back through standardButton on the box's default button, so a box with no default records
  // NoButton.
  QMessageBox::StandardButton default_button = QMessageBox::NoButton;
};

// Answers every message box that opens while it lives: records it, then
// presses `answer` (NoButton: closes it with Escape).
class box_watcher {
 public:
  // The 5 ms timer keeps firing inside the modal loop that a blocking box call runs, so the
  // watcher must be built before the call that opens the box. Ticks with no visible message box on
  // top do nothing.
  explicit box_watcher(QMessageBox::StandardButton answer = QMessageBox::Ok) {
    // The lambda captures this, so the watcher must not be moved or copied while the timer runs.
    QObject::connect(&timer_, &QTimer::timeout, [this, answer] { answer_open_box(answer); });
    timer_.start(5);
  }
  // One entry per box answered, in the order they appeared. After an answer the box closes, so a
  // later tick cannot record the same box twice.
  const std::vector<seen_box>& seen() const { return seen_; }

 private:
  // Only a visible QMessageBox that is the active modal widget is answered. A modal dialog of
  // another class fails the cast and is left alone, so a dialog's own OK still waits for the test.
  void answer_open_box(QMessageBox::StandardButton answer) {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // A hidden box can still be the modal widget briefly while it closes; skipping it keeps that
    // box from being recorded twice.
    if (!box || !box->isVisible()) return;
    seen_.push_back({box->text(), box->windowTitle(), box->icon(), box->standardButtons(),
                     box->standardButton(box->defaultButton())});
    // Escape lets the box choose its own escape answer, which is what the message-box table checks
    // for each button set.
    if (answer == QMessageBox::NoButton) {
      QTest::keyClick(box, Qt::Key_Escape);
    } else {
      // Precondition: `answer` must be one of the buttons the open box shows.
      box->button(answer)->click();
    }
  }

  // Destroying the watcher destroys the timer, so boxes stop being answered when the watcher goes
  // out of scope.
  QTimer timer_;
  std::vector<seen_box> seen_;
};

// A missing child is reported as a non-fatal failure that carries the name, and the helper then
// returns nullptr.
template <class T>
T* find(const QWidget& parent, const char* name) {
  T* child = parent.findChild<T*>(QString::fromUtf8(name));
  EXPECT_NE(child, nullptr) << name;
  return child;
}

// Shows the window and makes it the active one, so focus changes happen as
// they do on a desktop.
void show_active(QWidget& window) {
  // The window is both shown and made active because focus-in and focus-out events, which the
  // controls react to, only arrive in an active window.
  window.show();
  QApplication::setActiveWindow(&window);
  // A gtest ASSERT inside a void helper returns only from the helper, so the calling test keeps
  // running after a failure here.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

// Types into whatever holds the focus, one key at a time, so the focus may
// move while typing.
void type_keys(const QString& keys) {
  // The focus widget is looked up again for every character, so keys follow the focus when a
  // control moves it in the middle of the text. For example, "1.2" goes to the first number until
  // '.' moves the focus on.
  for (QChar c : keys) {
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    // toLatin1 narrows each character to one byte, so only Latin-1 text can be typed this way.
    QTest::keyClick(target, c.toLatin1());
  }
}

// Counterpart of type_keys for named keys such as Return or Backspace, sent to the current focus.
void press_key(Qt::Key key) {
  QWidget* target = QApplication::focusWidget();
  ASSERT_NE(target, nullptr);
  QTest::keyClick(target, key);
}

// The four number fields of an address control, first to last.
std::vector<QLineEdit*> octets_of(const ip_address_edit& edit) {
  // Every QLineEdit below the control counts, in findChildren order. The tests index the result 0
  // to 3 and take that order as left to right.
  std::vector<QLineEdit*> octets;
  for (QLineEdit* octet : edit.findChildren<QLineEdit*>()) octets.push_back(octet);
  return octets;
}

// ---------------------------------------------------------------- message box

struct box_case {
  // Shown by SCOPED_TRACE so a failure names its row.
  const char* name;
  shell_message message;
  // Passed on to box_watcher as its answer.
  QMessageBox::StandardButton press;  // NoButton: Escape
  // What show_message_box must return after that press.
  box_answer expected;
  QMessageBox::Icon icon;
  QMessageBox::StandardButtons buttons;
  // The Qt button the box must show as default; it is checked separately from the button that gets
  // pressed.
  QMessageBox::StandardButton default_button;
};

TEST(message_box, ShowsTheMessageAndAnswersWithTheButton) {
  // Escape gives ok for an OK-only box, cancel for OK/Cancel and no for Yes/No. Without
  // box_default the first button is the default, and box_default::second moves it to No.
  const box_case cases[] = {
      {"ok only",
       {u"Line one\r\nline two", u"Error", box_icon::error, box_buttons::ok},
       QMessageBox::Ok,
       box_answer::ok,
       QMessageBox::Critical,
       QMessageBox::Ok,
       QMessageBox::Ok},
      {"escape on ok only",
       {u"Text", u"Message", box_icon::none, box_buttons::ok},
       QMessageBox::NoButton,
       box_answer::ok,
       QMessageBox::NoIcon,
       QMessageBox::Ok,
       QMessageBox::Ok},
      {"ok of ok/cancel",
       {u"Go?", u"Warning", box_icon::warning, box_buttons::ok_cancel},
       QMessageBox::Ok,
       box_answer::ok,
       QMessageBox::Warning,
       QMessageBox::Ok | QMessageBox::Cancel,
       QMessageBox::Ok},
      {"cancel of ok/cancel",
       {u"Go?", u"Warning", box_icon::warning, box_buttons::ok_cancel},
       QMessageBox::Cancel,
       box_answer::cancel,
       QMessageBox::Warning,
       QMessageBox::Ok | QMessageBox::Cancel,
       QMessageBox::Ok},
      {"escape of ok/cancel",
       {u"Go?", u"Warning", box_icon::warning, box_buttons::ok_cancel},
       QMessageBox::NoButton,
       box_answer::cancel,
       QMessageBox::Warning,
       QMessageBox::Ok | QMessageBox::Cancel,
       QMessageBox::Ok},
      {"yes, no first",
       {u"Sure?", u"Warning", box_icon::warning, box_buttons::yes_no, box_default::second},
       QMessageBox::Yes,
       box_answer::yes,
       QMessageBox::Warning,
       QMessageBox::Yes | QMessageBox::No,
       QMessageBox::No},
      {"no",
       {u"Sure?", u"Warning", box_icon::warning, box_buttons::yes_no},
       QMessageBox::No,
       box_answer::no,
       QMessageBox::Warning,
       QMessageBox::Yes | QMessageBox::No,
       QMessageBox::Yes},
      {"escape of yes/no",
       {u"Sure?", u"Warning", box_icon::warning, box_buttons::yes_no},
       QMessageBox::NoButton,
       box_answer::no,
       QMessageBox::Warning,
       QMessageBox::Yes | QMessageBox::No,
       QMessageBox::Yes},
  };
  // A fresh watcher per row keeps each row's recorded boxes apart.
  for (const box_case& c : cases) {
    SCOPED_TRACE(c.name);
    box_watcher watcher(c.press);
    // Blocks until the watcher answers; a null parent makes the box top-level.
    box_answer answer = show_message_box(nullptr, c.message);
    EXPECT_EQ(answer, c.expected);
    // Exactly one box per call, so a second box after the answer would fail the row.
    ASSERT_EQ(watcher.seen().size(), 1u);
    EXPECT_EQ(watcher.seen()[0].caption, QString::fromStdU16String(c.message.caption));
    EXPECT_EQ(watcher.seen()[0].icon, c.icon);
    // CRLF line ends become LF only, for example "Line one\r\nline two" becomes "Line one\nline
    // two", and no lone carriage return may remain.
    EXPECT_FALSE(watcher.seen()[0].text.contains(QChar(u'\r')));
    QString expected_text = QString::fromStdU16String(c.message.text);
    expected_text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    EXPECT_EQ(watcher.seen()[0].text, expected_text);
    EXPECT_EQ(watcher.seen()[0].buttons, c.buttons);
    EXPECT_EQ(watcher.seen()[0].default_button, c.default_button);
  }
}

// ----------------------------------------------------------- address control

struct address_window {
  // The window comes first among the members so it is built before the layout that takes it and
  // destroyed last. The widgets, destroyed earlier, take themselves out of it first, so the window
  // never deletes these stack objects.
  QWidget window;
  QVBoxLayout layout{&window};
  // Added to the layout first, it holds the focus position just before the control, so Tab from it
  // enters the control's first number.
  QLineEdit other;  // before the control in the tab order
  ip_address_edit address;
  address_window() {
    layout.addWidget(&other);
    layout.addWidget(&address);
  }
  // The control entered as a technician does: Tab from the field before.
  void tab_in() {
    // Tab is sent from the other field rather than focusing the number directly, so the control
    // receives a Tab focus reason; the selection test depends on that reason.
    other.setFocus(Qt::OtherFocusReason);
    QTest::keyClick(&other, Qt::Key_Tab);
  }
};

TEST(ip_address_edit, BlankUntilANumberIsEntered) {
  address_window w;
  // A new control holds no numbers, so it reports blank and an empty text.
  EXPECT_TRUE(w.address.is_blank());
  EXPECT_EQ(w.address.text(), "");

  w.address.set_text("10.1.2.3");
  EXPECT_FALSE(w.address.is_blank());
  EXPECT_EQ(w.address.text(), "10.1.2.3");
  // The second number field shows "1", so set_text spreads the four parts over the fields.
  EXPECT_EQ(octets_of(w.address)[1]->text(), QStringLiteral("1"));

  w.address.clear();
  EXPECT_TRUE(w.address.is_blank());

  // One number alone makes the control non-blank; the others read as 0.
  show_active(w.window);
  // The third field is focused directly so that only it receives a number and the other three stay
  // empty.
  octets_of(w.address)[2]->setFocus(Qt::MouseFocusReason);
  type_keys(QStringLiteral("7"));
  EXPECT_FALSE(w.address.is_blank());
  EXPECT_EQ(w.address.text(), "0.0.7.0");
}

TEST(ip_address_edit, TextThatIsNoAddressLeavesItBlank) {
  for (const char* text : {"", "1.2.3", "1.2.3.256", "a.b.c.d", "1.2.3.4.5"}) {
    SCOPED_TRACE(text);
    ip_address_edit edit;
    edit.set_text("9.9.9.9");
    edit.set_text(text);
    EXPECT_TRUE(edit.is_blank());
  }
}

// Sends the table's keys to whatever holds the focus, as key events.
void play_keys(const std::string& keys) {
  // Key names in braces map to Qt keys. "{paste:TEXT}" puts TEXT on the clipboard and presses
  // Ctrl+V. Any other character is sent as itself, so "1{bs}2" sends '1', Backspace, '2'.
  const std::pair<const char*, Qt::Key> named[] = {
      {"{bs}", Qt::Key_Backspace}, {"{del}", Qt::Key_Delete}, {"{left}", Qt::Key_Left},
      {"{right}", Qt::Key_Right},  {"{home}", Qt::Key_Home},  {"{end}", Qt::Key_End}};
  std::size_t i = 0;
  while (i < keys.size()) {
    // As in type_keys, each token goes to the widget that holds the focus at that moment.
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    // The text between the colon and the next '}' is pasted. For "{paste:1.2}" at i = 0, close is
    // 10 and substr(7, 3) gives "1.2"; i then moves to 11.
    if (keys.compare(i, 7, "{paste:") == 0) {
      const std::size_t close = keys.find('}', i);
      QApplication::clipboard()->setText(QString::fromStdString(keys.substr(i + 7, close - i - 7)));
      QTest::keyClick(target, Qt::Key_V, Qt::ControlModifier);
      i = close + 1;
      continue;
    }
    bool was_named = false;
    for (const auto& [name, key] : named) {
      const std::string n = name;
      // Names are matched at position i only. A '{' that starts no known name falls through and is
      // typed as a plain character.
      if (keys.compare(i, n.size(), n) == 0) {
        QTest::keyClick(target, key);
        i += n.size();
        was_named = true;
        break;
      }
    }
    if (!was_named) QTest::keyClick(target, keys[i++]);
  }
}

// The table that the entry model is tested with, here as key events on the
// real control: what the technician types is what the control holds.
TEST(ip_address_edit, KeystrokeTable) {
  address_window w;
  show_active(w.window);
  // One control serves all rows: each row first resets the text and enters by Tab, so no selection
  // or focus carries over from the row before.
  for (const ip_entry_case& c : IP_ENTRY_CASES) {
    SCOPED_TRACE(c.name);
    w.address.set_text(c.start);
    w.tab_in();
    // Every key sequence starts in the first number, entered by Tab.
    ASSERT_EQ(QApplication::focusWidget(), octets_of(w.address)[0]);
    play_keys(c.keys);
    EXPECT_EQ(w.address.text(), c.expected) << "keys " << c.keys;
    // The fields show exactly what the control reports.
    std::string shown;
    for (QLineEdit* octet : octets_of(w.address)) {
      shown += (shown.empty() ? "" : ".") + std::to_string(octet->text().toInt());
    }
    EXPECT_EQ(shown, c.expected);
  }
}

TEST(ip_address_edit, EnteredByTabTheFirstNumberIsSelected) {
  address_window w;
  show_active(w.window);
  w.address.set_text("10.200.1.20");
  w.tab_in();
  // Entering by Tab selects the whole first number, so typing replaces it.
  EXPECT_EQ(octets_of(w.address)[0]->selectedText(), QStringLiteral("10"));
  // '1' replaces the selected "10", and '.' moves on to the next field, which selects its number
  // in turn.
  type_keys(QStringLiteral("1."));
  EXPECT_EQ(QApplication::focusWidget(), octets_of(w.address)[1]);
  EXPECT_EQ(octets_of(w.address)[1]->selectedText(), QStringLiteral("200"));
}

TEST(ip_address_edit, AClickPlacesTheCaret) {
  address_window w;
  show_active(w.window);
  w.address.set_text("10.200.1.20");
  QLineEdit* second = octets_of(w.address)[1];
  // A click at the right edge of "200" puts the caret after it, unselected.
  QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(second->width() - 2, second->height() / 2));
  EXPECT_EQ(QApplication::focusWidget(), second);
  EXPECT_FALSE(second->hasSelectedText());
  // Backspace with the caret after "200" removes its last digit, which the control's text then
  // shows as 20.
  QTest::keyClick(second, Qt::Key_Backspace);
  EXPECT_EQ(w.address.text(), "10.20.1.20");
}

TEST(ip_address_edit, ClampIsHeardAndSeen) {
  address_window w;
  show_active(w.window);
  w.tab_in();
  // Typing the third digit makes 300. The field then shows 255 and the focus is on the second
  // number, checked below.
  type_keys(QStringLiteral("300"));
  EXPECT_EQ(octets_of(w.address)[0]->text(), QStringLiteral("255"));
  EXPECT_EQ(QApplication::focusWidget(), octets_of(w.address)[1]);
  EXPECT_TRUE(QToolTip::isVisible());
  EXPECT_EQ(QToolTip::text(), QStringLiteral("300 is above 255; the number was set to 255."));
  // The tooltip is global to the application, so it is hidden to keep it out of later tests.
  QToolTip::hideText();
}

TEST(ip_address_edit, ContextMenuPasteFillsAllFour) {
  address_window w;
  show_active(w.window);
  w.address.set_text("10.200.1.20");
  QLineEdit* third = octets_of(w.address)[2];
  third->setFocus(Qt::MouseFocusReason);
  // The spaces around the address test that pasting trims them before splitting the text into four
  // numbers.
  QApplication::clipboard()->setText(QStringLiteral(" 172.16.5.9 "));
  bool chose = false;
  // A zero-time timer runs inside the context menu's own event loop, which sendEvent below enters
  // and which blocks until the menu closes.
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    for (QAction* a : menu->actions()) {
      // The line edit's undo would bring back what the control refused.
      EXPECT_NE(a->objectName(), QStringLiteral("edit-undo"));
      if (a->objectName() == QStringLiteral("edit-paste")) {
        chose = true;
        // Triggering paste in the third field must fill all four numbers, not only that field.
        a->trigger();
      }
    }
    menu->close();
  });
  // A mouse-reason event at (2, 2) in the third field, with the matching global position.
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), third->mapToGlobal(QPoint(2, 2)));
  // Returns only after the timer callback has closed the menu, so `chose` is set by the time it is
  // checked.
  QApplication::sendEvent(third, &event);
  EXPECT_TRUE(chose);
  EXPECT_EQ(w.address.text(), "172.16.5.9");
}

TEST(ip_address_edit, FocusLeftOnlyWhenTheWholeControlIsLeft) {
  address_window w;
  show_active(w.window);
  // focus_left is counted through the spy.
  QSignalSpy left(&w.address, &ip_address_edit::focus_left);
  std::vector<QLineEdit*> octets = octets_of(w.address);
  octets[0]->setFocus();
  type_keys(QStringLiteral("1.2.3"));
  octets[0]->setFocus();
  EXPECT_EQ(left.count(), 0);
  // Focus now moves outside the control, so the signal fires exactly once.
  w.other.setFocus();
  EXPECT_EQ(left.count(), 1);
}

// ------------------------------------------------------------- number field

// The firmware field of the info dialog: hexadecimal, 0 to FFFF.
constexpr std::uint32_t hex_field_flags =
    (std::uint32_t{NUMEDIT_HEX} << NUMEDIT_TYPE_SHIFT) | NUMEDIT_HAS_MIN | NUMEDIT_HAS_MAX;

struct number_window {
  QWidget window;
  QVBoxLayout layout{&window};
  number_edit number;
  QLineEdit other;
  // The defaults build the firmware field; tests that need another kind pass their own flags and
  // bounds.
  explicit number_window(std::uint32_t flags = hex_field_flags, std::optional<double> minimum = 0.0,
                         std::optional<double> maximum = 65535.0)
      : number(flags, minimum, maximum) {
    layout.addWidget(&number);
    // Added after the number field, the plain field gives the tests somewhere to move the focus so
    // the number field loses it.
    layout.addWidget(&other);
  }
};

// Renders the widget and tests the first and last pixel of its middle row; both must have the
// exact marker colour, so a frame on one side only does not count.
bool has_red_frame(QWidget& w) {
  QImage image = w.grab().toImage();
  return image.pixelColor(0, image.height() / 2) == QColor(255, 32, 32) &&
         image.pixelColor(image.width() - 1, image.height() / 2) == QColor(255, 32, 32);
}

TEST(number_edit, StartsNormalised) {
  number_window w;
  // With a minimum given, a new field shows the normalised value "0" rather than an empty text.
  EXPECT_EQ(w.number.text(), QStringLiteral("0"));
  EXPECT_FALSE(w.number.invalid());
}

TEST(number_edit, RefusesCharactersTheFilterRefuses) {
  number_window w;
  show_active(w.window);
  w.number.setFocus();
  // 'G' is no hexadecimal digit and is dropped on its own, while the digits around it are kept.
  type_keys(QStringLiteral("1G2"));
  EXPECT_EQ(w.number.text(), QStringLiteral("12"));
}

TEST(number_edit, RefusesAPasteTheFilterRefuses) {
  number_window w;
  show_active(w.window);
  w.number.setFocus();
  type_keys(QStringLiteral("AB"));
  QApplication::clipboard()->setText(QStringLiteral("1X"));
  // The paste is refused as a whole, so the text stays "AB" and does not become "AB1".
  w.number.paste();
  EXPECT_EQ(w.number.text(), QStringLiteral("AB"));
  QApplication::clipboard()->setText(QStringLiteral("1FFFF"));
  w.number.selectAll();
  // Every character of "1FFFF" is a hex digit, so the paste is taken even though 0x1FFFF is above
  // FFFF; the range is only marked, as the next line checks.
  w.number.paste();
  EXPECT_EQ(w.number.text(), QStringLiteral("1FFFF"));
  EXPECT_TRUE(w.number.invalid());
}

TEST(number_edit, OutOfRangeTextIsKeptMarkedAndClampedOnFocusLoss) {
  number_window w;
  show_active(w.window);
  w.number.setFocus();
  // Out-of-range text stays exactly as typed while the field has the focus.
  type_keys(QStringLiteral("1FFFF"));
  EXPECT_EQ(w.number.text(), QStringLiteral("1FFFF"));
  EXPECT_TRUE(w.number.invalid());
  EXPECT_TRUE(has_red_frame(w.number));

  // Removing the last digit gives 0x1FFF = 8191, inside 0 to 65535, so the mark clears at once,
  // without waiting for focus loss.
  press_key(Qt::Key_Backspace);  // "1FFF" is in range again
  EXPECT_FALSE(w.number.invalid());
  type_keys(QStringLiteral("F"));
  EXPECT_TRUE(w.number.invalid());

  // Losing the focus clamps 0x1FFFF to the maximum 0xFFFF = 65535 and clears the mark and the
  // frame.
  w.other.setFocus();
  EXPECT_EQ(w.number.text(), QStringLiteral("FFFF"));
  EXPECT_FALSE(w.number.invalid());
  EXPECT_FALSE(has_red_frame(w.number));
  numedit_value v{};
  // get returns 0 on success and fills the value.
  ASSERT_EQ(w.number.get(&v), 0);
  EXPECT_EQ(v.u, 65535u);
}

TEST(number_edit, NoRedFrameWhileDisabled) {
  number_window w;
  show_active(w.window);
  w.number.setFocus();
  type_keys(QStringLiteral("1FFFF"));
  ASSERT_TRUE(w.number.invalid());
  // Disabling the field hides the frame even though invalid() is still true.
  w.number.setEnabled(false);
  EXPECT_FALSE(has_red_frame(w.number));
}

TEST(number_edit, EnterNormalisesAndSelectsAllWithoutLeaving) {
  number_window w;
  show_active(w.window);
  QSignalSpy entered(&w.number, &number_edit::entered);
  w.number.setFocus();
  // Lower-case "abcde" is 0xABCDE = 703710, above the maximum, so Enter clamps it to 0xFFFF and
  // shows it in upper case.
  type_keys(QStringLiteral("abcde"));
  press_key(Qt::Key_Return);
  EXPECT_EQ(w.number.text(), QStringLiteral("FFFF"));
  EXPECT_EQ(w.number.selectedText(), QStringLiteral("FFFF"));
  // Enter stays in the field and emits entered once, instead of moving on.
  EXPECT_EQ(QApplication::focusWidget(), &w.number);
  EXPECT_EQ(entered.count(), 1);
}

TEST(number_edit, FocusGainSelectsAll) {
  number_window w;
  // The value is set before the window is shown, so a value set up front is shown as its hex
  // digits "637".
  w.number.set(numedit_value{.u = 0x637});
  show_active(w.window);
  w.other.setFocus();
  // Focus gained by mouse reason also selects the whole text.
  w.number.setFocus(Qt::MouseFocusReason);
  EXPECT_EQ(w.number.selectedText(), QStringLiteral("637"));
}

TEST(number_edit, SetClampsAndLeavesAnEqualTextAlone) {
  number_window w;
  // 0x12345 is above the maximum and is shown clamped to "FFFF".
  w.number.set(numedit_value{.u = 0x12345});
  EXPECT_EQ(w.number.text(), QStringLiteral("FFFF"));
  w.number.setCursorPosition(2);
  // Setting a value whose text equals the shown text leaves the text alone, so the caret stays
  // where it was.
  w.number.set(numedit_value{.u = 0xFFFF});
  EXPECT_EQ(w.number.cursorPosition(), 2);
  // A null output pointer is refused with RC_INVALID_HANDLE.
  EXPECT_EQ(w.number.get(nullptr), RC_INVALID_HANDLE);
}

TEST(number_edit, KeypadDecimalKeyTypesTheLocaleSeparator) {
  // The low bits carry the value 2 together with the real type, and neither bound is given.
  constexpr std::uint32_t real_two_places = 2 | (std::uint32_t{NUMEDIT_REAL} << NUMEDIT_TYPE_SHIFT);
  number_window w(real_two_places, std::nullopt, std::nullopt);
  show_active(w.window);
  w.number.setFocus();
  w.number.clear();
  type_keys(QStringLiteral("3"));
  // The keypad modifier marks this as the keypad's decimal key; the field must insert
  // numedit_decimal_separator(), whatever key the locale puts there.
  QTest::keyClick(&w.number, Qt::Key_Comma, Qt::KeypadModifier);
  type_keys(QStringLiteral("5"));
  QString expected = QStringLiteral("3") + QChar(numedit_decimal_separator()) + QStringLiteral("5");
  EXPECT_EQ(w.number.text(), expected);
}

// The controls Tab visits from the first one, by object name (a number of
// an address control counts as the control).
QStringList tab_order(QWidget& dialog, const char* first, int steps) {
  // Focus starts with a Tab reason, so the first control reacts as if it had been reached by Tab.
  QStringList names;
  find<QWidget>(dialog, first)->setFocus(Qt::TabFocusReason);
  for (int i = 0; i < steps; ++i) {
    QWidget* focus = QApplication::focusWidget();
    // If nothing holds the focus the walk stops early and returns fewer names than steps.
    if (!focus) break;
    QWidget* named = focus;
    while (named && named->objectName().isEmpty()) named = named->parentWidget();
    names << (named ? named->objectName() : QString());
    QTest::keyClick(focus, Qt::Key_Tab);
  }
  return names;
}

// -------------------------------------------------------------- Assign IP

// A subnet test that says every address is on a local subnet (0) or none
// is (1), so no real interface list is asked.
subnet_test subnet_answer(int answer) {
  // Both addresses handed to the test are ignored; only the fixed answer counts.
  return [answer](std::uint32_t, std::uint32_t) { return answer; };
}

assign_ip_request by_mac_request() {
  // The request that every Assign IP test starts from; the tests change single fields of it as
  // needed.
  return assign_ip_request_from_record(assign_by_mac_template_record(), true);
}

TEST(assign_ip_view, AssignByMacStartsFromTheTemplate) {
  assign_ip_request request = by_mac_request();
  // subnet_answer(0) means every address counts as local, so no subnet question appears.
  assign_ip_view view(request, nullptr, subnet_answer(0));
  EXPECT_EQ(view.windowTitle(), QStringLiteral("Assign IP"));
  EXPECT_TRUE(find<QRadioButton>(view, "auto")->isChecked());
  EXPECT_FALSE(find<QRadioButton>(view, "fixed")->isChecked());
  EXPECT_EQ(find<ip_address_edit>(view, "address")->text(), "192.168.91.60");
  EXPECT_EQ(find<ip_address_edit>(view, "mask")->text(), "255.255.255.0");
  EXPECT_EQ(find<ip_address_edit>(view, "gateway")->text(), "0.0.0.0");
  QLineEdit* mac = find<QLineEdit>(view, "mac");
  EXPECT_EQ(mac->text(), QStringLiteral("000000000000"));
  EXPECT_TRUE(mac->isEnabled());
  // The MAC field allows up to 20 characters, enough for a MAC written with separators as well as
  // plain digits.
  EXPECT_EQ(mac->maxLength(), 20);
}

TEST(assign_ip_view, TabVisitsTheControlsInTheirOrder) {
  assign_ip_request request = by_mac_request();
  // Fixed addressing is chosen, so the three address controls are enabled and Tab can reach them.
  request.automatic = false;
  assign_ip_view view(request, nullptr, subnet_answer(0));
  show_active(view);
  EXPECT_EQ(tab_order(view, "fixed", 7),
            QStringList({"fixed", "address", "mask", "gateway", "mac", "ok", "cancel"}));
}

TEST(assign_ip_view, FixedFieldsFollowTheChoice) {
  assign_ip_request request = by_mac_request();
  // With by_mac false the MAC field starts disabled.
  request.by_mac = false;
  assign_ip_view view(request, nullptr, subnet_answer(0));
  EXPECT_FALSE(find<QLineEdit>(view, "mac")->isEnabled());
  const char* fields[] = {"address", "mask", "gateway"};
  // The labels of the three fields follow them; the MAC label never does.
  auto labels_enabled = [&view](bool expected) {
    int seen = 0;
    for (QLabel* label : view.findChildren<QLabel*>()) {
      QString text = label->text();
      if (text == QStringLiteral("Used MAC address:")) {
        EXPECT_TRUE(label->isEnabled());
      } else if (text == QStringLiteral("IP address:") || text == QStringLiteral("Subnet mask:") ||
                 text == QStringLiteral("Default gateway:")) {
        EXPECT_EQ(label->isEnabled(), expected) << text.toStdString();
        ++seen;
      }
    }
    EXPECT_EQ(seen, 3);
  };
  for (const char* f : fields) EXPECT_FALSE(find<ip_address_edit>(view, f)->isEnabled()) << f;
  labels_enabled(false);

  // Choosing fixed unchecks auto and enables the three fields and their labels; choosing auto
  // again disables the fields.
  find<QRadioButton>(view, "fixed")->click();
  EXPECT_FALSE(find<QRadioButton>(view, "auto")->isChecked());
  for (const char* f : fields) EXPECT_TRUE(find<ip_address_edit>(view, f)->isEnabled()) << f;
  labels_enabled(true);

  find<QRadioButton>(view, "auto")->click();
  for (const char* f : fields) EXPECT_FALSE(find<ip_address_edit>(view, f)->isEnabled()) << f;
}

struct check_case {
  const char* address;
  const char* mask;
  const char* gateway;
  const char* mac;
  // The text of the warning that OK must show for this row.
  const char* message;  // nullptr: accepted
};

TEST(assign_ip_view, OkShowsTheFirstBrokenRuleAndStaysOpen) {
  const check_case cases[] = {
      {"127.0.0.1", "255.0.0.0", "0.0.0.0", "001122334455", "Invalid IP address."},
      {"", "255.0.0.0", "0.0.0.0", "001122334455", "Invalid IP address."},
      {"172.16.1.1", "255.0.0.0", "0.0.0.0", "001122334455", "Invalid subnet mask."},
      {"192.168.1.5", "", "0.0.0.0", "001122334455", "Invalid subnet mask."},
      {"192.168.1.5", "255.255.255.0", "192.168.1.255", "001122334455", "Invalid Gateway address."},
      {"192.168.1.5", "255.255.255.0", "0.0.0.0", "000000000000", "Invalid MAC address."},
      {"192.168.1.5", "255.255.255.0", "0.0.0.0", "0011223344", "Invalid MAC address."},
      {"10.1.2.3", "255.255.252.0", "10.1.0.1", "00-11-22-33-44-55", nullptr},
  };
  for (const check_case& c : cases) {
    // The trace joins the four inputs, so a failure names its row.
    SCOPED_TRACE(c.address + std::string(" ") + c.mask + " " + c.gateway + " " + c.mac);
    assign_ip_request request = by_mac_request();
    assign_ip_view view(request, nullptr, subnet_answer(0));
    view.show();
    find<ip_address_edit>(view, "address")->set_text(c.address);
    find<ip_address_edit>(view, "mask")->set_text(c.mask);
    find<ip_address_edit>(view, "gateway")->set_text(c.gateway);
    find<QLineEdit>(view, "mac")->setText(QString::fromUtf8(c.mac));
    // Built after the fields are filled, so only boxes opened by the OK click are recorded.
    box_watcher watcher;
    find<QPushButton>(view, "ok")->click();
    if (c.message) {
      ASSERT_EQ(watcher.seen().size(), 1u);
      EXPECT_EQ(watcher.seen()[0].text, QString::fromUtf8(c.message));
      EXPECT_EQ(watcher.seen()[0].caption, QStringLiteral("Warning"));
      EXPECT_EQ(watcher.seen()[0].icon, QMessageBox::Warning);
      EXPECT_TRUE(view.isVisible());
      // A refused OK writes nothing back into the request.
      EXPECT_EQ(request.address, "192.168.91.60");  // untouched
    } else {
      EXPECT_TRUE(watcher.seen().empty());
      EXPECT_FALSE(view.isVisible());
      EXPECT_EQ(view.result(), QDialog::Accepted);
      EXPECT_TRUE(request.automatic);  // automatic still chosen, values checked all the same
      EXPECT_EQ(request.address, "10.1.2.3");
      EXPECT_EQ(request.mask, "255.255.252.0");
      EXPECT_EQ(request.gateway, "10.1.0.1");
      const std::uint8_t mac[] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
      // The dashed MAC text becomes the six bytes 00 11 22 33 44 55.
      EXPECT_EQ(std::memcmp(request.mac.data(), mac, sizeof mac), 0);
    }
  }
}

TEST(assign_ip_view, AnAddressOffTheLocalSubnetsIsAskedAbout) {
  struct question_case {
    QMessageBox::StandardButton answer;
    bool accepted;
  };
  for (question_case c :
       {question_case{QMessageBox::Ok, true}, question_case{QMessageBox::Cancel, false}}) {
    assign_ip_request request = by_mac_request();
    // subnet_answer(1) puts every address off the local subnets, so OK asks about it.
    assign_ip_view view(request, nullptr, subnet_answer(1));
    view.show();
    // Fixed is chosen here, so accepting the question writes automatic as false.
    find<QRadioButton>(view, "fixed")->click();
    find<ip_address_edit>(view, "address")->set_text("10.0.0.7");
    find<ip_address_edit>(view, "mask")->set_text("255.0.0.0");
    find<QLineEdit>(view, "mac")->setText(QStringLiteral("001122334455"));
    box_watcher watcher(c.answer);
    find<QPushButton>(view, "ok")->click();
    ASSERT_EQ(watcher.seen().size(), 1u);  // the question, and no message after Cancel
    // It names the address typed, and Enter does not go on.
    EXPECT_EQ(watcher.seen()[0].text,
              QString::fromStdU16String(not_on_local_subnet_question("10.0.0.7").text));
    // The default button is Cancel, so Enter on the question does not go on.
    EXPECT_EQ(watcher.seen()[0].default_button, QMessageBox::Cancel);
    // Cancel closes only the question; the dialog stays open and the request keeps the template
    // address.
    EXPECT_EQ(view.isVisible(), !c.accepted);
    EXPECT_EQ(request.address, c.accepted ? "10.0.0.7" : "192.168.91.60");
    EXPECT_EQ(request.automatic, !c.accepted);
  }
}

TEST(assign_ip_view, LeavingTheAddressFillsOnlyABlankMask) {
  struct fill_case {
    const char* mask_before;
    const char* typed;
    const char* mask_after;
  };
  const fill_case cases[] = {
      {"", "150.1.2.3", "255.255.0.0"},    {"", "10.1.2.3", "255.0.0.0"},
      {"", "200.1.2.3", "255.255.255.0"},  {"", "230.1.2.3", ""},  // no class, no mask
      {"0.0.0.0", "150.1.2.3", "0.0.0.0"}, {"255.255.255.0", "10.1.2.3", "255.255.255.0"},
  };
  for (const fill_case& c : cases) {
    SCOPED_TRACE(c.typed + std::string(" mask ") + c.mask_before);
    assign_ip_request request = by_mac_request();
    request.automatic = false;
    assign_ip_view view(request, nullptr, subnet_answer(0));
    show_active(view);
    auto* address = find<ip_address_edit>(view, "address");
    auto* mask = find<ip_address_edit>(view, "mask");
    address->clear();
    mask->set_text(c.mask_before);
    octets_of(*address)[0]->setFocus();
    type_keys(QString::fromUtf8(c.typed));
    EXPECT_EQ(mask->text(), c.mask_before);  // nothing happens while typing
    // Moving the focus to the gateway leaves the address control, which is when the fill happens.
    find<ip_address_edit>(view, "gateway")->setFocus();
    EXPECT_EQ(mask->text(), c.mask_after);
  }
}

// Tearing the dialog down while the address holds the focus must not run
// the mask fill on controls that are already gone (the sanitizer run shows
// such a use).
TEST(assign_ip_view, DestroyedWithTheFocusInTheAddress) {
  assign_ip_request request = by_mac_request();
  request.automatic = false;
  auto view = std::make_unique<assign_ip_view>(request, nullptr, subnet_answer(0));
  show_active(*view);
  auto* address = find<ip_address_edit>(*view, "address");
  address->clear();
  // A blank mask and the typed "150" set up the case in which losing the focus would fill the
  // mask.
  find<ip_address_edit>(*view, "mask")->clear();
  octets_of(*address)[0]->setFocus();
  type_keys(QStringLiteral("150"));
  // Destroying the dialog takes the focus away from the address while the dialog's controls are
  // being torn down.
  view.reset();
  // Nothing keeps the focus once the only window is gone.
  EXPECT_EQ(QApplication::focusWidget(), nullptr);
}

TEST(assign_ip_view, RunReturnsOneOnlyForAnAcceptedOk) {
  assign_ip_request request = by_mac_request();
  request.automatic = false;
  request.by_mac = false;
  // Fixed addressing, no MAC and a valid address, so OK passes the checks with subnet_answer(0).
  request.address = "192.168.1.5";
  // Cancel first, then OK on a fresh run.
  for (const char* button : {"cancel", "ok"}) {
    // The click is queued before the call, so it runs inside the dialog's modal loop.
    QTimer::singleShot(0, [button] {
      QWidget* dialog = QApplication::activeModalWidget();
      ASSERT_NE(dialog, nullptr);
      find<QPushButton>(*dialog, button)->click();
    });
    int result = run_assign_ip_view(nullptr, request, {}, subnet_answer(0));
    // run_assign_ip_view returns 0 for Cancel and 1 for an accepted OK.
    EXPECT_EQ(result, std::string(button) == "ok" ? 1 : 0) << button;
  }
}

// ------------------------------------------------------------------ serial

QStringList entries(const QComboBox& list) {
  // Item texts in list order, so a test can compare a whole list at once.
  QStringList texts;
  for (int i = 0; i < list.count(); ++i) texts << list.itemText(i);
  return texts;
}

TEST(serial_view, Mota7ShowsItsRatesAndAFixedFormat) {
  // The record's format says 7 bits, Odd, 2 stop bits; a MOTA7 shows 8/None/1.
  serial_settings record{2, 8, 0x1A, 0};
  // The format lists show the fixed 8/None/1 and are disabled; only the rate list can be changed.
  serial_view view(record);
  EXPECT_EQ(view.windowTitle(), QStringLiteral("Serial configuration"));
  auto* baud = find<QComboBox>(view, "baud");
  EXPECT_EQ(entries(*baud), QStringList({"115200", "230400", "460800", "921600"}));
  EXPECT_EQ(baud->currentText(), QStringLiteral("230400"));
  EXPECT_TRUE(baud->isEnabled());
  const std::pair<const char*, const char*> format[] = {
      {"data_bits", "8"}, {"parity", "None"}, {"stop_bits", "1"}};
  for (const auto& [name, shown] : format) {
    auto* list = find<QComboBox>(view, name);
    EXPECT_EQ(list->currentText(), QString::fromUtf8(shown)) << name;
    EXPECT_FALSE(list->isEnabled()) << name;
  }
}

TEST(serial_view, OrdinaryUnitShowsEveryRateAndItsFormat) {
  serial_settings record{0, 3, 0x11, 0};  // 9600, 7 bits, Even, 1 stop bit
  serial_view view(record);
  auto* baud = find<QComboBox>(view, "baud");
  // The full list has 11 rates and starts at 1200.
  EXPECT_EQ(baud->count(), 11);
  EXPECT_EQ(baud->itemText(0), QStringLiteral("1200"));
  EXPECT_EQ(baud->currentText(), QStringLiteral("9600"));
  EXPECT_EQ(entries(*find<QComboBox>(view, "parity")), QStringList({"None", "Even", "Odd"}));
  EXPECT_EQ(find<QComboBox>(view, "data_bits")->currentText(), QStringLiteral("7"));
  EXPECT_EQ(find<QComboBox>(view, "parity")->currentText(), QStringLiteral("Even"));
  EXPECT_EQ(find<QComboBox>(view, "stop_bits")->currentText(), QStringLiteral("1"));
  for (const char* name : {"data_bits", "parity", "stop_bits"}) {
    EXPECT_TRUE(find<QComboBox>(view, name)->isEnabled()) << name;
  }
}

TEST(serial_view, SevenBitsWithoutParityIsRefused) {
  struct format_case {
    const char* data_bits;
    const char* parity;
    bool accepted;
    std::uint8_t line_format;
  };
  const format_case cases[] = {
      {"7", "None", false, 0},
      {"7", "Even", true, 0x11},
      {"7", "Odd", true, 0x12},
      {"8", "None", true, 0x00},
  };
  for (const format_case& c : cases) {
    SCOPED_TRACE(std::string(c.data_bits) + " " + c.parity);
    // Each row starts from a baud_index of 7; only an accepted OK changes it.
    serial_settings record{0, 7, 0, 0};
    serial_view view(record);
    view.show();
    // Selecting 57600 is stored as baud_index 6 on acceptance.
    find<QComboBox>(view, "baud")->setCurrentText(QStringLiteral("57600"));
    find<QComboBox>(view, "data_bits")->setCurrentText(QString::fromUtf8(c.data_bits));
    find<QComboBox>(view, "parity")->setCurrentText(QString::fromUtf8(c.parity));
    // Every row selects 2 stop bits, which adds 0x04 to every expected format byte.
    find<QComboBox>(view, "stop_bits")->setCurrentText(QStringLiteral("2"));
    box_watcher watcher;
    find<QPushButton>(view, "ok")->click();
    if (c.accepted) {
      EXPECT_TRUE(watcher.seen().empty());
      EXPECT_FALSE(view.isVisible());
      EXPECT_EQ(record.baud_index, 6);
      EXPECT_EQ(record.line_format, c.line_format | 0x04);
    } else {
      ASSERT_EQ(watcher.seen().size(), 1u);
      EXPECT_EQ(watcher.seen()[0].text,
                QStringLiteral("Combination of 7 databits and no parity is not allowed!"));
      EXPECT_EQ(watcher.seen()[0].caption, QStringLiteral("Error"));
      EXPECT_EQ(watcher.seen()[0].icon, QMessageBox::Critical);
      EXPECT_TRUE(view.isVisible());
      // A refused OK leaves the whole record, including the rate, as it was.
      EXPECT_EQ(record.baud_index, 7);  // untouched
    }
  }
}

TEST(serial_view, CancelLeavesTheRecord) {
  serial_settings record{0, 7, 0, 0};
  QTimer::singleShot(0, [] {
    QWidget* dialog = QApplication::activeModalWidget();
    ASSERT_NE(dialog, nullptr);
    // The rate is changed before Cancel, to show that changes in the dialog are not stored.
    find<QComboBox>(*dialog, "baud")->setCurrentIndex(0);
    find<QPushButton>(*dialog, "cancel")->click();
  });
  EXPECT_EQ(run_serial_view(nullptr, record), 0);
  EXPECT_EQ(record.baud_index, 7);
}

// -------------------------------------------------------------------- info

namespace io = dev_info_offset;

dev_info vqk6310_block() {
  dev_info block{};
  // The names are copied without their terminating zero; the rest of each field stays zero from
  // the value-initialised block.
  std::memcpy(block.bytes + io::device_name, "VQK6310", 7);
  std::memcpy(block.bytes + io::oem_name, "VQK6310", 7);
  std::memcpy(block.bytes + io::model, "TW9", 3);
  std::memcpy(block.bytes + io::serial_number, "12345678", 8);
  // The firmware number is stored low byte first, 0x37 then 0x06, which is 0x0637, shown as "637".
  block.bytes[io::firmware] = 0x37;
  block.bytes[io::firmware + 1] = 0x06;
  // The year is also low byte first: 2019 is 0x07E3, so the bytes are 0xE3 and 0x07.
  block.bytes[io::fw_year] = 2019 & 0xFF;
  block.bytes[io::fw_year + 1] = 2019 >> 8;
  block.bytes[io::fw_month] = 3;
  block.bytes[io::fw_day] = 5;
  return block;
}

TEST(info_view, Vqk6310BlockIsShownInItsFields) {
  dev_info block = vqk6310_block();
  info_view view(block);
  EXPECT_EQ(view.windowTitle(), QStringLiteral("Configure dev. info"));
  const std::pair<const char*, const char*> shown[] = {{"oem_name", "VQK6310"},
                                                       {"device_name", "VQK6310"},
                                                       {"model", "TW9"},
                                                       {"serial_number", "12345678"},
                                                       {"firmware", "637"},
                                                       {"firmware_date", "05.03.2019"},
                                                       {"sdata", ""}};
  for (const auto& [name, text] : shown) {
    EXPECT_EQ(find<QLineEdit>(view, name)->text(), QString::fromUtf8(text)) << name;
  }
}

TEST(info_view, TabVisitsTheFieldsInTheirOrder) {
  dev_info block{};
  info_view view(block);
  show_active(view);
  // Nine steps visit the seven fields and both buttons.
  EXPECT_EQ(tab_order(view, "oem_name", 9),
            QStringList({"oem_name", "device_name", "model", "serial_number", "firmware",
                         "firmware_date", "sdata", "ok", "cancel"}));
}

TEST(info_view, FieldsTakeTheirEntryLimits) {
  dev_info block{};
  info_view view(block);
  // The firmware field is missing from the list because it is a number field whose range is tested
  // elsewhere.
  const std::pair<const char*, int> limits[] = {{"oem_name", 16},      {"device_name", 16},
                                                {"model", 4},          {"serial_number", 8},
                                                {"firmware_date", 16}, {"sdata", 12}};
  for (const auto& [name, limit] : limits) {
    EXPECT_EQ(find<QLineEdit>(view, name)->maxLength(), limit) << name;
  }
}

TEST(info_view, FirmwareFieldIsTheHexNumberField) {
  dev_info block = vqk6310_block();
  info_view view(block);
  show_active(view);
  auto* firmware = find<number_edit>(view, "firmware");
  firmware->setFocus();
  firmware->selectAll();
  // The whole text is selected, so a refused 'G' must leave "637" and the selection in place.
  type_keys(QStringLiteral("G"));
  EXPECT_EQ(firmware->text(), QStringLiteral("637"));
  // The first '1' replaces the still selected text, so the field holds "1FFFF".
  type_keys(QStringLiteral("1FFFF"));
  EXPECT_TRUE(firmware->invalid());
  // Moving to the date field clamps the firmware to FFFF.
  find<QLineEdit>(view, "firmware_date")->setFocus();
  EXPECT_EQ(firmware->text(), QStringLiteral("FFFF"));
  numedit_value v{};
  ASSERT_EQ(firmware->get(&v), 0);
  EXPECT_EQ(v.u, 65535u);
}

TEST(info_view, OkStoresTheEditedFieldsUnchecked) {
  dev_info block = vqk6310_block();
  block.bytes[50] = 0xAA;  // not edited: written back as 0
  info_view view(block);
  view.show();
  // After OK the device name field holds "Pump" with the rest of its width zeroed.
  find<QLineEdit>(view, "device_name")->setText(QStringLiteral("Pump"));
  find<QLineEdit>(view, "sdata")->setText(QStringLiteral("abc"));
  find<QLineEdit>(view, "firmware_date")->setText(QStringLiteral("7.4"));
  // 0x1A2 is stored low byte first as 0xA2, 0x01.
  find<number_edit>(view, "firmware")->set(numedit_value{.u = 0x1A2});
  find<QPushButton>(view, "ok")->click();
  EXPECT_EQ(view.result(), QDialog::Accepted);

  dev_info expected = vqk6310_block();
  // The whole field width is zeroed, so none of the old name is left after "Pump".
  std::memset(expected.bytes + io::device_name, 0, DEVICE_NAME_WIDTH);
  std::memcpy(expected.bytes + io::device_name, "Pump", 4);
  std::memcpy(expected.bytes + io::sdata, "abc", 3);
  expected.bytes[io::firmware] = 0xA2;
  expected.bytes[io::firmware + 1] = 0x01;
  // "7.4" gives day 7 and month 4; with no year typed, both year bytes are 0.
  expected.bytes[io::fw_day] = 7;
  expected.bytes[io::fw_month] = 4;
  expected.bytes[io::fw_year] = 0;
  expected.bytes[io::fw_year + 1] = 0;
  // Comparing byte by byte makes a failure name the first differing offset.
  for (std::size_t i = 0; i < DEV_INFO_SIZE; ++i) {
    EXPECT_EQ(block.bytes[i], expected.bytes[i]) << "byte " << i;
  }
}

TEST(info_view, UntouchedTextKeepsBytesThatAreNoUtf8) {
  dev_info block = vqk6310_block();
  block.bytes[io::oem_name] = 0xE9;  // a Latin-1 e-acute, not UTF-8
  dev_info before = block;
  info_view view(block);
  // OK without edits must leave the stored bytes exactly as read, including the 0xE9 that is not
  // valid UTF-8.
  find<QPushButton>(view, "ok")->click();
  EXPECT_EQ(std::memcmp(block.bytes, before.bytes, DEV_INFO_SIZE), 0);
}

TEST(info_view, CancelLeavesTheBlock) {
  dev_info block = vqk6310_block();
  dev_info before = block;
  QTimer::singleShot(0, [] {
    QWidget* dialog = QApplication::activeModalWidget();
    ASSERT_NE(dialog, nullptr);
    // The model is changed before Cancel, to show that a change made in the dialog is dropped.
    find<QLineEdit>(*dialog, "model")->setText(QStringLiteral("X"));
    find<QPushButton>(*dialog, "cancel")->click();
  });
  // run_info_view returns 0 for Cancel, and the block keeps every byte.
  EXPECT_EQ(run_info_view(nullptr, block), 0);
  EXPECT_EQ(std::memcmp(block.bytes, before.bytes, DEV_INFO_SIZE), 0);
}

}  // namespace
}  // namespace volm
