/*
 * Implements ui_port over the main window. User commands go through run_command into run_in_shell,
 * which counts nesting in depth_. post_command queues ids in posted_, and schedule_drain queues a
 * call on relay_ that runs one id once no shell work is running. Device operations run on a worker
 * thread while a local event loop keeps the window painting and input_gate drops input. Dialogs,
 * boxes and list updates are handed to the view functions and the window.
 */
#include "gui/qt_ui_port.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QTimer>
#include <QEvent>
#include <QEventLoop>
#include <QString>
#include <thread>

#include "app/list_texts.h"
#include "app/main_shell.h"
#include "gui/assign_ip_view.h"
#include "gui/busy_note.h"
#include "gui/info_view.h"
#include "gui/main_window.h"
#include "gui/message_box.h"
#include "gui/serial_view.h"
#include "platform/url_open.h"

namespace volm {
namespace {

QString qt_text(const std::u16string& text) { return QString::fromStdU16String(text); }

// While it exists, every window of the program drops the user's mouse and
// keyboard input and its close requests; painting goes on. The window is
// not disabled, so it does not turn grey for the short waits.
class input_gate final : public QObject {
 public:
  // A filter on the application instance sees events for every object before delivery, and
  // removing it in the destructor ties the blocking to the gate's scope.
  input_gate() { QCoreApplication::instance()->installEventFilter(this); }
  ~input_gate() override { QCoreApplication::instance()->removeEventFilter(this); }
  input_gate(const input_gate&) = delete;
  input_gate& operator=(const input_gate&) = delete;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Returning true drops the event. Close is dropped too, so the window cannot be closed in
    // mid-operation.
    return swallowed(event->type()) || QObject::eventFilter(watched, event);
  }

 private:
  static bool swallowed(QEvent::Type type) {
    switch (type) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::NonClientAreaMouseButtonPress:
      case QEvent::NonClientAreaMouseButtonRelease:
      case QEvent::NonClientAreaMouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::Shortcut:
      case QEvent::ContextMenu:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
      case QEvent::TabletPress:
      case QEvent::TabletRelease:
      case QEvent::Close:
        return true;
      default:
        return false;
    }
  }
};

}  // namespace

qt_ui_port::qt_ui_port(main_window& window) : window_(window) {}

qt_ui_port::~qt_ui_port() = default;

void qt_ui_port::bind(main_shell* shell) { shell_ = shell; }

void qt_ui_port::run_command(int command_id) {
  // Unlike posted commands, a user command arriving while another runs, for example from a nested
  // dialog loop, is lost rather than queued.
  if (in_shell() || !shell_) return;
  run_in_shell([this, command_id] { shell_->dispatch(command_id); });
}

void qt_ui_port::run_in_shell(const std::function<void()>& fn) {
  // Nested calls keep depth_ above zero until the outermost fn returns. Only then is a drain
  // scheduled.
  ++depth_;
  fn();
  --depth_;
  if (depth_ == 0 && !posted_.empty()) schedule_drain();
}

void qt_ui_port::post_command(int command_id) {
  posted_.push_back(command_id);
  schedule_drain();
}

// Posted commands run from the event loop, one per turn, and never inside
// a running command (a dialog's or the device wait's own loop).
void qt_ui_port::schedule_drain() {
  QMetaObject::invokeMethod(
      &relay_, [this] { drain_one(); }, Qt::QueuedConnection);
}

void qt_ui_port::drain_one() {
  // An early return leaves the id queued. run_in_shell schedules another drain once depth_ falls
  // back to zero.
  if (in_shell() || !shell_ || posted_.empty()) return;
  const int command_id = posted_.front();
  posted_.pop_front();
  // run_command ends in run_in_shell, which schedules the next drain while ids remain, so the
  // queue empties at one id per loop turn.
  run_command(command_id);
}

box_answer qt_ui_port::message_box(const shell_message& message) {
  return show_message_box(&window_, message);
}

void qt_ui_port::busy_open(const std::u16string& text, const std::u16string& caption) {
  // The old note is destroyed before the new one is made, so two notes never show at once.
  note_.reset();
  note_ = std::make_unique<busy_note>(qt_text(text), qt_text(caption), &window_);
}

void qt_ui_port::busy_update(const std::u16string& text) {
  if (note_) note_->set_text(qt_text(text));
}

void qt_ui_port::busy_close() { note_.reset(); }

int qt_ui_port::run_device_operation(const std::function<int()>& op) {
  return run_ticking_operation(op, {});
}

int qt_ui_port::run_ticking_operation(const std::function<int()>& op,
                                      const std::function<void()>& tick) {
  // Declared first, so it is destroyed last, after the worker has been joined; input stays blocked
  // for the whole operation.
  input_gate gate;
  // Progress a few times a second, on the window's thread.
  constexpr int tick_ms = 250;
  QTimer ticker;
  if (tick) {
    // tick runs on the window's thread from the timer while op runs on the worker.
    QObject::connect(&ticker, &QTimer::timeout, [&tick] { tick(); });
    ticker.start(tick_ms);
  }
  QEventLoop loop;
  int result = 0;
  // The quit is queued to the loop's thread. If op finishes before exec starts, the queued quit is
  // still delivered once exec runs.
  std::thread worker([&] {
    result = op();
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec();
  // result was written before the quit was posted, so it is complete here.
  worker.join();
  return result;
}

int qt_ui_port::run_assign_ip_dialog(assign_ip_request& request, const std::u16string& title) {
  return run_assign_ip_view(&window_, request, title);
}

int qt_ui_port::run_serial_dialog(serial_settings& record, const std::u16string& title) {
  return run_serial_view(&window_, record, title);
}

int qt_ui_port::run_info_dialog(dev_info& block, const std::u16string& title) {
  return run_info_view(&window_, block, title);
}

// The opener is given a few seconds to report; the window keeps painting
// meanwhile.
bool qt_ui_port::open_url(const std::u16string& url) {
  const QByteArray address = qt_text(url).toUtf8();
  // address stays alive until the worker is joined inside the call. An opener reporting true maps
  // to 1, so only that counts as success.
  return run_device_operation([&address] { return volm::open_url(address.constData()) ? 1 : 0; }) ==
         1;
}

void qt_ui_port::show_progress(const std::u16string& text) {
  window_.show_progress(qt_text(text));
}

void qt_ui_port::copy_text(const std::u16string& text) {
  QApplication::clipboard()->setText(qt_text(text));
}

std::optional<std::u16string> qt_ui_port::choose_export_file(const std::u16string& suggested) {
  const QString file = QFileDialog::getSaveFileName(
      &window_, qt_text(export_dialog_title()), QDir::home().filePath(qt_text(suggested)),
      QStringLiteral("CSV (*.csv)"));
  // An empty name means the user cancelled the chooser.
  if (file.isEmpty()) return std::nullopt;
  return file.toStdU16String();
}

void qt_ui_port::show_rows(const std::vector<device_row>& rows) { window_.show_rows(rows); }

void qt_ui_port::select_row(long row) { window_.select_row(row); }

void qt_ui_port::show_state(const ui_state& state) { window_.show_state(state); }

void qt_ui_port::close_window() { window_.close(); }

}  // namespace volm
