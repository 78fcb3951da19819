// The entry point of test_gui: the widgets need one QApplication for the
// whole run, made on the offscreen platform so that no display is needed.
#include <QApplication>
#include <cstdlib>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  Q_INIT_RESOURCE(volmcfg);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
