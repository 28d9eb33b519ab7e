#include "core/event_dispatcher.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDebug>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>

namespace {

constexpr int kMaxEventsPerTurn = 256;  // more stay ready and come with the next turn

QSocketNotifier*& slot_of(auto& watch, QSocketNotifier::Type type) {
  switch (type) {
    case QSocketNotifier::Read:
      return watch.read;
    case QSocketNotifier::Write:
      return watch.write;
    case QSocketNotifier::Exception:
      break;
  }
  return watch.exception;
}

int ceil_ms(std::chrono::steady_clock::duration d) {
  if (d <= d.zero()) return 0;
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(d).count();
  return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

}  // namespace

EpollDispatcher::EpollDispatcher()
    : epoll_(epoll_create1(EPOLL_CLOEXEC)), wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (!valid()) return;
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = wake_;
  if (epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &ev) != 0) {
    ::close(wake_);
    wake_ = -1;
  }
}

EpollDispatcher::~EpollDispatcher() {
  if (wake_ >= 0) ::close(wake_);
  if (epoll_ >= 0) ::close(epoll_);
}

bool EpollDispatcher::processEvents(QEventLoop::ProcessEventsFlags flags) {
  interrupted_.store(false);
  emit awake();
  QCoreApplication::sendPostedEvents();

  const bool mayWait = flags.testFlag(QEventLoop::WaitForMoreEvents) && !interrupted_.load();
  if (mayWait) emit aboutToBlock();
  if (interrupted_.load()) return false;
  const bool sockets = !flags.testFlag(QEventLoop::ExcludeSocketNotifiers);
  const bool timers = !flags.testFlag(QEventLoop::X11ExcludeTimers);
  const int timeout = !mayWait ? 0 : timers ? wait_ms() : -1;

  epoll_event events[kMaxEventsPerTurn];
  int n = 0;
  apply_changes();
  if (sockets) {
    n = epoll_wait(epoll_, events, kMaxEventsPerTurn, timeout);
  } else {
    // Only a wake-up may end the wait; the sockets stay ready for a later turn.
    pollfd p{wake_, POLLIN, 0};
    n = poll(&p, 1, timeout);
    if (n > 0) events[0].data.fd = wake_;
  }
  if (n < 0) {
    if (errno != EINTR) qWarning().noquote() << "event loop wait failed:" << strerror(errno);
    n = 0;
  }

  struct Ready {
    int fd;
    QSocketNotifier::Type type;
    QSocketNotifier* notifier;
  };
  std::vector<Ready> ready;
  ready.reserve(static_cast<size_t>(n));
  int handled = 0;
  for (int i = 0; i < n; ++i) {
    const int fd = events[i].data.fd;
    if (fd == wake_) {
      drain_wake();
      ++handled;
      continue;
    }
    const auto it = watches_.find(fd);
    if (it == watches_.end()) continue;
    const uint32_t e = events[i].events;
    const Watch& w = it->second;
    // A closed or failed socket is reported to whoever watches it, so nobody waits on it for ever.
    const uint32_t broken = EPOLLHUP | EPOLLERR;
    if (w.read && (e & (EPOLLIN | broken))) ready.push_back({fd, QSocketNotifier::Read, w.read});
    if (w.write && (e & (EPOLLOUT | broken))) ready.push_back({fd, QSocketNotifier::Write, w.write});
    if (w.exception && ((e & EPOLLPRI) || (!w.read && !w.write && (e & broken))))
      ready.push_back({fd, QSocketNotifier::Exception, w.exception});
  }
  for (const Ready& r : ready) {
    // An earlier handler of this turn may have switched the notifier off or deleted it: only a notifier still
    // watching is touched.
    const auto it = watches_.find(r.fd);
    if (it == watches_.end() || slot_of(it->second, r.type) != r.notifier) continue;
    QEvent event(QEvent::SockAct);
    QCoreApplication::sendEvent(r.notifier, &event);
    ++handled;
  }
  if (timers) handled += activate_timers();
  return handled > 0;
}

void EpollDispatcher::registerSocketNotifier(QSocketNotifier* notifier) {
  const int fd = static_cast<int>(notifier->socket());
  Watch& watch = watches_[fd];
  QSocketNotifier*& slot = slot_of(watch, notifier->type());
  if (slot && slot != notifier) qWarning() << "a second notifier of the same kind watches socket" << fd;
  slot = notifier;
  mark_changed(fd, watch);
}

void EpollDispatcher::unregisterSocketNotifier(QSocketNotifier* notifier) {
  const int fd = static_cast<int>(notifier->socket());
  const auto it = watches_.find(fd);
  if (it == watches_.end()) return;
  QSocketNotifier*& slot = slot_of(it->second, notifier->type());
  if (slot != notifier) return;
  slot = nullptr;
  Watch& w = it->second;
  if (w.read || w.write || w.exception) {
    mark_changed(fd, w);
    return;
  }
  // Told at once: the socket may be closed next and its number handed to a new one before the kernel is told.
  if (w.inKernel) epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
  watches_.erase(it);
}

void EpollDispatcher::mark_changed(int fd, Watch& watch) {
  if (watch.changed) return;
  watch.changed = true;
  changed_.push_back(fd);
}

void EpollDispatcher::apply_changes() {
  for (const int fd : changed_) {
    const auto it = watches_.find(fd);
    if (it == watches_.end()) continue;
    Watch& w = it->second;
    w.changed = false;
    epoll_event ev{};
    ev.events = (w.read ? EPOLLIN : 0u) | (w.write ? EPOLLOUT : 0u) | (w.exception ? EPOLLPRI : 0u);
    ev.data.fd = fd;
    if (ev.events == w.inKernel) continue;
    // The kernel forgets a descriptor once it is closed: a number used again may be known here and not there.
    int rc = epoll_ctl(epoll_, w.inKernel ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, fd, &ev);
    if (rc != 0 && (errno == ENOENT || errno == EEXIST))
      rc = epoll_ctl(epoll_, errno == ENOENT ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, fd, &ev);
    if (rc != 0) {
      qWarning().noquote() << "cannot watch socket" << fd << ":" << strerror(errno);
      continue;
    }
    w.inKernel = ev.events;
  }
  changed_.clear();
}

void EpollDispatcher::registerTimer(int timerId, qint64 interval, Qt::TimerType timerType, QObject* object) {
  timers_.push_back({timerId, interval, timerType, object, Clock::now() + std::chrono::milliseconds(interval)});
}

bool EpollDispatcher::unregisterTimer(int timerId) {
  const auto it = std::find_if(timers_.begin(), timers_.end(), [timerId](const Timer& t) { return t.id == timerId; });
  if (it == timers_.end()) return false;
  timers_.erase(it);
  return true;
}

bool EpollDispatcher::unregisterTimers(QObject* object) {
  return std::erase_if(timers_, [object](const Timer& t) { return t.object == object; }) > 0;
}

QList<QAbstractEventDispatcher::TimerInfo> EpollDispatcher::registeredTimers(QObject* object) const {
  QList<TimerInfo> out;
  for (const Timer& t : timers_)
    if (t.object == object) out.append(TimerInfo(t.id, static_cast<int>(t.interval), t.type));
  return out;
}

int EpollDispatcher::remainingTime(int timerId) {
  for (const Timer& t : timers_)
    if (t.id == timerId) return ceil_ms(t.due - Clock::now());
  return -1;
}

void EpollDispatcher::wakeUp() {
  if (wakePending_.exchange(true)) return;  // one unread wake-up is enough
  const uint64_t one = 1;
  [[maybe_unused]] const auto n = ::write(wake_, &one, sizeof one);
}

void EpollDispatcher::interrupt() {
  interrupted_.store(true);
  wakeUp();
}

void EpollDispatcher::drain_wake() {
  uint64_t count = 0;
  [[maybe_unused]] const auto n = ::read(wake_, &count, sizeof count);
  // Cleared after the read: a wake-up arriving in between finds its event delivered by the next turn, which
  // starts with the posted events.
  wakePending_.store(false);
}

int EpollDispatcher::wait_ms() const {
  // A timer whose event is being handled further up the stack does not cut a nested loop's wait short.
  std::optional<Clock::time_point> next;
  for (const Timer& t : timers_)
    if (!t.running && (!next || t.due < *next)) next = t.due;
  return next ? ceil_ms(*next - Clock::now()) : -1;
}

int EpollDispatcher::activate_timers() {
  const Clock::time_point now = Clock::now();
  // Due now, earliest first; a timer started by one of these handlers waits for the next turn.
  std::vector<std::pair<Clock::time_point, int>> due;
  for (const Timer& t : timers_)
    if (!t.running && t.due <= now) due.emplace_back(t.due, t.id);
  std::sort(due.begin(), due.end());
  const auto find = [this](int id) {
    return std::find_if(timers_.begin(), timers_.end(), [id](const Timer& t) { return t.id == id; });
  };
  int fired = 0;
  for (const auto& [when, id] : due) {
    auto it = find(id);
    if (it == timers_.end() || it->running) continue;  // stopped, or running, by an earlier handler
    // Next from its own schedule; one that fell behind starts again from now instead of firing in a burst.
    it->due += std::chrono::milliseconds(it->interval);
    if (it->due <= now) it->due = now + std::chrono::milliseconds(it->interval);
    it->running = true;
    QTimerEvent event(id);
    QCoreApplication::sendEvent(it->object, &event);
    ++fired;
    if (it = find(id); it != timers_.end()) it->running = false;  // handlers may have added or removed timers
  }
  return fired;
}

void install_event_dispatcher() {
  auto dispatcher = std::make_unique<EpollDispatcher>();
  if (dispatcher->valid())
    QCoreApplication::setEventDispatcher(dispatcher.release());  // the application owns it
  else
    qWarning().noquote() << "epoll is unavailable; the event loop watches every socket on each turn";
}
