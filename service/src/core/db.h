#pragma once
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

// One prepared statement; every value is bound, never spliced into the SQL text.
class Sql {
 public:
  Sql(const QSqlDatabase& db, const QString& sql);
  template <typename... T>
  Sql& bind(T&&... values) {
    (q_.addBindValue(QVariant(std::forward<T>(values))), ...);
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
bool migrate(QSqlDatabase& db, QString* error);
int schema_version(const QSqlDatabase& db);
