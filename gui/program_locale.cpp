#include "gui/program_locale.h"

#include <QDir>
#include <QFileInfo>
#include <QString>

namespace volm {
namespace {

// A folder holds our catalogues when one of the shipped languages is there.
bool holds_catalogues(const QString& dir) {
  for (const char* lang : {"cs", "de"}) {
    const QString mo = QStringLiteral("%1/%2/LC_MESSAGES/volmcfg.mo").arg(dir, QLatin1String(lang));
    if (QFileInfo::exists(mo)) return true;
  }
  return false;
}

}  // namespace

std::string program_locale_dir(const std::string& program_dir) {
  const QString base = QString::fromStdString(program_dir);
  for (const QString& dir : {base + QStringLiteral("/locale"),
                             QDir::cleanPath(base + QStringLiteral("/../share/locale"))}) {
    if (holds_catalogues(dir)) return QDir(dir).absolutePath().toStdString();
  }
  return {};
}

}  // namespace volm
