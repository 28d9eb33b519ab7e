#pragma once
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

// One prepared statement; every value is bound, never spliced into the SQL text. On a connection opened with
// open_database the compiled statement is kept for the next use of the same text, so a hot path does not parse
// its SQL again on every request.
class Sql {
 public:
  Sql(const QSqlDatabase& db, const QString& sql);
  ~Sql();
  Sql(const Sql&) = delete;
  Sql& operator=(const Sql&) = delete;
  template <typename... T>
  Sql& bind(T&&... values) {
    (q_.bindValue(bound_++, QVariant(std::forward<T>(values))), ...);
    return *this;
  }
  Sql& exec();
  bool next() { return q_.next(); }
  QVariant v(int i) const { return q_.value(i); }
  QString s(int i) const { return q_.value(i).toString(); }
  QVariant nullableS(int i) const;  // string or null for JSON
  qint64 i(int i) const { return q_.value(i).toLongLong(); }
  bool b(int i) const { return q_.value(i).toLongLong() != 0; }
  int affected() const { return q_.numRowsAffected(); }
  QSqlQuery& query() { return q_; }

 private:
  QSqlQuery q_;
  QString connection_;  // set when the statement goes back to its connection's cache
  QString sql_;
  int bound_ = 0;
  int expected_ = -1;  // values the statement took when it last ran; -1 when freshly prepared
};

// Commits on commit(); rolls back when left early (an error was thrown).
class Tx {
 public:
  explicit Tx(QSqlDatabase db);
  ~Tx();
  void commit();

 private:
  QSqlDatabase db_;
  bool done_ = false;
};

// Opens the database in WAL mode and brings the schema to the newest version.
bool open_database(const QString& path, const QString& connectionName, QString* error);
// Drops the connection's kept statements, then the connection itself.
void close_database(const QString& connectionName);
// A count that moves whenever a row of one of `tables` is written through this connection, and whenever any other
// process commits to the file; a cache of rows from those tables holds while the count stays the same.
qint64 write_count(const QSqlDatabase& db, const QList<QByteArray>& tables);
// Hands back the pages the connection caches that no statement holds (for a quiet moment).
void release_cache_memory(const QSqlDatabase& db);
bool migrate(QSqlDatabase& db, QString* error);
int schema_version(const QSqlDatabase& db);
