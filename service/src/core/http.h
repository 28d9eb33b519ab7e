#pragma once
#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

class QHttpServerRequest;
struct App;

// An error answer: JSON body {code, message, metadata?}.
struct ApiError : std::runtime_error {
  ApiError(int status, QString code, QString message, QJsonObject metadata = {})
      : std::runtime_error(code.toStdString()),
        status(status),
        code(std::move(code)),
        message(std::move(message)),
        metadata(std::move(metadata)) {}
  int status;
  QString code;
  QString message;
  QJsonObject metadata;
};

[[noreturn]] void fail(int status, const QString& code, const QString& message, QJsonObject metadata = {});
[[noreturn]] void not_found(const QString& code, const QString& what);
[[noreturn]] void forbidden(const QString& code, const QString& message);
[[noreturn]] void invalid_field(const QString& field, const QString& message, const QString& code = {});
// Names people see (display, server, channel, category and role names) carry no control characters and no
// bidirectional embeddings, overrides or isolates, which could spoof or cut off what is shown around them.
void check_name_characters(const QString& field, const QString& value);

struct Reply {
  int status = 200;
  QByteArray body;
  QByteArray contentType = "application/json";
  QList<QPair<QByteArray, QByteArray>> headers;
  bool deferred = false;
  void header(const QByteArray& k, const QByteArray& v) { headers.append(qMakePair(k, v)); }

  static Reply json(const QJsonValue& value, int status = 200);
  static Reply none(int status = 204);
  static Reply error(const ApiError& e);
  static Reply later();
};

// Finishes an answer after the handler returned (outbound fetches); drops it when the client left.
class Deferred {
 public:
  virtual ~Deferred() = default;
  virtual void finish(const Reply& reply) = 0;
  virtual bool alive() const = 0;
};

// Reads typed fields of a JSON object body; wrong types and missing required fields answer 400.
class Body {
 public:
  explicit Body(QJsonObject o) : obj_(std::move(o)) {}
  const QJsonObject& raw() const { return obj_; }
  bool has(const QString& k) const { return obj_.contains(k) && !obj_.value(k).isNull(); }
  QString str(const QString& k, const QString& code = {}) const;  // required, non-empty after trim
  std::optional<QString> optStr(const QString& k) const;          // absent or null -> nullopt
  std::optional<bool> optBool(const QString& k) const;
  std::optional<qint64> optInt(const QString& k) const;
  QJsonArray array(const QString& k, bool required = false) const;

 private:
  QJsonObject obj_;
};

// A request body as a JSON object (empty when blank); anything else answers 400 request.invalid_json.
Body parse_json_body(const QByteArray& raw);

struct Ctx {
  App& app;
  const QHttpServerRequest& req;
  QString path;
  QHash<QString, QString> params;
  QUrlQuery query;
  QString userId;  // set for authenticated routes
  std::function<std::shared_ptr<Deferred>()> defer;

  QString param(const QString& name) const { return params.value(name); }
  Body body() const;  // JSON object body; malformed JSON answers 400
  QString queryValue(const QString& k) const { return query.queryItemValue(k, QUrl::FullyDecoded); }
  int queryInt(const QString& k, int def, int min, int max) const;
};

using Handler = std::function<Reply(Ctx&)>;

enum class Method { Get, Post, Put, Patch, Delete };

// Path templates with {name} segments; matched segment by segment, literal segments first.
class Router {
 public:
  void add(Method m, const QString& pattern, Handler h, bool auth = true);
  struct Match {
    const Handler* handler = nullptr;
    bool auth = true;
    bool pathKnown = false;  // some route has this path with another verb
    QHash<QString, QString> params;
  };
  Match match(Method m, const QString& path) const;

 private:
  struct Route {
    Method method;
    QStringList segments;
    int literalCount;
    Handler handler;
    bool auth;
  };
  std::vector<Route> routes_;
};

std::optional<Method> method_of(const QHttpServerRequest& req);
// A time as stored and sent: ISO 8601 in UTC with milliseconds, e.g. 2026-03-01T12:00:00.000Z.
QString iso_utc(qint64 msecsSinceEpoch);
QString now_iso();
// Creation time of a new message: never equal to or before the last one this process gave, so
// clients that order a timeline by time agree with the stored order.
QString next_message_time();
qint64 now_seconds();
bool is_uuid(const QString& s);
