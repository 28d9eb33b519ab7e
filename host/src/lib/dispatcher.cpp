/*
 * Turns a named call with JSON arguments into a handler run and a reply. dispatch looks the name
 * up in the command table, has ArgumentDecoder check the arguments against the command's spec, and
 * then runs the handler on the spot or passes it to the worker pool. A handler therefore sees only
 * values that decode_value accepted. Failed lookups and decoding go back as message texts through
 * the same reply as results.
 */
#include "dispatcher.h"

#include "parlint/services/transfers.h"

#include <QJsonArray>
#include <QMetaObject>
#include <QStringList>

namespace parlint {
namespace {

QString kind_name(ArgKind kind) {
  switch (kind) {
    case ArgKind::Boolean:
      return QStringLiteral("a boolean");
    case ArgKind::String:
      return QStringLiteral("a string");
    case ArgKind::UnsignedInteger:
      return QStringLiteral("an unsigned integer");
    case ArgKind::StringMap:
      return QStringLiteral("an object of strings");
    case ArgKind::Bytes:
      return QStringLiteral("an array of integers 0 to 255");
    case ArgKind::FileBytes:
      return QStringLiteral("an array of integers 0 to 255 or a base64 string");
    case ArgKind::Object:
      return QStringLiteral("an object");
  }
  return {};
}

QString json_type_name(const QJsonValue& value) {
  switch (value.type()) {
    case QJsonValue::Null:
      return QStringLiteral("null");
    case QJsonValue::Bool:
      return QStringLiteral("a boolean");
    case QJsonValue::Double:
      return QStringLiteral("a number");
    case QJsonValue::String:
      return QStringLiteral("a string");
    case QJsonValue::Array:
      return QStringLiteral("an array");
    case QJsonValue::Object:
      return QStringLiteral("an object");
    case QJsonValue::Undefined:
      return QStringLiteral("nothing");
  }
  return {};
}

bool is_whole_number(double d, double max) {
  // The range test has to come first: converting a negative, NaN or too large double to quint64 is
  // undefined. The round trip then drops fractions, as 2.5 becomes 2 and no longer compares equal.
  return d >= 0 && d <= max && d == static_cast<double>(static_cast<quint64>(d));
}

// Strict by kind: the string "1" is not a number. A mismatch ends in nullopt, for which decode
// words the message.
std::optional<QVariant> decode_value(ArgKind kind, const QJsonValue& value) {
  switch (kind) {
    case ArgKind::Boolean:
      if (value.isBool()) return QVariant(value.toBool());
      break;
    case ArgKind::String:
      if (value.isString()) return QVariant(value.toString());
      break;
    case ArgKind::UnsignedInteger:
      // Exact integers only; JSON numbers beyond 2^53 are not exact.
      if (value.isDouble() && is_whole_number(value.toDouble(), 9007199254740992.0))
        return QVariant(static_cast<quint64>(value.toDouble()));
      break;
    case ArgKind::StringMap: {
      if (!value.isObject()) break;
      QVariantMap map;
      const QJsonObject object = value.toObject();
      for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString()) return std::nullopt;
        map.insert(it.key(), it.value().toString());
      }
      return QVariant(map);
    }
    case ArgKind::Bytes: {
      if (!value.isArray()) break;
      const QJsonArray array = value.toArray();
      QByteArray bytes;
      bytes.reserve(array.size());
      for (const QJsonValue& item : array) {
        if (!item.isDouble() || !is_whole_number(item.toDouble(), 255)) return std::nullopt;
        // By way of unsigned char because 200 does not fit a signed char, and converting such a
        // double directly would be undefined; the bit pattern 0xC8 is what is stored.
        bytes.append(static_cast<char>(static_cast<unsigned char>(item.toDouble())));
      }
      return QVariant(bytes);
    }
    case ArgKind::FileBytes:
      // Large files travel as base64: one JSON number per byte costs several times the size.
      if (auto bytes = services::decode_file_bytes(value)) return QVariant(*bytes);
      break;
    case ArgKind::Object:
      if (value.isObject()) return QVariant(value.toObject());
      break;
  }
  return std::nullopt;
}

}  // namespace

QMap<QString, QString> Arguments::string_map(const QString& key) const {
  QMap<QString, QString> out;
  const QVariantMap map = values_.value(key).toMap();
  for (auto it = map.begin(); it != map.end(); ++it) out.insert(it.key(), it.value().toString());
  return out;
}

std::variant<Arguments, QString> ArgumentDecoder::decode(const QString& command, const std::vector<ArgSpec>& specs,
                                                         const QJsonValue& args) {
  QJsonObject object;
  if (args.isObject())
    object = args.toObject();
  else if (!args.isNull() && !args.isUndefined())
    return QStringLiteral("invalid args for command `%1`: expected an object of named arguments, got %2")
        .arg(command, json_type_name(args));

  Arguments decoded;
  // Walks the spec, not the object: the first failing key in spec order decides the message, and
  // keys the spec does not name are ignored.
  for (const ArgSpec& spec : specs) {
    // Only absence is excused here. An optional key sent as null is present, so it goes through
    // decode_value, and a Boolean fails with "expected a boolean, got null".
    if (!object.contains(spec.key) && spec.optional) continue;
    if (!object.contains(spec.key))
      return QStringLiteral("invalid args `%1` for command `%2`: missing required key %1").arg(spec.key, command);
    const QJsonValue value = object.value(spec.key);
    auto converted = decode_value(spec.kind, value);
    // For the list and map kinds the bare JSON type would read as a contradiction: [1, 300] for
    // Bytes is reported as "got an array with other values", not "got an array".
    if (!converted)
      return QStringLiteral("invalid args `%1` for command `%2`: expected %3, got %4")
          .arg(spec.key, command, kind_name(spec.kind),
               value.isArray() && (spec.kind == ArgKind::Bytes || spec.kind == ArgKind::FileBytes)
                   ? QStringLiteral("an array with other values")
               : value.isObject() && spec.kind == ArgKind::StringMap ? QStringLiteral("an object with other values")
                                                                     : json_type_name(value));
    decoded.values_.insert(spec.key, *converted);
  }
  return decoded;
}

CommandDispatcher::CommandDispatcher(QObject* parent) : QObject(parent) {
  workers_.setObjectName(QStringLiteral("parlint-workers"));
}

CommandDispatcher::~CommandDispatcher() {
  // Replies of commands still running are dropped; their jobs hold no reference to us.
  workers_.waitForDone();
}

void CommandDispatcher::add(CommandSpec spec) {
  Q_ASSERT(!commands_.contains(spec.name));
  // The name is copied first, since moving spec into the table may empty spec.name while it is
  // still needed as the key.
  const QString name = spec.name;
  commands_.insert(name, std::move(spec));
}

QStringList CommandDispatcher::names() const {
  QStringList out = commands_.keys();
  out.sort();
  return out;
}

// Unknown names, bad arguments and MainThread commands are answered before this returns;
// WorkerPool commands are answered later, from the event loop. Callers must cope with both.
void CommandDispatcher::dispatch(const QString& name, const QJsonValue& args, Reply reply) {
  const auto found = commands_.constFind(name);
  if (found == commands_.constEnd()) {
    reply(CommandOutcome::failure(QStringLiteral("command %1 not found").arg(name)));
    return;
  }
  const CommandSpec& spec = *found;
  auto decoded = ArgumentDecoder::decode(name, spec.args, args);
  if (const QString* error = std::get_if<QString>(&decoded)) {
    reply(CommandOutcome::failure(*error));
    return;
  }
  Arguments arguments = std::get<Arguments>(std::move(decoded));

  if (spec.runs == Runs::MainThread) {
    reply(spec.handler(arguments));
    return;
  }
  // The job owns copies of the handler and the arguments, so nothing it uses lives in this stack
  // frame or in the command table.
  run_in_background([handler = spec.handler, arguments = std::move(arguments)] { return handler(arguments); },
                    std::move(reply));
}

void CommandDispatcher::run_in_background(std::function<CommandOutcome()> job, Reply reply) {
  // The destructor waits for the pool, so `this` outlives every job; the reply is
  // posted back to the dispatcher's thread.
  workers_.start([this, job = std::move(job), reply = std::move(reply)] {
    CommandOutcome outcome = job();
    // Queued, so reply runs when the dispatcher's thread next handles events, not on the worker;
    // without a running event loop there it would not run.
    QMetaObject::invokeMethod(
        this, [reply, outcome = std::move(outcome)] { reply(outcome); }, Qt::QueuedConnection);
  });
}

}  // namespace parlint
