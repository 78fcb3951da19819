// The entry point of test_gui: the widgets need one QApplication for the
// whole run, made on the offscreen platform so that no display is needed.
#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdlib>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  Q_INIT_RESOURCE(volmcfg);
  // The window's remembered size and list go to a folder of this run, never
  // to the user's own settings.
  QTemporaryDir settings_dir;
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings_dir.path());
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
