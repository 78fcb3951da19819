// volmcfg: the desktop program of VOLM Configuration.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <string>

#include "app/main_shell.h"
#include "app/shell_messages.h"
#include "comm/comfce.h"
#include "gui/main_window.h"
#include "gui/message_box.h"
#include "platform/sockets.h"
#include "protocol/dev_frame.h"
#include "support/translate.h"
#include "support/useful.h"

namespace {

// A folder holds our catalogues when one of the shipped languages is there.
bool holds_catalogues(const QString& dir) {
  for (const char* lang : {"cs", "de"}) {
    const QString mo = QStringLiteral("%1/%2/LC_MESSAGES/volmcfg.mo").arg(dir, QLatin1String(lang));
    if (QFileInfo::exists(mo)) return true;
  }
  return false;
}

// The catalogues next to a program run from the build tree, then those of
// an installed program; empty for the gettext library's default.
std::string locale_dir() {
  const QString exe_dir = QCoreApplication::applicationDirPath();
  for (const QString& dir : {exe_dir + QStringLiteral("/locale"),
                             QDir::cleanPath(exe_dir + QStringLiteral("/../share/locale"))}) {
    if (holds_catalogues(dir)) return QDir(dir).absolutePath().toStdString();
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::string catalogues = locale_dir();
  volm::tr_setup("volmcfg", catalogues.empty() ? nullptr : catalogues.c_str());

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
    window.show();
    result = QApplication::exec();
  }
  volm::comfce_cleanup();
  return result;
}
