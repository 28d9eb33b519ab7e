#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QVariant>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace parlint {

// What a command or platform operation hands back: a JSON result or one message text.
struct CommandOutcome {
  bool ok = true;
  QJsonValue value = QJsonValue::Null;
  QString error;

  static CommandOutcome success(QJsonValue value = QJsonValue::Null) { return {true, std::move(value), {}}; }
  static CommandOutcome failure(QString message) { return {false, QJsonValue::Null, std::move(message)}; }
};

enum class ArgKind {
  Boolean,
  String,
  UnsignedInteger,
  StringMap,  // object of string to string
  Bytes,      // array of integers 0 to 255
  FileBytes,  // array of integers 0 to 255, or the same bytes as a base64 string
  Object,
};

struct ArgSpec {
  QString key;
  ArgKind kind;
  bool optional = false;  // may be left out; present, it must be of its kind
};

// Arguments after decoding; only keys of the command's spec, each of its declared kind.
class Arguments {
 public:
  bool boolean(const QString& key) const { return values_.value(key).toBool(); }
  QString string(const QString& key) const { return values_.value(key).toString(); }
  quint64 unsigned_integer(const QString& key) const { return values_.value(key).toULongLong(); }
  QMap<QString, QString> string_map(const QString& key) const;
  QByteArray bytes(const QString& key) const { return values_.value(key).toByteArray(); }
  QJsonObject object(const QString& key) const { return values_.value(key).toJsonObject(); }
  bool has(const QString& key) const { return values_.contains(key); }

 private:
  friend struct ArgumentDecoder;
  QHash<QString, QVariant> values_;
};

// Decodes the JSON arguments of a call against a spec; the error names the argument and the command.
struct ArgumentDecoder {
  static std::variant<Arguments, QString> decode(const QString& command, const std::vector<ArgSpec>& specs,
                                                 const QJsonValue& args);
};

enum class Runs {
  MainThread,  // to completion on the event loop's thread
  WorkerPool,  // on the worker pool; calls never wait for each other
};

struct CommandSpec {
  QString name;
  std::vector<ArgSpec> args;
  Runs runs = Runs::MainThread;
  std::function<CommandOutcome(const Arguments&)> handler;
};

// Selects a command by exact name, decodes its arguments, runs it where it belongs
// and always replies on the dispatcher's thread.
class CommandDispatcher : public QObject {
  Q_OBJECT
 public:
  using Reply = std::function<void(const CommandOutcome&)>;

  explicit CommandDispatcher(QObject* parent = nullptr);
  ~CommandDispatcher() override;

  void add(CommandSpec spec);
  bool has(const QString& name) const { return commands_.contains(name); }
  QStringList names() const;
  void dispatch(const QString& name, const QJsonValue& args, Reply reply);
  // Runs `job` on the worker pool; `reply` gets its outcome on the dispatcher's thread.
  void run_in_background(std::function<CommandOutcome()> job, Reply reply);
  QThreadPool& worker_pool() { return workers_; }

 private:
  QHash<QString, CommandSpec> commands_;
  QThreadPool workers_;
};

}  // namespace parlint
