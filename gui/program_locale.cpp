/*
 * Locates the translation catalogues beside the program, reads the message language from the
 * environment in gettext's order, and loads the toolkit's own translation for that language.
 * load_toolkit_translation relies on program_language and does nothing when it returns empty.
 */
#include "gui/program_locale.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QString>
#include <QTranslator>
#include <cstdlib>
#include <memory>

namespace volm {
namespace {

// A folder holds our catalogues when one of the shipped languages is there.
bool holds_catalogues(const QString& dir) {
  // Only these two catalogues are probed, so a folder holding only other languages does not count.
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

std::string program_language() {
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (!value || !*value) continue;
    std::string first(value);
    // The colon list is cut before the codeset: LANGUAGE "de_DE.UTF-8:cs" gives "de_DE.UTF-8",
    // then "de_DE".
    first = first.substr(0, first.find(':'));
    first = first.substr(0, first.find('.'));
    // A "C" or "POSIX" setting ends the search at once, so later variables are not consulted.
    if (first == "C" || first == "POSIX") return {};
    if (!first.empty()) return first;
  }
  return {};
}

void load_toolkit_translation() {
  const std::string language = program_language();
  if (language.empty()) return;
  auto translator = std::make_unique<QTranslator>();
  if (!translator->load(QStringLiteral("qtbase_") + QString::fromStdString(language),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    // On a failed load the unique_ptr deletes the translator and nothing is installed.
    return;
  }
  QCoreApplication::installTranslator(translator.get());
  // The application owns it from here on, as long as it runs.
  translator.release()->setParent(QCoreApplication::instance());
}

}  // namespace volm
