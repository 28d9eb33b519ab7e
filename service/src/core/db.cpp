#include "core/db.h"

#include <sqlite3.h>
#include <QDebug>
#include <QFile>
#include <QSqlDriver>
#include <QSqlError>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/http.h"

namespace {

// Bounds for the kept statements: texts built with a varying number of values must not grow it without end.
constexpr int kMaxKeptTexts = 256;
constexpr size_t kMaxCopiesPerText = 4;  // a statement still running while the same text is used again (nested)

// SQLite's own checkpoint runs inside the commit that crosses its threshold: it copies the log into the database
// and syncs both while the event loop waits (a stall every few hundred messages under load). A thread with its own
// connection copies instead, asked at each further step of the log's growth.
constexpr int kCheckpointPages = 250;
// The log only starts again from its beginning once a checkpoint has copied all of it, which the thread never
// quite does while commits keep coming: at this size the commit finishes the copy itself (little is left by then,
// mostly the two syncs), after any copy the thread has under way, so the log stays bounded however far behind
// the thread fell.
constexpr int kInlineCheckpointPages = 8 * kCheckpointPages;

class Checkpointer {
 public:
  explicit Checkpointer(QByteArray path) : path_(std::move(path)), thread_([this] { run(); }) {}
  ~Checkpointer() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  Checkpointer(const Checkpointer&) = delete;
  Checkpointer& operator=(const Checkpointer&) = delete;

  void request() {
    {
      std::lock_guard lock(mutex_);
      requested_ = true;
    }
    wake_.notify_one();
  }

  // Runs a checkpoint of the caller's once none of the thread's is under way: SQLite refuses a second checkpoint
  // while one runs, and the log would go on growing.
  template <class Copy>
  void exclusive(Copy&& copy) {
    std::lock_guard lock(copying_);
    copy();
  }

 private:
  void run() {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path_.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      qWarning().noquote() << "log checkpoints stay on the main connection:" << sqlite3_errmsg(db);
      sqlite3_close(db);
      return;
    }
    sqlite3_wal_autocheckpoint(db, 0);  // its own reads must not start a second checkpointer
    // A connection finds the database's log on its first read; until then a checkpoint quietly does nothing.
    sqlite3_exec(db, "SELECT 1 FROM sqlite_master LIMIT 1", nullptr, nullptr, nullptr);
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return requested_ || stopping_; });
      if (stopping_) break;
      requested_ = false;
      lock.unlock();
      // Passive: copies what no reader still needs and never waits for the writer.
      int rc = SQLITE_OK;
      exclusive([&] { rc = sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr); });
      if (rc != SQLITE_OK && rc != SQLITE_BUSY) qWarning().noquote() << "log checkpoint failed:" << sqlite3_errmsg(db);
      lock.lock();
    }
    lock.unlock();
    sqlite3_close(db);
  }

  const QByteArray path_;
  std::mutex mutex_;
  std::mutex copying_;  // held for each checkpoint, the thread's and the commit's
  std::condition_variable wake_;
  bool requested_ = false;
  bool stopping_ = false;
  std::thread thread_;  // last: starts once the members above exist
};

// What the service keeps for each connection it opened.
struct Connection {
  struct Kept {
    QSqlQuery query;
    int values;
  };
  std::unordered_map<QString, std::vector<Kept>> idle;  // SQL text -> compiled statements ready to run again
  QHash<QByteArray, qint64> rowsWritten;                // table -> rows written through this connection
  qint64 rollbacks = 0;  // what a cache read inside a rolled-back transaction saw is gone
  qint64 otherCommits = 0;
  qint64 dataVersion = -1;
  std::unique_ptr<Checkpointer> checkpointer;
  int checkpointAskedAt = 0;                 // the log's size when the thread was last asked
  sqlite3_stmt* dataVersionQuery = nullptr;  // finalized by close_database
};

// Connections belong to the thread that opened them, as Qt's do.
QHash<QString, std::shared_ptr<Connection>>& connections() {
  thread_local QHash<QString, std::shared_ptr<Connection>> all;
  return all;
}

Connection* connection_of(const QString& name) {
  const auto it = connections().constFind(name);
  return it == connections().constEnd() ? nullptr : it->get();
}

void on_row_written(void* state, int, const char*, const char* table, sqlite3_int64) {
  ++static_cast<Connection*>(state)->rowsWritten[QByteArray(table)];
}

void on_rollback(void* state) { ++static_cast<Connection*>(state)->rollbacks; }

int on_log_commit(void* state, sqlite3* db, const char* name, int pages) {
  auto* c = static_cast<Connection*>(state);
  if (pages < c->checkpointAskedAt) c->checkpointAskedAt = 0;  // the log started again
  if (pages >= kInlineCheckpointPages) {
    c->checkpointer->exclusive(
        [&] { sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr); });
  } else if (pages >= c->checkpointAskedAt + kCheckpointPages) {
    c->checkpointAskedAt = pages;
    c->checkpointer->request();
  }
  return SQLITE_OK;
}

// A DELETE without WHERE would empty the table in one step that the row hook never sees; answering IGNORE to the
// delete check makes SQLite delete row by row (and still delete).
int no_silent_truncate(void*, int action, const char*, const char*, const char*, const char*) {
  return action == SQLITE_DELETE ? SQLITE_IGNORE : SQLITE_OK;
}

sqlite3* handle_of(const QSqlDatabase& db) {
  const QVariant h = db.driver()->handle();
  if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0) return nullptr;
  return *static_cast<sqlite3* const*>(h.data());
}

}  // namespace

Sql::Sql(const QSqlDatabase& db, const QString& sql) {
  const QString name = db.connectionName();
  if (Connection* c = connection_of(name)) {
    auto idle = c->idle.find(sql);
    if (idle != c->idle.end() && !idle->second.empty()) {
      q_ = std::move(idle->second.back().query);
      expected_ = idle->second.back().values;
      idle->second.pop_back();
      connection_ = name;
      sql_ = sql;
      return;
    }
    if (idle != c->idle.end() || c->idle.size() < kMaxKeptTexts) {
      connection_ = name;
      sql_ = sql;
    }
  }
  q_ = QSqlQuery(db);
  if (!q_.prepare(sql)) {
    connection_.clear();
    qWarning().noquote() << "sql prepare failed:" << q_.lastError().text() << "in" << sql;
    fail(500, "request.internal_error", "The service could not complete the request.");
  }
}

Sql::~Sql() {
  // Only a statement that ran with its full set of values, and was not bound again since, goes back; it is reset
  // first so it holds no read snapshot while it waits.
  Connection* c = connection_.isEmpty() || expected_ < 0 || bound_ != 0 ? nullptr : connection_of(connection_);
  if (!c) return;
  q_.finish();
  auto& idle = c->idle[sql_];
  if (idle.size() < kMaxCopiesPerText) idle.push_back({std::move(q_), expected_});
}

Sql& Sql::exec() {
  // A kept statement still holds the values of its last run: one bound short would silently reuse them.
  if (expected_ >= 0 && bound_ != expected_) {
    qWarning().noquote() << "sql bound" << bound_ << "values, needs" << expected_ << "in" << sql_;
    expected_ = -2;  // never kept again
    fail(500, "request.internal_error", "The service could not complete the request.");
  }
  if (!q_.exec()) {
    expected_ = -2;
    qWarning().noquote() << "sql failed:" << q_.lastError().text() << "in" << q_.lastQuery();
    // Unique constraint races surface as conflicts rather than crashes.
    if (q_.lastError().nativeErrorCode() == "2067" || q_.lastError().text().contains("UNIQUE"))
      fail(409, "request.conflict", "The record already exists.");
    fail(500, "request.internal_error", "The service could not complete the request.");
  }
  // The next run binds from the first value again, as a plain query does after exec.
  expected_ = bound_;
  bound_ = 0;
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
  if (sqlite3* handle = handle_of(db)) {
    auto state = std::make_shared<Connection>();
    sqlite3_update_hook(handle, on_row_written, state.get());
    sqlite3_rollback_hook(handle, on_rollback, state.get());
    sqlite3_set_authorizer(handle, no_silent_truncate, nullptr);
    state->checkpointer = std::make_unique<Checkpointer>(QFile::encodeName(path));
    sqlite3_wal_hook(handle, on_log_commit, state.get());  // replaces SQLite's checkpoint inside the commit
    connections().insert(connectionName, std::move(state));
  }
  return migrate(db, error);
}

void close_database(const QString& connectionName) {
  if (const auto state = connections().take(connectionName)) {
    if (sqlite3* handle = handle_of(QSqlDatabase::database(connectionName, false))) {
      sqlite3_update_hook(handle, nullptr, nullptr);
      sqlite3_rollback_hook(handle, nullptr, nullptr);
      sqlite3_set_authorizer(handle, nullptr, nullptr);
      sqlite3_wal_hook(handle, nullptr, nullptr);
    }
    sqlite3_finalize(state->dataVersionQuery);
  }
  QSqlDatabase::removeDatabase(connectionName);
}

void release_cache_memory(const QSqlDatabase& db) {
  if (sqlite3* handle = handle_of(db)) sqlite3_db_release_memory(handle);
}

qint64 write_count(const QSqlDatabase& db, const QList<QByteArray>& tables) {
  Connection* c = connection_of(db.connectionName());
  if (!c) {
    static qint64 never = 0;  // without the hooks nothing may be cached: every answer differs
    return --never;
  }
  // Asked on every cached lookup: straight through SQLite, not a Qt query's bookkeeping.
  if (!c->dataVersionQuery)
    if (sqlite3* handle = handle_of(db))
      sqlite3_prepare_v3(handle, "PRAGMA data_version", -1, SQLITE_PREPARE_PERSISTENT, &c->dataVersionQuery, nullptr);
  qint64 v = -1;
  if (c->dataVersionQuery && sqlite3_step(c->dataVersionQuery) == SQLITE_ROW)
    v = sqlite3_column_int64(c->dataVersionQuery, 0);
  if (c->dataVersionQuery) sqlite3_reset(c->dataVersionQuery);
  if (v != c->dataVersion || v < 0) {
    c->dataVersion = v;
    ++c->otherCommits;
  }
  qint64 n = c->otherCommits + c->rollbacks;
  for (const QByteArray& t : tables) n += c->rowsWritten.value(t);
  return n;
}

int schema_version(const QSqlDatabase& db) {
  QSqlQuery q(db);
  q.exec("PRAGMA user_version");
  return q.next() ? q.value(0).toInt() : 0;
}
