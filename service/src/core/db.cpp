#include "core/db.h"

#include <QDebug>
#include <QSqlError>

#include "core/http.h"

Sql::Sql(const QSqlDatabase& db, const QString& sql) : q_(db) {
  if (!q_.prepare(sql)) {
    qWarning().noquote() << "sql prepare failed:" << q_.lastError().text() << "in" << sql;
    fail(500, "request.internal_error", "The service could not complete the request.");
  }
}

Sql& Sql::exec() {
  if (!q_.exec()) {
    qWarning().noquote() << "sql failed:" << q_.lastError().text() << "in" << q_.lastQuery();
    // Unique constraint races surface as conflicts rather than crashes.
    if (q_.lastError().nativeErrorCode() == "2067" || q_.lastError().text().contains("UNIQUE"))
      fail(409, "request.conflict", "The record already exists.");
    fail(500, "request.internal_error", "The service could not complete the request.");
  }
  return *this;
}

QVariant Sql::nullableS(int i) const {
  const QVariant v = q_.value(i);
  return v.isNull() ? QVariant() : QVariant(v.toString());
}

Tx::Tx(QSqlDatabase db) : db_(std::move(db)) { db_.transaction(); }
Tx::~Tx() {
  if (!done_) db_.rollback();
}
void Tx::commit() {
  if (!db_.commit()) fail(500, "request.internal_error", "The service could not store the change.");
  done_ = true;
}

bool open_database(const QString& path, const QString& connectionName, QString* error) {
  QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", connectionName);
  db.setDatabaseName(path);
  db.setConnectOptions("QSQLITE_BUSY_TIMEOUT=5000");
  if (!db.open()) {
    *error = db.lastError().text();
    return false;
  }
  QSqlQuery q(db);
  for (const char* pragma : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL", "PRAGMA foreign_keys=ON"}) {
    if (!q.exec(pragma)) {
      *error = q.lastError().text();
      return false;
    }
  }
  return migrate(db, error);
}

int schema_version(const QSqlDatabase& db) {
  QSqlQuery q(db);
  q.exec("PRAGMA user_version");
  return q.next() ? q.value(0).toInt() : 0;
}
