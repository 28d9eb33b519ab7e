#pragma once
#include <QObject>
#include <QThreadPool>
#include <QVariant>
#include <functional>

// A small bounded pool for slow CPU work (password hashing) so the event loop keeps serving REST and the hub.
// `done` runs back on the owner's thread; work still queued when the pool is destroyed is finished first,
// and its `done` is dropped.
class Workers : public QObject {
 public:
  Workers(int threads, int maxPending);
  ~Workers() override;
  // False (and nothing runs) when `maxPending` jobs are already waiting or running.
  bool run(std::function<QVariant()> work, std::function<void(const QVariant&)> done);
  bool has_room() const { return pending_ < maxPending_; }

 private:
  QThreadPool pool_;
  int maxPending_;
  int pending_ = 0;
};
