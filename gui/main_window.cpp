/*
 * Builds the window's widgets from the shell's menu, toolbar, column and status-bar tables, then
 * creates the port over the window and the shell over the port, and binds the two. Commands from
 * the menu, the toolbar, a double-click, Enter and the context menu all go through the port's
 * run_command. Filter, sort and selection changes made by the user go to the shell through
 * run_in_shell. The shell answers through show_rows, select_row and show_state, which set
 * changing_list_ so that their own selection changes are not sent back. Window geometry, column
 * widths and sort are kept in an INI settings file between runs.
 */
#include "gui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QBrush>
#include <QColor>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSettings>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QShowEvent>
#include <QStatusBar>
#include <QTableWidget>
#include <QTextDocument>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <iterator>
#include <utility>

#include "app/device_rows.h"
#include "app/list_texts.h"
#include "app/shell_commands.h"
#include "gui/dialog_layout.h"
#include "gui/qt_ui_port.h"
#include "support/translate.h"

namespace volm {
namespace {

// Height of the message pane in text lines, used when its fixed height is computed.
constexpr int PANE_LINES = 3;
// Edge of a toolbar icon in pixels.
constexpr int TOOLBAR_ICON_SIZE = 16;

QString qt_text(const std::u16string& text) { return QString::fromStdU16String(text); }

// Toolbar and context-menu texts are shown as they are: an ampersand is
// not a mnemonic there.
QString menu_text(const std::u16string& text) {
  // Doubling each ampersand makes the action show it literally, e.g. "Save & close" becomes "Save
  // && close".
  return qt_text(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// The main menu's texts carry their mnemonics.
QString mnemonic_text(const std::u16string& text) { return qt_text(text); }

// Extra room beside a column's content, so text never touches the grid.
constexpr int COLUMN_PADDING = 12;

// Our texts break lines as "\r\n"; the pane would show the "\r".
QString pane_text(const std::u16string& text) {
  // For example "line one\r\nline two" becomes "line one\nline two".
  return qt_text(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// The translation from tr_wide is used when there is one; a null result falls back to the
// untranslated header.
QString header_text(const char16_t* header) {
  const char16_t* translated = tr_wide(header);
  return QString::fromUtf16(translated ? translated : header);
}

// Commands with no icon here get an empty path, so their buttons show only text.
QString toolbar_icon(int command_id) {
  switch (command_id) {
    case CMD_SEARCH:
      return QStringLiteral(":/icons/search.svg");
    case CMD_ASSIGN_IP:
      return QStringLiteral(":/icons/assign-ip.svg");
    case CMD_CONFIGURE_SERIAL:
      return QStringLiteral(":/icons/baudrate.svg");
    case CMD_OPEN_WEB:
      return QStringLiteral(":/icons/open-web.svg");
    default:
      return {};
  }
}

// The command id lives in the action's data; a null action (a menu dismissed without a choice) or
// an action without data gives 0, which callers treat as no command.
int command_of(const QAction* action) {
  return action && action->data().isValid() ? action->data().toInt() : 0;
}

using text_of = QString (*)(const std::u16string&);

// Adds the entries to a menu; on_item sees every command's action.
void add_entries(QMenu* menu, const std::vector<menu_entry>& entries, text_of shown,
                 const std::function<void(QAction*, int)>& on_item) {
  // A non-separator entry with id 0 is a submenu, filled recursively with the same text conversion
  // and callback; on_item is only called for command entries.
  for (const menu_entry& e : entries) {
    if (e.is_separator()) {
      menu->addSeparator();
    } else if (e.id == 0) {
      QMenu* sub = menu->addMenu(shown(e.text));
      sub->setEnabled(e.enabled);
      add_entries(sub, e.items, shown, on_item);
    } else {
      QAction* action = menu->addAction(shown(e.text));
      action->setData(e.id);
      action->setEnabled(e.enabled);
      on_item(action, e.id);
    }
  }
}

// The list of units: a click below the last row clears the selection, as
// the user expects from a report list.
class device_table final : public QTableWidget {
 public:
  using QTableWidget::QTableWidget;
  // The width the column's widest cell asks for.
  int content_width(int column) const { return sizeHintForColumn(column); }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    // indexAt is invalid on empty space below the last row; the selection is cleared before the
    // base class handles the press.
    if (!indexAt(event->position().toPoint()).isValid()) clearSelection();
    QTableWidget::mousePressEvent(event);
  }
};

QTableWidgetItem* cell(const std::u16string& text) {
  auto* item = new QTableWidgetItem(qt_text(text));
  // Without Qt::ItemIsEditable a cell can be selected but never edited.
  item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
  return item;
}

}  // namespace

// The widgets exist before the port and shell; the lambdas connected while building read port_
// only when triggered, which is after it is set here.
main_window::main_window(shell_ops ops, QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(qt_text(main_window_title()));
  setWindowIcon(QIcon(QStringLiteral(":/icons/volmcfg.svg")));
  setMinimumSize(MAIN_WINDOW_MIN_WIDTH, MAIN_WINDOW_MIN_HEIGHT);
  resize(MAIN_WINDOW_MIN_WIDTH, MAIN_WINDOW_MIN_HEIGHT);
  build_menus();
  build_toolbar();
  build_device_overview();
  build_status_bar();
  port_ = std::make_unique<qt_ui_port>(*this);
  shell_ = std::make_unique<main_shell>(*port_, std::move(ops));
  port_->bind(shell_.get());
}

// The shell goes before the port it talks to, the port (and its busy note)
// before the widgets.
main_window::~main_window() {
  shell_.reset();
  port_.reset();
}

void main_window::build_menus() {
  for (const menu_entry& popup : main_menu()) {
    QMenu* menu = menuBar()->addMenu(mnemonic_text(popup.text));
    add_entries(menu, popup.items, mnemonic_text, [this](QAction* action, int id) {
      // The map is keyed by command id; a second action with the same id replaces the first one in
      // the map.
      menu_actions_[id] = action;
      connect(action, &QAction::triggered, this, [this, id] { port_->run_command(id); });
    });
  }
  // Only the main menu's action carries F5; the toolbar action for the same command has no
  // shortcut.
  menu_action(CMD_SEARCH)->setShortcut(QKeySequence(Qt::Key_F5));
  // A text field with the focus keeps Ctrl+C for its own text.
  menu_action(CMD_COPY_IP)->setShortcut(QKeySequence::Copy);
}

void main_window::build_toolbar() {
  // The toolbar is fixed in place: it cannot be moved, floated, or hidden through its toggle
  // action.
  toolbar_ = addToolBar(QString());
  toolbar_->setObjectName(QStringLiteral("commands"));
  toolbar_->setMovable(false);
  toolbar_->setFloatable(false);
  toolbar_->toggleViewAction()->setVisible(false);
  toolbar_->setIconSize(QSize(TOOLBAR_ICON_SIZE, TOOLBAR_ICON_SIZE));
  toolbar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  for (const toolbar_button& b : toolbar_buttons()) {
    QAction* action = toolbar_->addAction(QIcon(toolbar_icon(b.id)), menu_text(b.text));
    action->setData(b.id);
    action->setEnabled(b.enabled);
    toolbar_actions_[b.id] = action;
    // The id is copied out of the loop variable so that the lambda keeps its own value after the
    // loop.
    const int id = b.id;
    connect(action, &QAction::triggered, this, [this, id] { port_->run_command(id); });
  }
}

void main_window::build_device_overview() {
  auto* central = new QWidget(this);
  auto* outer = new QVBoxLayout(central);
  auto* group = new QGroupBox(ui_label("Device overview"), central);
  outer->addWidget(group);
  auto* inner = new QVBoxLayout(group);

  filter_ = new QLineEdit(group);
  filter_->setObjectName(QStringLiteral("filter"));
  filter_->setPlaceholderText(qt_text(filter_hint_text()));
  filter_->setClearButtonEnabled(true);
  // Each edit of the filter sends the whole view (sort and filter) to the shell again.
  connect(filter_, &QLineEdit::textChanged, this, [this] { view_changed(); });
  // Ctrl+F reaches the filter from anywhere in the window.
  auto* find = new QAction(this);
  find->setShortcut(QKeySequence::Find);
  // Selecting all lets the next typed text replace the filter.
  connect(find, &QAction::triggered, this, [this] {
    filter_->setFocus(Qt::ShortcutFocusReason);
    filter_->selectAll();
  });
  // Added to the window, so the shortcut works while any of its child widgets has the focus.
  addAction(find);
  inner->addWidget(filter_);

  // Column count, headers and starting widths all come from DEVICE_LIST_COLUMNS.
  const int columns = static_cast<int>(std::size(DEVICE_LIST_COLUMNS));
  devices_ = new device_table(0, columns, group);
  QStringList headers;
  for (int c = 0; c < columns; ++c) {
    const list_column& column = DEVICE_LIST_COLUMNS[c];
    headers << header_text(column.header);
    devices_->setColumnWidth(c, column.width);
  }
  devices_->setHorizontalHeaderLabels(headers);
  QHeaderView* header = devices_->horizontalHeader();
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  header->setStretchLastSection(false);
  header->setHighlightSections(false);
  // A click on a header sorts by its column (the shell sorts, not the view).
  header->setSectionsClickable(true);
  header->setSortIndicatorShown(true);
  header->setSortIndicatorClearable(true);
  // Section -1 starts the list unsorted; being clearable lets a further click return to -1, which
  // view_changed turns into SORT_NONE.
  header->setSortIndicator(-1, Qt::AscendingOrder);
  connect(header, &QHeaderView::sortIndicatorChanged, this, [this] { view_changed(); });
  devices_->verticalHeader()->hide();
  // Row height is the font height plus 6 pixels.
  devices_->verticalHeader()->setDefaultSectionSize(devices_->fontMetrics().height() + 6);
  devices_->setShowGrid(true);
  devices_->setWordWrap(false);
  // Tab leaves the list instead of moving from cell to cell.
  devices_->setTabKeyNavigation(false);
  devices_->setSelectionBehavior(QAbstractItemView::SelectRows);
  devices_->setSelectionMode(QAbstractItemView::SingleSelection);
  devices_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The selected unit stays marked while another control has the focus.
  QPalette palette = devices_->palette();
  for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText}) {
    // The active colours are copied into the inactive group.
    palette.setBrush(QPalette::Inactive, role, palette.brush(QPalette::Active, role));
  }
  devices_->setPalette(palette);
  devices_->setObjectName(QStringLiteral("devices"));
  // The list shows when it has the keyboard.
  devices_->setStyleSheet(
      QStringLiteral("QTableWidget#devices:focus { border: 2px solid palette(highlight); }"));
  // The filter handles the list's FocusIn and Enter (see eventFilter).
  devices_->installEventFilter(this);
  connect(devices_, &QTableWidget::itemSelectionChanged, this,
          [this] { user_selection_changed(); });
  connect(devices_, &QTableWidget::cellDoubleClicked, this,
          [this] { port_->run_command(CMD_ASSIGN_IP); });
  inner->addWidget(devices_, 1);

  pane_ = new QPlainTextEdit(group);
  pane_->setReadOnly(true);
  pane_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  pane_->setTabChangesFocus(true);
  pane_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // For example a line spacing of 16, a margin of 4 and a frame of 1 give 3*16 + 8 + 2 = 58
  // pixels.
  const int margin = static_cast<int>(pane_->document()->documentMargin());
  pane_->setFixedHeight(PANE_LINES * pane_->fontMetrics().lineSpacing() + 2 * margin +
                        2 * pane_->frameWidth());
  inner->addWidget(pane_);
  setCentralWidget(central);
}

void main_window::build_status_bar() {
  int left = 0;
  // A non-negative edge is a part's right edge in pixels, its width the distance from the previous
  // edge; a negative edge makes a part that takes the remaining width. For example edges 100, 250,
  // -1 give widths 100, 150 and the rest.
  for (int edge : STATUS_BAR_EDGES) {
    auto* part = new QLabel(statusBar());
    // Each part framed on its own, so that the three parts show.
    part->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    if (edge < 0) {
      statusBar()->addWidget(part, 1);
    } else {
      part->setFixedWidth(edge - left);
      statusBar()->addWidget(part);
      left = edge;
    }
    status_parts_.push_back(part);
  }
}

QLabel* main_window::status_part(int index) const {
  // Out-of-range indexes give null instead of failing.
  if (index < 0 || index >= static_cast<int>(status_parts_.size())) return nullptr;
  return status_parts_[static_cast<std::size_t>(index)];
}

QAction* main_window::menu_action(int command_id) const {
  const auto it = menu_actions_.find(command_id);
  return it == menu_actions_.end() ? nullptr : it->second;
}

QAction* main_window::toolbar_action(int command_id) const {
  const auto it = toolbar_actions_.find(command_id);
  return it == toolbar_actions_.end() ? nullptr : it->second;
}

// Every column as wide as its header and its widest cell; a column the
// technician made wider stays so.
void main_window::fit_columns() {
  QHeaderView* header = devices_->horizontalHeader();
  for (int c = 0; c < devices_->columnCount(); ++c) {
    // Needed width is the larger of content and header hint, plus COLUMN_PADDING; a column is only
    // ever widened here.
    const int needed =
        std::max(static_cast<const device_table*>(devices_)->content_width(c),
                 header->sectionSizeHint(c)) +
        COLUMN_PADDING;
    if (devices_->columnWidth(c) < needed) devices_->setColumnWidth(c, needed);
  }
  // The window grows (up to the screen) so that no column is cut off.
  const int missing = header->length() - devices_->viewport()->width();
  if (missing > 0 && isVisible() && !isMaximized() && !isFullScreen()) {
    const QScreen* screen = this->screen();
    // Room is how much wider the window can get on its screen; without a screen the full missing
    // width is allowed. For example missing 80 and room 50 grow the window by 50; a negative room
    // grows it by 0.
    const int room = screen ? screen->availableGeometry().width() - frameGeometry().width() : missing;
    resize(width() + std::min(missing, std::max(room, 0)), height());
  }
}

void main_window::view_changed() {
  // The shell does not exist yet while the list is built, and setting the sort indicator there can
  // already emit sortIndicatorChanged.
  if (!shell_) return;
  list_view_options options;
  const QHeaderView* header = devices_->horizontalHeader();
  options.sort_column = header->sortIndicatorSection() < 0 ? SORT_NONE : header->sortIndicatorSection();
  options.descending = header->sortIndicatorOrder() == Qt::DescendingOrder;
  options.filter = filter_->text().toStdU16String();
  // Options are captured by value, so the shell gets its own copy.
  port_->run_in_shell([this, options] { shell_->set_view(options); });
}

// Part 1 is also where show_state writes status_detail, so the next state replaces this text.
void main_window::show_progress(const QString& text) { status_parts_[1]->setText(text); }

std::unique_ptr<QSettings> main_window::settings() {
  // INI format in the user's scope; the organisation and application names select the file.
  return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                     QStringLiteral("VOLM"), QStringLiteral("volmcfg"));
}

bool main_window::restore_settings() {
  const auto s = settings();
  const QVariantList widths = s->value(QStringLiteral("list/widths")).toList();
  // Widths are taken only when their count matches the columns, so a list saved with another
  // number of columns keeps its defaults; non-positive widths are skipped.
  if (widths.size() == devices_->columnCount()) {
    for (int c = 0; c < devices_->columnCount(); ++c) {
      const int w = widths[c].toInt();
      if (w > 0) devices_->setColumnWidth(c, w);
    }
  }
  // Fitting after restoring widens any saved width narrower than its content.
  fit_columns();
  const int column = s->value(QStringLiteral("list/sort_column"), SORT_NONE).toInt();
  // A column outside the range leaves the list unsorted; setting the indicator emits
  // sortIndicatorChanged, which sends the sort to the shell.
  if (column >= 0 && column < devices_->columnCount()) {
    const bool descending = s->value(QStringLiteral("list/sort_descending")).toBool();
    devices_->horizontalHeader()->setSortIndicator(column, descending ? Qt::DescendingOrder
                                                                      : Qt::AscendingOrder);
  }
  // With no saved geometry the value is an empty byte array, which restoreGeometry rejects, giving
  // false.
  return restoreGeometry(s->value(QStringLiteral("window/geometry")).toByteArray());
}

void main_window::save_settings() const {
  const auto s = settings();
  s->setValue(QStringLiteral("window/geometry"), saveGeometry());
  QVariantList widths;
  for (int c = 0; c < devices_->columnCount(); ++c) widths << devices_->columnWidth(c);
  s->setValue(QStringLiteral("list/widths"), widths);
  // The sort is saved from the shell's view rather than from the header.
  const list_view_options& view = shell_->view();
  s->setValue(QStringLiteral("list/sort_column"), view.sort_column);
  s->setValue(QStringLiteral("list/sort_descending"), view.descending);
}

void main_window::closeEvent(QCloseEvent* event) {
  save_settings();
  QMainWindow::closeEvent(event);
}

// Enter on a row is Assign IP, as a double-click is. A list entered by the
// keyboard with no unit selected selects the row it shows as current, so
// the commands have a unit to act on.
bool main_window::eventFilter(QObject* watched, QEvent* event) {
  if (watched == devices_ && event->type() == QEvent::FocusIn && selected_row() < 0 &&
      devices_->rowCount() > 0) {
    // currentRow is -1 when there is no current row; row 0 is used then.
    const int row = std::max(devices_->currentRow(), 0);
    devices_->selectRow(row);
  }
  if (watched == devices_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Without a selected row Enter passes on to the table's own handling.
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && selected_row() >= 0) {
      port_->run_command(CMD_ASSIGN_IP);
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void main_window::show_rows(const std::vector<device_row>& rows) {
  // The earlier flag is kept and put back at the end, so a nested change does not clear it too
  // early.
  const bool was_changing = std::exchange(changing_list_, true);
  devices_->clearContents();
  devices_->setRowCount(static_cast<int>(rows.size()));
  const QColor red(UNREACHABLE_RED[0], UNREACHABLE_RED[1], UNREACHABLE_RED[2]);
  int r = 0;
  for (const device_row& row : rows) {
    // Cells go in the order number, IP, MAC, id, note, which must match DEVICE_LIST_COLUMNS.
    devices_->setItem(r, 0, cell(row.number));
    devices_->setItem(r, 1, cell(row.ip));
    devices_->setItem(r, 2, cell(row.mac));
    devices_->setItem(r, 3, cell(row.id));
    QTableWidgetItem* note = cell(row.note);
    if (row.note_in_red) note->setForeground(QBrush(red));
    devices_->setItem(r, 4, note);
    ++r;
  }
  fit_columns();
  changing_list_ = was_changing;
}

void main_window::select_row(long row) {
  const bool was_changing = std::exchange(changing_list_, true);
  if (row >= 0 && row < devices_->rowCount()) {
    const int r = static_cast<int>(row);
    // Making the row current as well as selected means keyboard navigation continues from it; an
    // out-of-range row clears the selection instead.
    devices_->setCurrentCell(r, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    devices_->scrollToItem(devices_->item(r, 0));
  } else {
    devices_->selectionModel()->clear();
  }
  changing_list_ = was_changing;
}

void main_window::show_state(const ui_state& state) {
  // Each action's enabled state is recomputed from the state.
  for (const auto& [id, action] : menu_actions_) action->setEnabled(main_menu_enabled(state, id));
  for (const auto& [id, action] : toolbar_actions_) {
    action->setEnabled(toolbar_enabled(state, id));
  }
  pane_->setPlainText(pane_text(state.pane));
  // A unit that did not answer after a change is told in red, as the list
  // marks an unreachable unit.
  QPalette palette = pane_->palette();
  const QColor red(UNREACHABLE_RED[0], UNREACHABLE_RED[1], UNREACHABLE_RED[2]);
  // When not red, the text colour goes back to the application palette's.
  const QColor text = state.pane_in_red ? red : QApplication::palette().color(QPalette::Text);
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    palette.setColor(group, QPalette::Text, text);
  }
  pane_->setPalette(palette);
  // The first part gets status_bar, part 1 status_detail.
  status_parts_.front()->setText(qt_text(state.status_bar));
  status_parts_[1]->setText(qt_text(state.status_detail));
}

long main_window::selected_row() const {
  const QItemSelectionModel* selection = devices_->selectionModel();
  // Returns the first selected row; with single selection there is at most one.
  for (int r = 0; r < devices_->rowCount(); ++r) {
    if (selection->isRowSelected(r, QModelIndex())) return r;
  }
  return -1;
}

void main_window::user_selection_changed() {
  // Selection changes made by show_rows and select_row are not reported.
  if (changing_list_) return;
  const long row = selected_row();
  port_->run_in_shell([this, row] { shell_->selection_changed(row); });
}

std::unique_ptr<QMenu> main_window::make_context_menu() {
  if (selected_row() < 0) return nullptr;
  auto menu = std::make_unique<QMenu>(this);
  // The callback does nothing because the chosen command is read back from the action's data after
  // exec.
  add_entries(menu.get(), context_menu_for(shell_->state()), menu_text, [](QAction*, int) {});
  return menu;
}

void main_window::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Spontaneous show events come from the window system, such as restoring a minimised window;
  // only a show the program asks for calls on_show.
  if (!event->spontaneous()) port_->run_in_shell([this] { shell_->on_show(); });
}

// The context menu is offered anywhere in the window that has no menu of
// its own; the chosen command runs once the menu has closed.
void main_window::contextMenuEvent(QContextMenuEvent* event) {
  // Accepted even when no menu is shown, so the event does not travel to a parent.
  event->accept();
  std::unique_ptr<QMenu> menu = make_context_menu();
  if (!menu) return;
  // exec blocks until the menu closes and returns the chosen action, or null.
  const int command_id = command_of(menu->exec(event->globalPos()));
  if (command_id != 0) port_->run_command(command_id);
}

}  // namespace volm
