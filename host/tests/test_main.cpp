#include "startup.h"

#include <gtest/gtest.h>
#include <QApplication>

// One application object for every test; Qt objects need it, the tray and the window need a GUI.
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  ::testing::InitGoogleTest(&argc, argv);
  parlint::prepare_process();
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
