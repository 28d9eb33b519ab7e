#include "single_instance.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <atomic>
#include <thread>

using namespace parlint;

TEST(SingleInstance, ALaterLaunchHandsItsArgumentsToTheRunningOne) {
  QTemporaryDir dir;
  const QString name = dir.filePath(QStringLiteral("instance.sock"));
  SingleInstance first(name);
  EXPECT_FALSE(SingleInstance(name).forward({QStringLiteral("x")}, 300));  // nobody runs yet
  ASSERT_TRUE(first.listen());
  QSignalSpy launched(&first, &SingleInstance::launched);

  // The second launch blocks on its socket, so it runs beside our event loop.
  std::atomic<int> forwarded{-1};
  const QStringList args = {QStringLiteral("/usr/bin/parlint"), QStringLiteral("parlint://invite/Çağrı x"),
                            QStringLiteral("--hidden")};
  std::thread second([&] { forwarded = SingleInstance(name).forward(args) ? 1 : 0; });
  QElapsedTimer timer;
  timer.start();
  while (forwarded < 0 && timer.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  second.join();
  EXPECT_EQ(forwarded, 1);
  ASSERT_EQ(launched.size(), 1);
  EXPECT_EQ(launched.at(0).at(0).toStringList(), args);

  // A second primary cannot take the name while the first answers on it.
  EXPECT_FALSE(SingleInstance(name).listen());
}

TEST(SingleInstance, ASocketLeftByACrashedInstanceIsReplaced) {
  QTemporaryDir dir;
  const QString name = dir.filePath(QStringLiteral("instance.sock"));
  {
    QFile stale(name);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
  }
  SingleInstance instance(name);
  EXPECT_TRUE(instance.listen());
}
