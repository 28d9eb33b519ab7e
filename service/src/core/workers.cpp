#include "core/workers.h"

#include <QMetaObject>
#include <QPointer>

Workers::Workers(int threads, int maxPending) : maxPending_(maxPending) { pool_.setMaxThreadCount(threads); }

Workers::~Workers() { pool_.waitForDone(); }

bool Workers::run(std::function<QVariant()> work, std::function<void(const QVariant&)> done) {
  if (!has_room()) return false;
  ++pending_;
  pool_.start([this, work = std::move(work), done = std::move(done)]() mutable {
    QVariant result = work();
    // Queued to this object's thread; Qt drops the call when this object is gone by then.
    QMetaObject::invokeMethod(
        this,
        [this, done = std::move(done), result = std::move(result)] {
          --pending_;
          done(result);
        },
        Qt::QueuedConnection);
  });
  return true;
}
