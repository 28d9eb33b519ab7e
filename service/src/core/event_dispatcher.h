#pragma once
#include <QAbstractEventDispatcher>
#include <atomic>
#include <chrono>
#include <optional>
#include <unordered_map>
#include <vector>

// The event loop of the service's thread, on epoll. Qt's own loops hand the kernel every watched socket on each
// turn; with hundreds of hub connections open that scan was a fifth of the service's CPU under load. Here a
// turn costs what is ready. Changes reach the kernel just before it waits, so a write notifier switched on and
// off again while a frame is written out at once costs no system call.
class EpollDispatcher final : public QAbstractEventDispatcher {
 public:
  EpollDispatcher();
  ~EpollDispatcher() override;
  EpollDispatcher(const EpollDispatcher&) = delete;
  EpollDispatcher& operator=(const EpollDispatcher&) = delete;

  // False when the kernel refused an epoll or eventfd descriptor; such a dispatcher must not be installed.
  bool valid() const { return epoll_ >= 0 && wake_ >= 0; }

  bool processEvents(QEventLoop::ProcessEventsFlags flags) override;
  void registerSocketNotifier(QSocketNotifier* notifier) override;
  void unregisterSocketNotifier(QSocketNotifier* notifier) override;
  void registerTimer(int timerId, qint64 interval, Qt::TimerType timerType, QObject* object) override;
  bool unregisterTimer(int timerId) override;
  bool unregisterTimers(QObject* object) override;
  QList<TimerInfo> registeredTimers(QObject* object) const override;
  int remainingTime(int timerId) override;
  void wakeUp() override;
  void interrupt() override;

 private:
  using Clock = std::chrono::steady_clock;
  struct Watch {
    QSocketNotifier* read = nullptr;
    QSocketNotifier* write = nullptr;
    QSocketNotifier* exception = nullptr;
    uint32_t inKernel = 0;  // the events epoll was last told to watch for
    bool changed = false;
  };
  struct Timer {
    int id;
    qint64 interval;
    Qt::TimerType type;
    QObject* object;
    Clock::time_point due;
    bool running = false;  // its event is being handled: not sent again from a nested loop
  };

  void mark_changed(int fd, Watch& watch);
  void apply_changes();
  int wait_ms() const;
  int activate_timers();
  void drain_wake();

  int epoll_ = -1;
  int wake_ = -1;
  std::atomic<bool> wakePending_{false};
  std::atomic<bool> interrupted_{false};
  std::unordered_map<int, Watch> watches_;
  std::vector<int> changed_;  // sockets whose notifiers changed since the kernel was last told
  std::vector<Timer> timers_;
};

// Makes it the dispatcher of the thread that will create the QCoreApplication; call before that. Without epoll
// Qt's own loop stays.
void install_event_dispatcher();
