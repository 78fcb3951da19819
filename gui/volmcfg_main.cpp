// volmcfg: the desktop program of VOLM Configuration.
#include <QApplication>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QString>
#include <string>

#include "app/main_shell.h"
#include "app/shell_messages.h"
#include "comm/comfce.h"
#include "gui/main_window.h"
#include "gui/message_box.h"
#include "gui/program_locale.h"
#include "platform/sockets.h"
#include "protocol/dev_frame.h"
#include "support/translate.h"
#include "support/useful.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::string catalogues =
      volm::program_locale_dir(QCoreApplication::applicationDirPath().toStdString());
  volm::tr_setup("volmcfg", catalogues.empty() ? nullptr : catalogues.c_str());
  volm::load_toolkit_translation();

  if (!volm::comfce_startup()) {
    volm::show_message_box(nullptr, volm::network_unavailable_message());
    // The sockets layer's own error; a failure without one still must not
    // look like success.
    const int code = volm::net::socket_error();
    return code != 0 ? code : 1;
  }
  volm::clock_init();
  volm::frame_crc_setup();
  Q_INIT_RESOURCE(volmcfg);

  int result = 0;
  {
    volm::main_window window(volm::real_shell_ops());
    // Where it was left; the first time in the middle of the desktop, as
    // the busy note is.
    const bool restored = window.restore_settings();
    if (const QScreen* screen = restored ? nullptr : QGuiApplication::primaryScreen()) {
      QRect frame = window.frameGeometry();
      frame.moveCenter(screen->availableGeometry().center());
      window.move(frame.topLeft());
    }
    window.show();
    result = QApplication::exec();
  }
  volm::comfce_cleanup();
  return result;
}
