#pragma once
#include <QHash>
#include <QList>
#include <QString>

// Failed sign-ins counted per account and per address over a sliding window; past the limit further
// attempts are refused before any password is checked, until the oldest failure leaves the window.
class LoginThrottle {
 public:
  LoginThrottle(int perAccount, int perAddress, qint64 windowSeconds)
      : perAccount_(perAccount), perAddress_(perAddress), window_(windowSeconds) {}
  // Seconds to wait before another attempt, 0 when one may be made now.
  qint64 retry_after(const QString& account, const QString& address, qint64 now);
  void failed(const QString& account, const QString& address, qint64 now);
  // A correct password clears the account's failures; the address keeps its own.
  void succeeded(const QString& account) { failures_.remove("account:" + account); }

 private:
  qint64 wait_for(const QString& key, int limit, qint64 now);
  void prune(qint64 now);

  int perAccount_;
  int perAddress_;
  qint64 window_;
  QHash<QString, QList<qint64>> failures_;  // key -> times of recent failures, oldest first
  int sincePrune_ = 0;
};
