/*
 * Turns raw request data into checked values, and failures into JSON answers. Body, Ctx and the
 * name check report bad input by throwing ApiError through fail, so code after a check can rely on
 * the value, and Reply::error shapes such an exception into an answer. Router keeps its routes in
 * a flat list and picks, for a path and verb, the fitting route with the most literal segments.
 * The time helpers share iso_utc as their one text form, and next_message_time remembers its last
 * value between calls.
 */
#include "core/http.h"

#include <QDateTime>
#include <QHttpServerRequest>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>
#include <algorithm>

void fail(int status, const QString& code, const QString& message, QJsonObject metadata) {
  throw ApiError(status, code, message, std::move(metadata));
}
void not_found(const QString& code, const QString& what) { fail(404, code, what + " was not found."); }
void forbidden(const QString& code, const QString& message) { fail(403, code, message); }
// The field name goes into the metadata so a client can tell which input was refused. An empty
// code falls back to the general validation code.
void invalid_field(const QString& field, const QString& message, const QString& code) {
  fail(400, code.isEmpty() ? QStringLiteral("request.validation_failed") : code, message,
       QJsonObject{{"field", field}});
}

void check_name_characters(const QString& field, const QString& value) {
  // Runs per UTF-16 unit, so an emoji outside the basic plane is seen as two surrogates, which
  // pass. The direction marks are listed by value because they are format characters, a category
  // that also holds the zero-width joiner; refusing it whole would reject joined emoji.
  for (const QChar c : value) {
    const char16_t u = c.unicode();
    const bool bidi = (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
    if (c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line ||
        c.category() == QChar::Separator_Paragraph || bidi)
      invalid_field(field, QStringLiteral("The name must not contain control or text-direction characters."));
  }
}

// Only objects and lists are serialised; any other value, a bare string or number included, gives
// the body null.
Reply Reply::json(const QJsonValue& value, int status) {
  Reply r;
  r.status = status;
  if (value.isObject())
    r.body = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
  else if (value.isArray())
    r.body = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
  else
    r.body = "null";
  return r;
}

Reply Reply::none(int status) {
  Reply r;
  r.status = status;
  r.contentType.clear();
  return r;
}

Reply Reply::error(const ApiError& e) {
  QJsonObject o{{"code", e.code}, {"message", e.message}};
  if (!e.metadata.isEmpty()) o.insert("metadata", e.metadata);
  Reply r = json(o, e.status);
  // The wait is repeated as a header for clients that read only headers: a value of 30 sends
  // Retry-After: 30 and also stays in the metadata.
  if (e.metadata.contains("retryAfterSeconds"))
    r.header("Retry-After", QByteArray::number(e.metadata.value("retryAfterSeconds").toInteger()));
  return r;
}

Reply Reply::later() {
  Reply r;
  r.deferred = true;
  return r;
}

// The caller's code is used for a missing or blank field, while a wrong type keeps the general
// code. "  bob " returns "bob"; a field of spaces alone is refused.
QString Body::str(const QString& k, const QString& code) const {
  const QJsonValue v = obj_.value(k);
  if (v.isUndefined() || v.isNull()) invalid_field(k, QStringLiteral("The field '%1' is required.").arg(k), code);
  if (!v.isString()) invalid_field(k, QStringLiteral("The field '%1' must be a string.").arg(k));
  const QString s = v.toString().trimmed();
  if (s.isEmpty()) invalid_field(k, QStringLiteral("The field '%1' must not be empty.").arg(k), code);
  return s;
}

// Unlike str, this neither trims nor refuses an empty string, so callers must handle both.
std::optional<QString> Body::optStr(const QString& k) const {
  const QJsonValue v = obj_.value(k);
  if (v.isUndefined() || v.isNull()) return std::nullopt;
  if (!v.isString()) invalid_field(k, QStringLiteral("The field '%1' must be a string.").arg(k));
  return v.toString();
}

std::optional<bool> Body::optBool(const QString& k) const {
  const QJsonValue v = obj_.value(k);
  if (v.isUndefined() || v.isNull()) return std::nullopt;
  if (!v.isBool()) invalid_field(k, QStringLiteral("The field '%1' must be true or false.").arg(k));
  return v.toBool();
}

std::optional<qint64> Body::optInt(const QString& k) const {
  const QJsonValue v = obj_.value(k);
  if (v.isUndefined() || v.isNull()) return std::nullopt;
  const double d = v.toDouble();
  if (!v.isDouble() || d != static_cast<double>(static_cast<qint64>(d)))
    invalid_field(k, QStringLiteral("The field '%1' must be a whole number.").arg(k));
  return static_cast<qint64>(d);
}

// Elements are not checked here. Without required, an absent or null field looks the same to the
// caller as an empty list.
QJsonArray Body::array(const QString& k, bool required) const {
  const QJsonValue v = obj_.value(k);
  if (v.isUndefined() || v.isNull()) {
    if (required) invalid_field(k, QStringLiteral("The field '%1' is required.").arg(k));
    return {};
  }
  if (!v.isArray()) invalid_field(k, QStringLiteral("The field '%1' must be a list.").arg(k));
  return v.toArray();
}

Body Ctx::body() const { return parse_json_body(req.body()); }

Body parse_json_body(const QByteArray& raw) {
  // A blank body counts as an empty object, so calls with only optional fields need no body;
  // required fields still fail when they are read.
  if (raw.trimmed().isEmpty()) return Body(QJsonObject{});
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(raw, &err);
  if (err.error != QJsonParseError::NoError)
    fail(400, "request.invalid_json", "The request body is not valid JSON.",
         QJsonObject{{"offset", err.offset}, {"reason", err.errorString()}});
  if (!doc.isObject()) fail(400, "request.invalid_json", "The request body must be a JSON object.");
  return Body(doc.object());
}

// Out-of-range numbers are clamped, not refused: with limits 1 to 100, 500 becomes 100, while
// "abc" or a number too big for int answers 400. The default is returned unclamped, and min must
// not exceed max.
int Ctx::queryInt(const QString& k, int def, int min, int max) const {
  if (!query.hasQueryItem(k)) return def;
  bool ok = false;
  const int n = queryValue(k).toInt(&ok);
  if (!ok) invalid_field(k, QStringLiteral("The query parameter '%1' must be a whole number.").arg(k));
  return std::clamp(n, min, max);
}

void Router::add(Method m, const QString& pattern, Handler h, bool auth) {
  // Empty parts are skipped here and in match, so a doubled or trailing slash makes no difference.
  const QStringList segs = pattern.split('/', Qt::SkipEmptyParts);
  const int literals =
      static_cast<int>(std::count_if(segs.begin(), segs.end(), [](const QString& s) { return !s.startsWith('{'); }));
  routes_.push_back(Route{m, segs, literals, std::move(h), auth});
}

// For /users/me, a route /users/me (two literals) beats /users/{id} (one) whatever the order they
// were added in. On a tie the route added first stays.
Router::Match Router::match(Method m, const QString& path) const {
  const QStringList segs = path.split('/', Qt::SkipEmptyParts);
  Match best;
  int bestLiterals = -1;
  for (const auto& r : routes_) {
    if (r.segments.size() != segs.size()) continue;
    bool ok = true;
    for (int i = 0; i < segs.size() && ok; ++i) ok = r.segments[i].startsWith('{') || r.segments[i] == segs[i];
    if (!ok) continue;
    // Set before the verb is compared, so a null handler with pathKnown true means wrong verb, not
    // unknown path.
    best.pathKnown = true;
    if (r.method != m || r.literalCount <= bestLiterals) continue;
    // Parameters are taken only from the route that answers, not from every route the path is tried against.
    QHash<QString, QString> params;
    for (int i = 0; i < segs.size(); ++i)
      if (const QString& p = r.segments[i]; p.startsWith('{')) params.insert(p.mid(1, p.size() - 2), segs[i]);
    bestLiterals = r.literalCount;
    // Points into routes_, so a Match must not be used after a later add, which may move the
    // routes.
    best.handler = &r.handler;
    best.auth = r.auth;
    best.params = std::move(params);
  }
  return best;
}

std::optional<Method> method_of(const QHttpServerRequest& req) {
  switch (req.method()) {
    case QHttpServerRequest::Method::Get:
      return Method::Get;
    case QHttpServerRequest::Method::Post:
      return Method::Post;
    case QHttpServerRequest::Method::Put:
      return Method::Put;
    case QHttpServerRequest::Method::Patch:
      return Method::Patch;
    case QHttpServerRequest::Method::Delete:
      return Method::Delete;
    default:
      return std::nullopt;
  }
}

QString iso_utc(qint64 msecs) {
  const QDateTime t = QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
  const QDate d = t.date();
  const QTime c = t.time();
  // Years outside 1 to 9999 do not fit the four-digit template below.
  if (d.year() < 1 || d.year() > 9999) return t.toString(Qt::ISODateWithMs);
  // Written digit by digit: Qt's formatter goes through printf, a visible share of every message sent.
  char16_t out[] = u"0000-00-00T00:00:00.000Z";
  // Fills from the right and pads with zeros: put(20, 3, 7) writes 7, 0, 0 into places 22, 21, 20,
  // giving "007".
  const auto put = [&out](int at, int width, int value) {
    for (int i = at + width - 1; i >= at; --i, value /= 10) out[i] = static_cast<char16_t>(u'0' + value % 10);
  };
  put(0, 4, d.year());
  put(5, 2, d.month());
  put(8, 2, d.day());
  put(11, 2, c.hour());
  put(14, 2, c.minute());
  put(17, 2, c.second());
  put(20, 3, c.msec());
  return QString::fromUtf16(out, 24);
}

QString now_iso() { return iso_utc(QDateTime::currentMSecsSinceEpoch()); }

QString next_message_time() {
  static qint64 last = 0;
  // Moves at least one millisecond per call: after 1000, a clock still at 1000 gives 1001, and one
  // set back to 990 then gives 1002.
  last = std::max(QDateTime::currentMSecsSinceEpoch(), last + 1);
  return iso_utc(last);
}
qint64 now_seconds() { return QDateTime::currentSecsSinceEpoch(); }

bool is_uuid(const QString& s) {
  static const QRegularExpression re("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$");
  return re.match(s).hasMatch();
}
