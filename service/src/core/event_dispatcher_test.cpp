#include "core/event_dispatcher.h"

#include <sys/socket.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

// The test program installs the dispatcher before its application exists, as the service does; these tests
// hold it to what Qt's objects expect of any event loop.

namespace {

struct SocketPair {
  SocketPair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fd), 0); }
  ~SocketPair() {
    ::close(fd[0]);
    ::close(fd[1]);
  }
  void send(char c = 'x') { EXPECT_EQ(::write(fd[1], &c, 1), 1); }
  int fd[2] = {-1, -1};
};

// Runs a loop until `quit` is called from a handler, with no timer of its own: only the events under test can
// end it (a fault shows as a test that never ends).
void run(QEventLoop& loop) { loop.exec(); }

}  // namespace

TEST(EventDispatcher, IsTheOneInstalled) {
  EXPECT_NE(dynamic_cast<EpollDispatcher*>(QAbstractEventDispatcher::instance()), nullptr);
}

TEST(EventDispatcher, TimersFireInDueOrderAndStoppedOnesStayQuiet) {
  QEventLoop loop;
  QList<int> fired;
  QTimer stopped;
  stopped.setSingleShot(true);
  QObject::connect(&stopped, &QTimer::timeout, [&] { fired << 99; });
  stopped.start(25);
  QTimer::singleShot(30, [&] {
    fired << 30;
    loop.quit();
  });
  QTimer::singleShot(20, [&] {
    fired << 20;
    stopped.stop();  // due in the same turn, or the next: either way it must not fire
  });
  QTimer::singleShot(10, [&] { fired << 10; });
  QTimer::singleShot(0, [&] { fired << 0; });
  run(loop);
  EXPECT_EQ(fired, (QList<int>{0, 10, 20, 30}));
}

TEST(EventDispatcher, RepeatingTimersKeepTheirScheduleAndReportWhatIsLeft) {
  QEventLoop loop;
  int ticks = 0;
  QTimer repeat;
  repeat.setInterval(5);
  QObject::connect(&repeat, &QTimer::timeout, [&] {
    if (++ticks == 4) loop.quit();
  });
  repeat.start();
  QTimer later;
  later.setSingleShot(true);
  later.start(60'000);
  EXPECT_GT(later.remainingTime(), 59'000);
  EXPECT_LE(later.remainingTime(), 60'000);
  const auto timers = QAbstractEventDispatcher::instance()->registeredTimers(&later);
  ASSERT_EQ(timers.size(), 1);
  EXPECT_EQ(timers[0].interval, 60'000);
  run(loop);
  EXPECT_EQ(ticks, 4);
  EXPECT_TRUE(repeat.isActive());
  later.stop();
  EXPECT_EQ(later.remainingTime(), -1);
}

TEST(EventDispatcher, ANestedLoopDoesNotRunTheTimerThatIsWaitingForIt) {
  QEventLoop outer;
  int entered = 0;
  QTimer timer;
  timer.setInterval(0);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    ++entered;
    QEventLoop inner;
    QTimer::singleShot(5, &inner, &QEventLoop::quit);
    inner.exec();
    timer.stop();
    outer.quit();
  });
  timer.start();
  run(outer);
  EXPECT_EQ(entered, 1);
}

TEST(EventDispatcher, SocketsWakeTheLoopForReadingAndWriting) {
  SocketPair pair;
  QEventLoop loop;
  QSocketNotifier read(pair.fd[0], QSocketNotifier::Read);
  QSocketNotifier write(pair.fd[0], QSocketNotifier::Write);
  int writable = 0;
  QByteArray got;
  QObject::connect(&write, &QSocketNotifier::activated, [&] {
    ++writable;
    write.setEnabled(false);  // level-triggered: left on it would fire on every turn
    pair.send('a');
  });
  QObject::connect(&read, &QSocketNotifier::activated, [&] {
    char c;
    while (::read(pair.fd[0], &c, 1) == 1) got += c;
    if (got == "ab") loop.quit();
    if (got == "a") QTimer::singleShot(0, [&] { pair.send('b'); });
  });
  run(loop);
  EXPECT_EQ(writable, 1);
  EXPECT_EQ(got, "ab");
}

TEST(EventDispatcher, ANotifierDeletedByAnEarlierHandlerOfTheTurnIsNotCalled) {
  SocketPair a, b;
  a.send();
  b.send();  // both ready in the same turn, in an order the kernel picks
  auto first = std::make_unique<QSocketNotifier>(a.fd[0], QSocketNotifier::Read);
  auto second = std::make_unique<QSocketNotifier>(b.fd[0], QSocketNotifier::Read);
  int called = 0;
  QEventLoop loop;
  QObject::connect(first.get(), &QSocketNotifier::activated, [&] {
    ++called;
    second.reset();
    first->setEnabled(false);
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
  });
  QObject::connect(second.get(), &QSocketNotifier::activated, [&] {
    ++called;
    first.reset();
    second->setEnabled(false);
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
  });
  run(loop);
  EXPECT_EQ(called, 1);
}

TEST(EventDispatcher, WorkPostedFromAnotherThreadWakesABlockedLoop) {
  for (int round = 0; round < 50; ++round) {  // the post races the loop's wait: many rounds meet both orders
    QEventLoop loop;
    std::thread poster([&loop] { QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection); });
    run(loop);
    poster.join();
  }
  SUCCEED();
}

TEST(EventDispatcher, ProcessingWithoutWaitingReturnsAtOnce) {
  SocketPair pair;
  QSocketNotifier read(pair.fd[0], QSocketNotifier::Read);
  int calls = 0;
  QObject::connect(&read, &QSocketNotifier::activated, [&] { ++calls; });
  // Nothing ready: returns instead of blocking.
  while (QAbstractEventDispatcher::instance()->processEvents(QEventLoop::AllEvents)) {}
  pair.send();
  // Excluded sockets wait for a later turn; then they are served.
  QAbstractEventDispatcher::instance()->processEvents(QEventLoop::ExcludeSocketNotifiers);
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(QAbstractEventDispatcher::instance()->processEvents(QEventLoop::AllEvents));
  EXPECT_EQ(calls, 1);
}

TEST(EventDispatcher, ASocketNumberUsedAgainIsWatchedAgain) {
  // The kernel forgets a closed descriptor on its own; the loop must not believe it still watches the number.
  int reused = -1;
  {
    SocketPair old;
    reused = old.fd[0];
    QSocketNotifier read(old.fd[0], QSocketNotifier::Read);
    QSocketNotifier write(old.fd[0], QSocketNotifier::Write);
    QEventLoop loop;
    QObject::connect(&write, &QSocketNotifier::activated, [&] {
      write.setEnabled(false);  // leaves the kernel watching this number for reading
      loop.quit();
    });
    run(loop);
    QAbstractEventDispatcher::instance()->processEvents(QEventLoop::AllEvents);
  }
  SocketPair fresh;
  ASSERT_EQ(fresh.fd[0], reused);  // the lowest free number comes back
  QSocketNotifier read(fresh.fd[0], QSocketNotifier::Read);
  QEventLoop loop;
  QObject::connect(&read, &QSocketNotifier::activated, [&] {
    char c;
    while (::read(fresh.fd[0], &c, 1) == 1) {}
    loop.quit();
  });
  fresh.send();
  run(loop);
  SUCCEED();
}
