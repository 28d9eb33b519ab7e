#include <QCoreApplication>

#include <gtest/gtest.h>

#include "core/event_dispatcher.h"

// Every test runs on the service's own event loop.
int main(int argc, char** argv) {
  install_event_dispatcher();
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
