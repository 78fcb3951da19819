// The main window on the offscreen platform, driven by the real shell with
// scripted device operations: its menus, toolbar, list, pane and status bar
// after a search, the enabling for every unit status, the context menu, the
// double-click, the busy note and the window's behaviour while a device
// operation runs. LabWindow runs the real search inside the lab.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/main_shell.h"
#include "app/shell_commands.h"
#include "app/wide_format.h"
#include "gui/assign_ip_view.h"
#include "gui/busy_note.h"
#include "gui/main_window.h"
#include "gui/qt_ui_port.h"
#include "protocol/device_record.h"
#include "support/shared_list.h"

namespace volm {
namespace {

namespace uo = unit_info_offset;
namespace io = dev_info_offset;

using namespace std::chrono_literals;

constexpr int WAIT_MS = 5000;

// ---------------------------------------------------------------------------
// Units and scripted operations

device_record make_unit(const char* ip, int status, bool dhcp, const char* serial) {
  // The payload starts all zero, so every field not written below stays zero; only the family, the
  // name, the model, the serial and the DHCP flag are set, each at its offset inside the unit or
  // identity block.
  std::uint8_t payload[UNIT_INFO_SIZE] = {};
  std::memcpy(payload + uo::family, "KVELO5", 6);
  std::memcpy(payload + uo::ident + io::oem_name, "ACME", 4);
  std::memcpy(payload + uo::ident + io::model, "G1", 2);
  // strlen copies the serial's characters without a terminator, so what follows them in the slot
  // is the zero fill from above.
  std::memcpy(payload + uo::ident + io::serial_number, serial, std::strlen(serial));
  payload[uo::dhcp] = dhcp ? 1 : 0;
  device_record rec;
  device_record_from_reply(&rec, payload, ip, "10.0.0.1");
  rec.status = status;
  return rec;
}

// Four units, one of each status, listed by address text:
// row 0 10.0.0.10 (in use), row 1 10.0.0.11 (unreachable),
// row 2 10.0.0.12 (not evaluated), row 3 10.0.0.9 (online).
std::vector<device_record> four_units() {
  return {make_unit("10.0.0.9", STATUS_ONLINE, false, "SN1"),
          make_unit("10.0.0.10", STATUS_IN_USE, true, "SN2"),
          make_unit("10.0.0.11", STATUS_UNREACHABLE, false, "SN3"),
          make_unit("10.0.0.12", STATUS_NOT_EVALUATED, false, "SN4")};
}

// What the scripted operations saw; they run on the operation's thread.
struct op_log {
  // Atomic because the scripted operations bump these counters on the operation's thread while the
  // test reads them on the GUI thread.
  std::atomic<int> searches{0};
  std::atomic<int> pings{0};
  std::atomic<int> other_device_ops{0};
};

// The real shell's operations with every device access replaced: the
// search lists the given units, the ping answers, the rest fails.
shell_ops scripted_ops(op_log& log, std::vector<device_record> units) {
  // Starting from the real operations keeps every operation not replaced below working as the
  // shell normally has it.
  shell_ops ops = real_shell_ops();
  // units is captured by value, so the scripted list outlives this call; log is captured by
  // reference, so the op_log must outlive the returned ops, which the fixture ensures by declaring
  // log_ before window_.
  ops.search = [&log, units](shared_list* list) {
    ++log.searches;
    // Clearing first makes a repeated search replace the list rather than grow it; the returned
    // count is what the tests wait to see as "Found: 4".
    list_clear(list);
    for (const device_record& rec : units) list_append(list, &rec);
    return static_cast<int>(units.size());
  };
  // Every ping answers, which is what lets ContextMenuRunsTheChosenCommand see the success message
  // box.
  ops.ping = [&log](const std::u16string&) {
    ++log.pings;
    return true;
  };
  // The generic variadic parameter accepts any argument list, so this one lambda fits each
  // operation's signature; each call is counted, and DoubleClickOpensAssignIp expects that count
  // to stay at zero after cancelling.
  auto refuse = [&log](auto&&...) {
    ++log.other_device_ops;
    return 1;
  };
  ops.serial_read = refuse;
  ops.serial_write = refuse;
  ops.info_write = refuse;
  ops.info_follow_up = refuse;
  ops.assign.mota7_set_ip = refuse;
  ops.assign.plx4_set_ip = refuse;
  ops.assign.ozu_set_ip = refuse;
  ops.assign.assign_by_mac = refuse;
  // The assign step's own ping is refused as well, unlike the top-level ping above.
  ops.assign.ping = refuse;
  return ops;
}

// ---------------------------------------------------------------------------
// Modal windows: each one that opens is recorded and closed with its
// cancelling answer.

struct modal_seen {
  // The meta-object class name, namespace included, such as "volm::assign_ip_view" for the assign
  // dialog or "QMessageBox".
  QString class_name;
  QString title;
  QString text;  // a message box's text
};

// The closer only acts while events are being processed, which includes the nested loop of a
// dialog's exec(), so it must exist before the action that opens a modal, and the test must then
// wait in qWaitFor or a similar loop.
class modal_closer {
 public:
  modal_closer() {
    // Every 10 ms at most one modal is handled; a modal that opens after another is caught by a
    // later tick.
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    timer_.start();
  }
  const std::vector<modal_seen>& seen() const { return seen_; }

 private:
  void poll() {
    // Null when no modal window is up, in which case the tick does nothing.
    QWidget* w = QApplication::activeModalWidget();
    if (!w) return;
    modal_seen s{QString::fromLatin1(w->metaObject()->className()), w->windowTitle(), {}};
    // Only message boxes carry a text; for every other modal the text stays empty.
    if (auto* box = qobject_cast<QMessageBox*>(w)) s.text = box->text();
    seen_.push_back(s);
    // reject() ends a dialog's exec() with the Rejected answer, so the code that opened it follows
    // its cancel path; a modal that is not a QDialog is only closed.
    if (auto* dialog = qobject_cast<QDialog*>(w)) {
      dialog->reject();
    } else {
      w->close();
    }
  }

  // Held by value, so destroying the closer also stops its polling.
  QTimer timer_;
  std::vector<modal_seen> seen_;
};

// ---------------------------------------------------------------------------
// Reading the window

struct menu_line {
  QString text;  // "-" for a separator, "> Name" for a sub-menu
  bool enabled;
};

// Flattens the menu depth-first: a sub-menu's title becomes "> Name" and its items follow with two
// more spaces per level, so "Configure dev. info" inside "Configure special..." reads "  Configure
// dev. info". Separators always count as enabled.
std::vector<menu_line> lines_of(const QMenu* menu) {
  std::vector<menu_line> lines;
  for (const QAction* a : menu->actions()) {
    if (a->isSeparator()) {
      lines.push_back({QStringLiteral("-"), true});
    } else if (a->menu()) {
      lines.push_back({QStringLiteral("> ") + a->text(), a->isEnabled()});
      for (const menu_line& sub : lines_of(a->menu())) {
        lines.push_back({QStringLiteral("  ") + sub.text, sub.enabled});
      }
    } else {
      lines.push_back({a->text(), a->isEnabled()});
    }
  }
  return lines;
}

void expect_lines(const std::vector<menu_line>& actual, const std::vector<menu_line>& expected) {
  // An ASSERT in a helper returns only from the helper, so a size mismatch stops the comparison
  // here and the loop never reads past the shorter vector.
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(actual[i].text.toStdString(), expected[i].text.toStdString()) << "line " << i;
    EXPECT_EQ(actual[i].enabled, expected[i].enabled) << expected[i].text.toStdString();
  }
}

// Part 0 of the status bar carries the search result, such as "Found: 4".
QString status_text(const main_window& w) { return w.status_part(0)->text(); }

bool wait_for_status(const main_window& w, const QString& text) {
  // qWaitFor keeps processing events between checks, so the window's queued work can run; it gives
  // up after WAIT_MS and returns false.
  return QTest::qWaitFor([&] { return status_text(w) == text; }, WAIT_MS);
}

// Clicks the centre of the row's IP cell with a real mouse event, so the selection changes through
// the same path a user's click takes.
void click_row(main_window& w, int row) {
  QTableWidget* table = w.device_view();
  const QRect cell = table->visualItemRect(table->item(row, 1));
  QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
}

// A point 5 px above the viewport's bottom lies below the four rows; the tests expect such a click
// to leave no row selected (row -1).
void click_below_rows(main_window& w) {
  QTableWidget* table = w.device_view();
  QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                    QPoint(10, table->viewport()->height() - 5));
}

// The pane text for an unreachable unit, including its embedded newline.
const QString UNREACHABLE_PANE = QStringLiteral(
    "Device is unreachable! IP configuration is invalid. Device network should be "
    "the same as PC network.\nAssign correct IP address and subnet mask to match PC "
    "network.");

// ---------------------------------------------------------------------------

class MainWindow : public ::testing::Test {
 protected:
  // Clearing the shell's first-show mark lets each test's new window run the automatic search when
  // it is shown; clearing the settings keeps a size, column width or sort saved by an earlier test
  // out of this one.
  void SetUp() override {
    main_shell::reset_first_show_for_tests();
    main_window::settings()->clear();
  }

  // Shows the window and waits until the automatic search has listed the
  // four units.
  void show_and_search() {
    window_.show();
    // The window must be exposed before waiting on the status, since the automatic search starts
    // from the first show.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    ASSERT_TRUE(wait_for_status(window_, QStringLiteral("Found: 4")))
        << status_text(window_).toStdString();
  }

  op_log log_;
  // Members are built in declaration order, so log_ exists before scripted_ops captures it, and it
  // is destroyed after the window.
  main_window window_{scripted_ops(log_, four_units())};
};

TEST_F(MainWindow, TitleSizeAndParts) {
  EXPECT_EQ(window_.windowTitle(), QStringLiteral("VOLM Configuration v1.6"));
  EXPECT_EQ(window_.minimumSize(), QSize(740, 498));
  EXPECT_FALSE(window_.windowIcon().isNull());

  QTableWidget* table = window_.device_view();
  const std::pair<const char*, int> columns[] = {
      {"Device", 50}, {"IP", 100}, {"MAC", 100}, {"ID", 240}, {"Note", 180}};
  ASSERT_EQ(table->columnCount(), 5);
  for (int c = 0; c < 5; ++c) {
    EXPECT_EQ(table->horizontalHeaderItem(c)->text().toStdString(), columns[c].first);
    EXPECT_EQ(table->columnWidth(c), columns[c].second) << columns[c].first;
  }
  EXPECT_TRUE(table->showGrid());
  EXPECT_EQ(table->selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_EQ(table->selectionMode(), QAbstractItemView::SingleSelection);
  EXPECT_EQ(table->editTriggers(), QAbstractItemView::NoEditTriggers);
  // The inactive highlight matches the active one, so the selected row keeps its colour when the
  // window loses focus.
  EXPECT_EQ(table->palette().color(QPalette::Inactive, QPalette::Highlight),
            table->palette().color(QPalette::Active, QPalette::Highlight));

  EXPECT_TRUE(window_.message_pane()->isReadOnly());
  EXPECT_TRUE(window_.message_pane()->textInteractionFlags() & Qt::TextSelectableByKeyboard);
  // Three status parts are expected: part 0 at 100 px, part 1 at 500 px, part 2 present, and part
  // 3 returned as nullptr.
  EXPECT_EQ(window_.status_part(0)->width(), 100);
  EXPECT_EQ(window_.status_part(1)->width(), 500);
  ASSERT_NE(window_.status_part(2), nullptr);
  EXPECT_EQ(window_.status_part(3), nullptr);
  // Nothing is searched before the window is shown.
  EXPECT_EQ(log_.searches, 0);
  EXPECT_EQ(table->rowCount(), 0);
}

// The menu bar is the shell's main menu: its texts with their mnemonics,
// its order and its starting states (the texts themselves are checked
// once, in the shell's tests).
TEST_F(MainWindow, MainMenuAsTheWindowStarts) {
  // Each top-level popup is one menu-bar action; they are compared one by one with the shell's
  // main_menu entries.
  const QList<QAction*> popups = window_.menuBar()->actions();
  const std::vector<menu_entry> menu = main_menu();
  ASSERT_EQ(popups.size(), static_cast<qsizetype>(menu.size()));
  for (std::size_t i = 0; i < menu.size(); ++i) {
    SCOPED_TRACE(to_utf8(menu[i].text));
    EXPECT_EQ(popups[static_cast<qsizetype>(i)]->text().toStdU16String(), menu[i].text);
    ASSERT_NE(popups[static_cast<qsizetype>(i)]->menu(), nullptr);
    std::vector<menu_line> expected;
    for (const menu_entry& e : menu[i].items) {
      expected.push_back({e.is_separator() ? QStringLiteral("-") : QString::fromStdU16String(e.text),
                          e.enabled});
      // Entries with id 0 are not looked up; every other entry must be reachable through
      // menu_action with the same text.
      if (e.id != 0) {
        ASSERT_NE(window_.menu_action(e.id), nullptr) << e.id;
        EXPECT_EQ(window_.menu_action(e.id)->text().toStdU16String(), e.text);
      }
    }
    expect_lines(lines_of(popups[static_cast<qsizetype>(i)]->menu()), expected);
  }
  // The '&' marks the mnemonic letter of the Device menu.
  EXPECT_EQ(popups[1]->text(), QStringLiteral("&Device"));
  EXPECT_EQ(window_.menu_action(CMD_SEARCH)->shortcut(), QKeySequence(Qt::Key_F5));
  // QKeySequence::Copy is the platform's standard copy key, the same key the keyboard test presses
  // as Ctrl+C.
  EXPECT_EQ(window_.menu_action(CMD_COPY_IP)->shortcut(), QKeySequence(QKeySequence::Copy));
}

TEST_F(MainWindow, ToolbarAsTheWindowStarts) {
  QToolBar* bar = window_.tool_bar();
  EXPECT_EQ(bar->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
  EXPECT_EQ(bar->iconSize(), QSize(16, 16));
  const QList<QAction*> actions = bar->actions();
  // Before any search no row is selected, so only Search starts enabled.
  const std::tuple<int, const char*, bool> expected[] = {{CMD_SEARCH, "Search", true},
                                                         {CMD_ASSIGN_IP, "Assign IP", false},
                                                         {CMD_CONFIGURE_SERIAL, "Baudrate", false},
                                                         {CMD_OPEN_WEB, "Open Web", false}};
  ASSERT_EQ(actions.size(), 4);
  for (int i = 0; i < 4; ++i) {
    const auto& [id, text, enabled] = expected[i];
    SCOPED_TRACE(text);
    EXPECT_EQ(actions[i], window_.toolbar_action(id));
    EXPECT_EQ(actions[i]->text().toStdString(), text);
    EXPECT_EQ(actions[i]->isEnabled(), enabled);
    // A null pixmap would mean the icon did not load from the resources registered in the test's
    // main.
    EXPECT_FALSE(actions[i]->icon().pixmap(16, 16).isNull());
  }
}

TEST_F(MainWindow, FirstShowSearchesOnceAndListsTheUnits) {
  show_and_search();
  EXPECT_EQ(log_.searches, 1);
  QTableWidget* table = window_.device_view();
  const char* rows[][3] = {
      {"1", "10.0.0.10", "Used, DHCP"},
      {"2", "10.0.0.11", "Unreachable!, Static IP"},
      {"3", "10.0.0.12", "???, Static IP"},
      {"4", "10.0.0.9", "Online, Static IP"},
  };
  ASSERT_EQ(table->rowCount(), 4);
  // The one red used for the Note of an unreachable unit, and again for the pane text in
  // PaneTellsInRedThatAUnitDidNotAnswer.
  const QColor red(204, 0, 0);
  for (int r = 0; r < 4; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(table->item(r, 0)->text().toStdString(), rows[r][0]);
    EXPECT_EQ(table->item(r, 1)->text().toStdString(), rows[r][1]);
    // Only the MAC text's length is checked, 12 characters, not its digits.
    EXPECT_EQ(table->item(r, 2)->text().size(), 12);
    EXPECT_TRUE(table->item(r, 3)->text().startsWith(QStringLiteral("ACME-G1 (SN:SN")));
    EXPECT_EQ(table->item(r, 4)->text().toStdString(), rows[r][2]);
    // Only the Note cell of the unreachable unit is red.
    for (int c = 0; c < 5; ++c) {
      const bool red_expected = r == 1 && c == 4;
      EXPECT_EQ(table->item(r, c)->foreground().color() == red, red_expected) << "column " << c;
    }
  }
  // After a search the first row is selected, and the shell holds the same selection.
  EXPECT_EQ(window_.selected_row(), 0);
  EXPECT_EQ(window_.shell().selected(), 0);
  EXPECT_EQ(window_.message_pane()->toPlainText(),
            QStringLiteral("Device is in use and any configuration is not allowed."));
  EXPECT_TRUE(window_.status_part(1)->text().isEmpty());
  EXPECT_TRUE(window_.status_part(2)->text().isEmpty());
  // No busy note is left open once the search has finished.
  EXPECT_EQ(window_.port().note(), nullptr);

  // Showing the window again does not search again.
  window_.hide();
  window_.show();
  // The wait gives a second search the chance to start if the second show had queued one; the
  // count must stay at one.
  QTest::qWait(50);
  EXPECT_EQ(log_.searches, 1);
}

// Each case clicks a row (or empty space) and checks the three commands that depend on the unit's
// status, in both the menu and the toolbar, together with the pane. The last case goes back to the
// online unit after the empty click, so the enabling must be recomputed and not left behind.
TEST_F(MainWindow, SelectionDrivesMenusToolbarAndPane) {
  show_and_search();
  struct expectation {
    int row;  // -1: click below the rows
    bool assign_ip;
    bool serial;
    bool web;
    QString pane;
  };
  const expectation cases[] = {
      {3, true, true, true, QStringLiteral("Device is online.")},
      {0, false, false, true,
       QStringLiteral("Device is in use and any configuration is not allowed.")},
      {1, true, false, true, UNREACHABLE_PANE},
      {2, true, false, true, QStringLiteral("Device not found.")},
      {-1, false, false, false, QStringLiteral("Found 4 device(s).")},
      {3, true, true, true, QStringLiteral("Device is online.")},
  };
  for (const expectation& c : cases) {
    SCOPED_TRACE(c.row);
    if (c.row < 0) {
      click_below_rows(window_);
    } else {
      click_row(window_, c.row);
    }
    EXPECT_EQ(window_.selected_row(), c.row);
    EXPECT_EQ(window_.shell().selected(), c.row);
    EXPECT_EQ(window_.menu_action(CMD_ASSIGN_IP)->isEnabled(), c.assign_ip);
    EXPECT_EQ(window_.menu_action(CMD_CONFIGURE_SERIAL)->isEnabled(), c.serial);
    EXPECT_EQ(window_.menu_action(CMD_OPEN_WEB)->isEnabled(), c.web);
    EXPECT_EQ(window_.toolbar_action(CMD_ASSIGN_IP)->isEnabled(), c.assign_ip);
    EXPECT_EQ(window_.toolbar_action(CMD_CONFIGURE_SERIAL)->isEnabled(), c.serial);
    EXPECT_EQ(window_.toolbar_action(CMD_OPEN_WEB)->isEnabled(), c.web);
    EXPECT_TRUE(window_.toolbar_action(CMD_SEARCH)->isEnabled());
    EXPECT_TRUE(window_.menu_action(CMD_SEARCH)->isEnabled());
    EXPECT_FALSE(window_.menu_action(CMD_SETTINGS)->isEnabled());
    EXPECT_FALSE(window_.menu_action(CMD_HELP_CONTENT)->isEnabled());
    EXPECT_EQ(window_.message_pane()->toPlainText().toStdString(), c.pane.toStdString());
    EXPECT_EQ(status_text(window_), QStringLiteral("Found: 4"));
  }
  // What the shell selects itself is not reported back to it.
  window_.port().select_row(1);
  EXPECT_EQ(window_.selected_row(), 1);
  EXPECT_EQ(window_.shell().selected(), 3);
  // Showing an empty list leaves no row in the view, while the shell's selection again stays
  // untouched.
  window_.port().show_rows({});
  EXPECT_EQ(window_.selected_row(), -1);
  EXPECT_EQ(window_.shell().selected(), 3);
}

std::vector<QString> shown_ips(const main_window& w) {
  std::vector<QString> ips;
  for (int r = 0; r < w.device_view()->rowCount(); ++r) ips.push_back(w.device_view()->item(r, 1)->text());
  return ips;
}

void click_header(main_window& w, int column) {
  QHeaderView* header = w.device_view()->horizontalHeader();
  // The middle of the section in viewport coordinates, so the click lands on that column's header
  // wherever the section currently lies.
  const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
}

TEST_F(MainWindow, HeaderClickSortsAndTheFilterFilters) {
  show_and_search();
  const QString a = QStringLiteral("10.0.0.9"), b = QStringLiteral("10.0.0.10"),
                c = QStringLiteral("10.0.0.11"), d = QStringLiteral("10.0.0.12");
  // Before any header click the rows are in address text order.
  EXPECT_EQ(shown_ips(window_), (std::vector<QString>{b, c, d, a}));
  click_header(window_, 1);
  // The first click sorts by numeric address: 9 < 10 < 11 < 12.
  EXPECT_EQ(shown_ips(window_), (std::vector<QString>{a, b, c, d}));  // by number
  EXPECT_EQ(window_.selected_row(), 1);  // 10.0.0.10 stays selected
  click_header(window_, 1);
  // A second click on the same header reverses the order.
  EXPECT_EQ(shown_ips(window_), (std::vector<QString>{d, c, b, a}));
  // The sort stays across a search.
  window_.menu_action(CMD_SEARCH)->trigger();
  // The wait counts searches rather than watching the status, because the status already reads
  // "Found: 4" before the new search runs.
  ASSERT_TRUE(QTest::qWaitFor([&] { return log_.searches == 2; }, WAIT_MS));
  EXPECT_EQ(shown_ips(window_), (std::vector<QString>{d, c, b, a}));

  QApplication::setActiveWindow(&window_);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
  // Ctrl+F pressed in the list moves keyboard focus to the filter field.
  QTest::keyClick(window_.device_view(), Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(QApplication::focusWidget(), window_.filter_field());
  QTest::keyClicks(window_.filter_field(), QStringLiteral("10.0.0.1"));
  EXPECT_EQ(shown_ips(window_), (std::vector<QString>{d, c, b}));
  EXPECT_EQ(window_.status_part(1)->text(), QStringLiteral("3 of 4 shown"));
  // Only the matching unit shown, and the list entered by Tab: it is the
  // selected one, ready for a command.
  QTest::keyClicks(window_.filter_field(), QStringLiteral("2"));
  // With the selection cleared, Tab into the list must still select its only remaining row, here
  // 10.0.0.12.
  window_.device_view()->clearSelection();
  QTest::keyClick(window_.filter_field(), Qt::Key_Tab);
  EXPECT_EQ(shown_ips(window_), (std::vector<QString>{d}));
  EXPECT_EQ(window_.selected_row(), 0);
  EXPECT_EQ(to_utf8(window_.shell().selected_device()->ip_text), "10.0.0.12");
  // Emptying the filter brings back all four units and clears status part 1.
  window_.filter_field()->clear();
  EXPECT_EQ(shown_ips(window_).size(), 4u);
  EXPECT_EQ(window_.status_part(1)->text(), QString());
}

TEST_F(MainWindow, KeyboardSearchesAssignsAndCopies) {
  show_and_search();
  QApplication::setActiveWindow(&window_);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
  window_.device_view()->setFocus();
  // F5 pressed while the list has focus still reaches the Search shortcut.
  QTest::keyClick(window_.device_view(), Qt::Key_F5);
  ASSERT_TRUE(QTest::qWaitFor([&] { return log_.searches == 2; }, WAIT_MS));

  click_row(window_, 3);  // 10.0.0.9, online
  // Ctrl+C copies the selected unit's address to the clipboard.
  QTest::keyClick(window_.device_view(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("10.0.0.9"));

  // Created before Return is pressed, so the assign dialog's exec loop is caught and cancelled.
  modal_closer closer;
  QTest::keyClick(window_.device_view(), Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !closer.seen().empty(); }, WAIT_MS));
  EXPECT_EQ(closer.seen().front().class_name, QStringLiteral("volm::assign_ip_view"));
}

TEST_F(MainWindow, ColumnsFitTheirTextAndTheWindowIsRememberedBetweenRuns) {
  show_and_search();
  QTableWidget* table = window_.device_view();
  for (int c = 0; c < table->columnCount(); ++c) {
    const QFontMetrics fm = table->fontMetrics();
    for (int r = 0; r < table->rowCount(); ++r) {
      // Each column must be wider than the pixel advance of every text in it.
      EXPECT_GT(table->columnWidth(c), fm.horizontalAdvance(table->item(r, c)->text())) << c;
    }
  }
  click_header(window_, 2);
  table->setColumnWidth(3, 333);
  window_.resize(900, 600);
  // Closing saves the size, the column widths and the sort, into the settings folder that the
  // test's main sets for this run.
  window_.close();  // saves

  main_window again(scripted_ops(log_, four_units()));
  // restore_settings reports true when saved values were found; the sort column restored here
  // reaches the shell's view as well.
  EXPECT_TRUE(again.restore_settings());
  EXPECT_EQ(again.size(), QSize(900, 600));
  EXPECT_EQ(again.device_view()->columnWidth(3), 333);
  EXPECT_EQ(again.device_view()->horizontalHeader()->sortIndicatorSection(), 2);
  EXPECT_EQ(again.shell().view().sort_column, 2);
}

TEST_F(MainWindow, PaneTellsInRedThatAUnitDidNotAnswer) {
  show_and_search();
  // The pane's text and colour come only from the state given to show_state, so a copy of the
  // shell's state can be altered and shown.
  ui_state state = window_.shell().state();
  state.pane = u"PUMP (MAC 001A2B3C4D5E) did not answer at its new address 10.0.0.7.";
  state.pane_in_red = true;
  window_.show_state(state);
  EXPECT_EQ(window_.message_pane()->toPlainText().toStdU16String(), state.pane);
  EXPECT_EQ(window_.message_pane()->palette().color(QPalette::Active, QPalette::Text),
            QColor(204, 0, 0));
  state.pane_in_red = false;
  window_.show_state(state);
  // Turning the red off returns the text to the application palette's colour.
  EXPECT_EQ(window_.message_pane()->palette().color(QPalette::Active, QPalette::Text),
            QApplication::palette().color(QPalette::Text));
}

TEST_F(MainWindow, ContextMenuFollowsTheSelectedUnit) {
  show_and_search();
  struct expectation {
    int row;
    bool assign_ip;
    bool serial;
  };
  // Only Assign IP and the serial item follow the unit's status; every other item in the context
  // menu stays enabled.
  const expectation cases[] = {
      {3, true, true}, {0, false, false}, {1, true, false}, {2, true, false}};
  for (const expectation& c : cases) {
    SCOPED_TRACE(c.row);
    click_row(window_, c.row);
    std::unique_ptr<QMenu> menu = window_.make_context_menu();
    ASSERT_NE(menu, nullptr);
    expect_lines(lines_of(menu.get()), {{"Assign IP", c.assign_ip},
                                        {"-", true},
                                        {"Configure serial settings...", c.serial},
                                        {"> Configure special...", true},
                                        {"  Configure dev. info", true},
                                        {"  Configure VQK6310", true},
                                        {"-", true},
                                        {"Open Web", true},
                                        {"Ping", true},
                                        {"-", true},
                                        {"Copy IP", true},
                                        {"Copy MAC", true},
                                        {"-", true},
                                        {"hide menu", true}});
  }
  click_below_rows(window_);
  // With no row selected there is no context menu at all.
  EXPECT_EQ(window_.make_context_menu(), nullptr);
}

// Sends a right-click to the list and, when a menu opens, chooses the item
// with that text (an empty text closes the menu). Returns whether a menu
// was shown.
bool right_click_and_choose(main_window& w, const QString& choice) {
  // The chooser polls because sendEvent may run the menu's own loop before it returns; the timer
  // fires inside that loop, so it can pick the item while the menu is open.
  bool shown = false;
  QTimer chooser;
  chooser.setInterval(10);
  QObject::connect(&chooser, &QTimer::timeout, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    shown = true;
    // Stopped on the first menu found, so each call acts on only one menu.
    chooser.stop();
    for (QAction* a : menu->actions()) {
      if (a->text() == choice) {
        // The item is chosen as a keyboard user would, by making it active and pressing Return;
        // when no text matches, the menu is just closed.
        menu->setActiveAction(a);
        QTest::keyClick(menu, Qt::Key_Return);
        return;
      }
    }
    menu->close();
  });
  chooser.start();
  QWidget* viewport = w.device_view()->viewport();
  // The position is in viewport coordinates and is mapped to global coordinates for the event's
  // second position.
  const QPoint pos(20, 10);
  QContextMenuEvent event(QContextMenuEvent::Mouse, pos, viewport->mapToGlobal(pos));
  QApplication::sendEvent(viewport, &event);
  QTest::qWait(30);  // lets a missing menu show up late, if it would
  return shown;
}

TEST_F(MainWindow, ContextMenuRunsTheChosenCommand) {
  show_and_search();
  modal_closer closer;
  click_row(window_, 3);
  ASSERT_TRUE(right_click_and_choose(window_, QStringLiteral("Ping")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !closer.seen().empty(); }, WAIT_MS));
  // The scripted ping answers, and its result comes back as a message box, which the closer
  // records.
  EXPECT_EQ(log_.pings, 1);
  EXPECT_EQ(closer.seen().front().text, QStringLiteral("Ping was succesful."));

  // "hide menu" closes the menu and does nothing.
  ASSERT_TRUE(right_click_and_choose(window_, QStringLiteral("hide menu")));
  QTest::qWait(50);
  // No new modal appeared and the selection is kept, so "hide menu" had no effect beyond closing
  // the menu.
  EXPECT_EQ(closer.seen().size(), 1u);
  EXPECT_EQ(window_.selected_row(), 3);

  // Without a selected row no menu is shown.
  click_below_rows(window_);
  EXPECT_FALSE(right_click_and_choose(window_, QStringLiteral("Ping")));
  // The ping count is unchanged, so no command ran without a menu.
  EXPECT_EQ(log_.pings, 1);
}

TEST_F(MainWindow, DoubleClickOpensAssignIp) {
  show_and_search();
  modal_closer closer;
  struct expectation {
    int row;
    const char* modal_class;
    QString text;
    QString title;  // the dialog names the unit it acts on
  };
  const expectation cases[] = {
      {3, "volm::assign_ip_view", {}, QStringLiteral("Assign IP: 10.0.0.9, -G1")},
      // A unit in use is refused before the dialog.
      {0, "QMessageBox", QStringLiteral("Device is in used! Configuration is not possible."),
       QStringLiteral("Error")},
  };
  for (const expectation& c : cases) {
    SCOPED_TRACE(c.row);
    // Counting the modals before each case lets every case wait for its own new modal.
    const std::size_t before = closer.seen().size();
    // A single click first selects the row that the double-click then acts on.
    click_row(window_, c.row);
    QTableWidget* table = window_.device_view();
    const QRect cell = table->visualItemRect(table->item(c.row, 1));
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return closer.seen().size() > before; }, WAIT_MS));
    EXPECT_EQ(closer.seen().back().class_name.toStdString(), c.modal_class);
    EXPECT_EQ(closer.seen().back().text, c.text);
    EXPECT_EQ(closer.seen().back().title, c.title);
  }
  // Cancelled: no device was touched and the list was not searched again.
  QTest::qWait(50);
  // Both modals were cancelled by the closer, so no refused device operation was reached and no
  // search followed.
  EXPECT_EQ(log_.other_device_ops, 0);
  EXPECT_EQ(log_.searches, 1);
}

TEST_F(MainWindow, SearchFromToolbarAndMenuTakesTheSamePath) {
  show_and_search();
  click_row(window_, 2);
  window_.toolbar_action(CMD_SEARCH)->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return log_.searches == 2; }, WAIT_MS));
  // A search moves the selection back to row 0 even though row 2 had been chosen.
  EXPECT_EQ(window_.selected_row(), 0);
  window_.menu_action(CMD_SEARCH)->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return log_.searches == 3; }, WAIT_MS));
  EXPECT_EQ(window_.device_view()->rowCount(), 4);
  EXPECT_EQ(window_.selected_row(), 0);
}

TEST_F(MainWindow, ExitClosesTheWindow) {
  show_and_search();
  window_.menu_action(CMD_EXIT)->trigger();
  // Exit hides the window once its action has run.
  EXPECT_FALSE(window_.isVisible());
}

TEST_F(MainWindow, PostedCommandWaitsForTheRunningOne) {
  show_and_search();
  qt_ui_port& port = window_.port();
  // post_command called while a command is running only queues the new one; the qWait inside runs
  // a nested event loop, and the queued search must not start there but only after this command
  // returns, which brings the count to two.
  port.run_in_shell([&] {
    port.post_command(CMD_SEARCH);
    // A nested loop (a dialog's, the device wait's) must not start it.
    QTest::qWait(50);
    EXPECT_EQ(log_.searches, 1);
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return log_.searches == 2; }, WAIT_MS));
}

// While run_device_operation waits for its work, the GUI thread keeps processing events: the 20 ms
// ticker must fire at least 5 times within the 300 ms sleep, and at least 3 paints must get
// through, while the Search click and close() sent at 100 ms are swallowed.
TEST_F(MainWindow, WindowPaintsAndSwallowsInputWhileAnOperationRuns) {
  show_and_search();
  QWidget* viewport = window_.device_view()->viewport();
  int paints = 0;
  struct paint_counter final : QObject {
    explicit paint_counter(int& n) : count(n) {}
    // Returning false lets every event reach the viewport, so the filter only counts the paints.
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++count;
      return false;
    }
    int& count;
  } counter(paints);
  viewport->installEventFilter(&counter);

  int ticks = 0;
  QTimer repaint_ticker;
  repaint_ticker.setInterval(20);
  QObject::connect(&repaint_ticker, &QTimer::timeout, [&] {
    ++ticks;
    viewport->update();
  });
  // Half-way, the user clicks Search and tries to close the window.
  QTimer::singleShot(100, [&] {
    QToolButton* search = qobject_cast<QToolButton*>(
        window_.tool_bar()->widgetForAction(window_.toolbar_action(CMD_SEARCH)));
    ASSERT_NE(search, nullptr);
    QTest::mouseClick(search, Qt::LeftButton);
    window_.close();
  });
  repaint_ticker.start();
  const auto start = std::chrono::steady_clock::now();
  const int result = window_.port().run_device_operation([] {
    std::this_thread::sleep_for(300ms);
    return 42;
  });
  const auto elapsed = std::chrono::steady_clock::now() - start;
  repaint_ticker.stop();
  viewport->removeEventFilter(&counter);

  // The operation's return value is passed back through run_device_operation.
  EXPECT_EQ(result, 42);
  EXPECT_GE(elapsed, 300ms);
  EXPECT_GE(ticks, 5);
  EXPECT_GE(paints, 3);
  // The close sent during the operation was refused, and the Search click never started a search,
  // as the count checked after the 50 ms wait shows.
  EXPECT_TRUE(window_.isVisible());
  QTest::qWait(50);
  EXPECT_EQ(log_.searches, 1);

  // Afterwards input reaches the window again.
  QTest::mouseClick(window_.tool_bar()->widgetForAction(window_.toolbar_action(CMD_SEARCH)),
                    Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return log_.searches == 2; }, WAIT_MS));
}

// ---------------------------------------------------------------------------
// The busy note

struct note_expectation {
  int width;
  int height;
};

// The note's size from the text's measured size: under 50 wide gives 56,
// else 6 more; under 20 high gives 26, else 6 more; 20 around each side.
note_expectation expected_note(const QString& text) {
  // Measured with the application font, which the expectation assumes matches the note's label
  // font.
  const QFontMetrics fm(QApplication::font());
  int widest = 0;
  int height = 0;
  // Each line is measured on its own: the width comes from the widest line and the height is the
  // sum of the line heights.
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    widest = std::max(widest, fm.horizontalAdvance(line));
    height += fm.height();
  }
  // Worked example: "Hi" is narrower than 50, so w is 56 and the note is 96 wide; with a font 17
  // px high, one line gives 17 < 20, so h is 26 and the note is 66 high, while two lines give 34 +
  // 6 = 40, so the note is 80 high.
  const int w = widest < 50 ? 56 : widest + 6;
  const int h = height < 20 ? 26 : height + 6;
  return {w + 40, h + 40};
}

TEST(BusyNote, SizedToItsTextAndCentred) {
  const QString texts[] = {
      QStringLiteral("Searching devices. Please, wait..."),
      QStringLiteral("Writing settings.\nPlease, wait until the device restarts..."),
      QStringLiteral("Hi"),
  };
  // The note is centred on the primary screen's available area; a 1 px tolerance covers the
  // rounding of odd sizes.
  const QRect desktop = QGuiApplication::primaryScreen()->availableGeometry();
  for (const QString& text : texts) {
    SCOPED_TRACE(text.toStdString());
    busy_note note(text, QStringLiteral("Message"));
    const note_expectation e = expected_note(text);
    EXPECT_TRUE(note.isVisible());
    EXPECT_EQ(note.windowTitle(), QStringLiteral("Message"));
    EXPECT_EQ(note.text(), text);
    EXPECT_EQ(note.size(), QSize(e.width, e.height));
    // The text area is inset 20 px on each side.
    EXPECT_EQ(note.text_geometry(), QRect(20, 20, e.width - 40, e.height - 40));
    EXPECT_LE(std::abs(note.frameGeometry().center().x() - desktop.center().x()), 1);
    EXPECT_LE(std::abs(note.frameGeometry().center().y() - desktop.center().y()), 1);
  }
  // A short text is given the smallest note.
  EXPECT_EQ(expected_note(QStringLiteral("Hi")).width, 96);
}

TEST(BusyNote, UpdateReplacesTheTextAndResizes) {
  const QString one_line = QStringLiteral("Assigning IP address. Please, wait...");
  const QString two_lines = one_line + QStringLiteral("\nStill busy");
  busy_note note(one_line, QString());
  const QSize first = note.size();
  // A "\r\n" line break is stored as "\n", which is why the text compares equal to two_lines.
  note.set_text(one_line + QStringLiteral("\r\nStill busy"));
  EXPECT_EQ(note.text(), two_lines);
  const note_expectation e = expected_note(two_lines);
  EXPECT_EQ(note.size(), QSize(e.width, e.height));
  // The width does not change because "Still busy" is narrower than the first line.
  EXPECT_EQ(note.width(), first.width());  // the first line is the wider
  EXPECT_GT(note.height(), first.height());
  // Back to a single short line: the note shrinks again.
  note.set_text(QStringLiteral("Done"));
  EXPECT_EQ(note.size(), QSize(expected_note(QStringLiteral("Done")).width,
                               expected_note(QStringLiteral("Done")).height));
}

TEST(BusyNote, TextIsPlain) {
  busy_note note(QStringLiteral("<b>&Search</b>"), QStringLiteral("Message"));
  const QLabel* label = note.findChild<QLabel*>();
  ASSERT_NE(label, nullptr);
  // Plain text keeps the "<b>" tags and the '&' literal, with no rich text and no mnemonic.
  EXPECT_EQ(label->textFormat(), Qt::PlainText);
  EXPECT_EQ(label->alignment(), Qt::AlignCenter);
  EXPECT_EQ(label->text(), QStringLiteral("<b>&Search</b>"));
}

TEST_F(MainWindow, PortOpensUpdatesAndClosesTheNote) {
  qt_ui_port& port = window_.port();
  // busy_open creates the note as a separate top-level window that the port holds.
  port.busy_open(u"Searching devices. Please, wait...", u"Message");
  ASSERT_NE(port.note(), nullptr);
  EXPECT_TRUE(port.note()->isVisible());
  EXPECT_TRUE(port.note()->isWindow());
  port.busy_update(u"Configuring.");
  EXPECT_EQ(port.note()->text(), QStringLiteral("Configuring."));
  port.busy_close();
  // After busy_close the port holds no note, and a later busy_update finds nothing to change.
  EXPECT_EQ(port.note(), nullptr);
  port.busy_update(u"no note: nothing happens");
  EXPECT_EQ(port.note(), nullptr);
}

// ---------------------------------------------------------------------------
// In the lab (tests/lab/test_gui_search.sh): the real search of the units
// that script starts.

TEST(LabWindow, SearchShowsUnits) {
  const char* lab = std::getenv("VOLM_LAB_GUI");
  // Skipped unless VOLM_LAB_GUI is exactly "1", as the lab script sets it.
  if (!lab || std::strcmp(lab, "1") != 0) GTEST_SKIP() << "runs in the lab only";
  main_shell::reset_first_show_for_tests();
  modal_closer closer;
  main_window window(real_shell_ops());
  window.show();
  // The search waits for its discovery window and probes each unit.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !status_text(window).isEmpty(); }, 30000));
  // Any modal during the search means it reported a problem; its text is printed with the failure.
  EXPECT_TRUE(closer.seen().empty()) << closer.seen().front().text.toStdString();
  EXPECT_EQ(status_text(window), QStringLiteral("Found: 4"));

  QTableWidget* table = window.device_view();
  const char* rows[][2] = {
      {"10.200.1.10", "Used, DHCP"},
      {"10.200.1.12", "Unreachable!, Static IP"},
      {"10.200.1.9", "Online, Static IP"},
      {"10.201.1.20", "Unreachable!, Static IP"},
  };
  ASSERT_EQ(table->rowCount(), 4);
  const QColor red(204, 0, 0);
  for (int r = 0; r < 4; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(table->item(r, 0)->text(), QString::number(r + 1));
    EXPECT_EQ(table->item(r, 1)->text().toStdString(), rows[r][0]);
    EXPECT_EQ(table->item(r, 4)->text().toStdString(), rows[r][1]);
    // A Note cell is red exactly when its text starts with "Unreachable!".
    EXPECT_EQ(table->item(r, 4)->foreground().color() == red,
              table->item(r, 4)->text().startsWith(QStringLiteral("Unreachable!")));
  }
  // Row 0, the unit in use, is selected.
  EXPECT_EQ(window.selected_row(), 0);
  EXPECT_EQ(window.message_pane()->toPlainText(),
            QStringLiteral("Device is in use and any configuration is not allowed."));
  EXPECT_FALSE(window.menu_action(CMD_ASSIGN_IP)->isEnabled());
  EXPECT_FALSE(window.toolbar_action(CMD_CONFIGURE_SERIAL)->isEnabled());
  EXPECT_TRUE(window.toolbar_action(CMD_OPEN_WEB)->isEnabled());
  EXPECT_TRUE(window.menu_action(CMD_OPEN_WEB)->isEnabled());

  // The online unit enables everything.
  click_row(window, 2);
  EXPECT_EQ(window.message_pane()->toPlainText(), QStringLiteral("Device is online."));
  EXPECT_TRUE(window.menu_action(CMD_ASSIGN_IP)->isEnabled());
  EXPECT_TRUE(window.menu_action(CMD_CONFIGURE_SERIAL)->isEnabled());
  EXPECT_TRUE(window.toolbar_action(CMD_CONFIGURE_SERIAL)->isEnabled());
}

}  // namespace
}  // namespace volm
