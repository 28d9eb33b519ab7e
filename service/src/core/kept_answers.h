#pragma once
#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <utility>

#include "core/db.h"

// Answers read from a few tables, kept by key while none of those tables is written (see write_count). Bounded:
// past `maxEntries` everything is dropped and read again.
template <typename T>
class KeptAnswers {
 public:
  KeptAnswers(const QStringList& tables, qsizetype maxEntries) : maxEntries_(maxEntries) {
    for (const QString& t : tables) tables_.append(t.toUtf8());
  }

  // Forgets every answer once a table behind them was written; call before a lookup or a batch of them.
  void refresh(const QSqlDatabase& db) {
    const qint64 writes = write_count(db, tables_);
    if (!valid_ || writes != writes_ || answers_.size() >= maxEntries_) {
      answers_.clear();
      writes_ = writes;
      valid_ = true;
    }
  }
  const T* find(const QString& key) const {
    const auto it = answers_.constFind(key);
    return it == answers_.constEnd() ? nullptr : &*it;
  }
  const T& insert(const QString& key, T answer) { return *answers_.insert(key, std::move(answer)); }

 private:
  QList<QByteArray> tables_;
  const qsizetype maxEntries_;
  qint64 writes_ = 0;
  bool valid_ = false;
  QHash<QString, T> answers_;
};
