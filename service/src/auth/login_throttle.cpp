/*
 * Keeps a list of failure times under each account and address key and works out from it how long
 * the next attempt must wait. The caller asks retry_after before checking a password and reports
 * the outcome afterwards.
 */
#include "auth/login_throttle.h"

#include <algorithm>

qint64 LoginThrottle::wait_for(const QString& key, int limit, qint64 now) {
  auto it = failures_.find(key);
  if (it == failures_.end()) return 0;
  while (!it->isEmpty() && it->first() <= now - window_) it->removeFirst();
  if (it->size() < limit) return 0;
  // The wait lasts until the limit-th newest failure leaves the window. With limit 3, window 900,
  // failures at 100, 200 and 300 and now 400, it is 100 + 900 - 400 = 600.
  return it->at(it->size() - limit) + window_ - now;
}

qint64 LoginThrottle::retry_after(const QString& account, const QString& address, qint64 now) {
  return std::max(wait_for("account:" + account, perAccount_, now), wait_for("address:" + address, perAddress_, now));
}

void LoginThrottle::failed(const QString& account, const QString& address, qint64 now) {
  for (const QString& key : {"account:" + account, "address:" + address}) {
    auto& list = failures_[key];
    list.append(now);
    // Only the newest `limit` failures decide the wait.
    const int limit = key.startsWith("account:") ? perAccount_ : perAddress_;
    while (list.size() > limit) list.removeFirst();
  }
  if (++sincePrune_ >= 1000) prune(now);
}

void LoginThrottle::prune(qint64 now) {
  sincePrune_ = 0;
  for (auto it = failures_.begin(); it != failures_.end();)
    it = (it->isEmpty() || it->last() <= now - window_) ? failures_.erase(it) : std::next(it);
}
