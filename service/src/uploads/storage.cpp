/*
 * Stores uploaded files on disk, each with a stored_objects row, and serves them back.
 * create_upload_session() checks the request, inserts a row without uploaded_at and returns a
 * signed policy; upload() accepts a form only with such a policy, writes the file and sets
 * uploaded_at. require_uploaded() and read_object() see only rows where it is set. The same key
 * names the row, the file under dataDir and the address. One secret signs both policies and
 * attachment addresses, so changing it voids those already handed out.
 */
#include "uploads/storage.h"

#include <sodium.h>

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QHttpServerRequest>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>
#include <QUuid>

#include "core/app.h"
#include "core/crypto.h"
#include "core/db.h"
#include "routes.h"

// The extra 1 MiB leaves room for the form's boundaries, headers and other fields around a file of
// the largest size.
qint64 max_upload_body_bytes() { return storage::kMaxAttachmentBytes + 1024 * 1024; }

namespace storage {
namespace {

constexpr qint64 kSessionTtlSeconds = 15 * 60;
constexpr int kSessionsPerMinute = 30;
constexpr int kMaxFileNameLength = 255;

const QStringList kKinds{"attachments", "avatars", "icons", "backgrounds", "emojis"};
// image/svg+xml is not in the list, so it is refused where only pictures are allowed and served as
// a download when it is an attachment.
const QStringList kRasterImages{"image/png", "image/jpeg", "image/gif", "image/webp", "image/avif", "image/bmp"};

// The init, update and final calls take a secret of any length. Callers begin the text with
// "upload" or "get" and a newline, so a signature made for one use does not fit the other. The
// result is 64 hex characters.
QByteArray mac_hex(const App& app, const QByteArray& text) {
  QByteArray out(crypto_auth_hmacsha256_BYTES, '\0');
  crypto_auth_hmacsha256_state st;
  crypto_auth_hmacsha256_init(&st, reinterpret_cast<const unsigned char*>(app.storageSecret.constData()),
                              static_cast<size_t>(app.storageSecret.size()));
  crypto_auth_hmacsha256_update(&st, reinterpret_cast<const unsigned char*>(text.constData()),
                                static_cast<unsigned long long>(text.size()));
  crypto_auth_hmacsha256_final(&st, reinterpret_cast<unsigned char*>(out.data()));
  return out.toHex();
}

// The comparison takes the same time wherever the bytes differ, so its duration does not show how
// much of a signature was right. The size test comes first because sodium_memcmp reads that many
// bytes from both.
bool same(const QByteArray& a, const QByteArray& b) {
  return a.size() == b.size() && sodium_memcmp(a.constData(), b.constData(), static_cast<size_t>(a.size())) == 0;
}

// Reads of attachments need a signed address; profile and server pictures are public.
bool signed_reads(const QString& kind) { return kind == "attachments"; }

// A key is a known kind, one slash and a UUID. A second slash or another kind fails here, which
// keeps the path built from a key inside the directory of its kind.
bool valid_key(const QString& key) {
  const QString kind = key.section('/', 0, 0);
  return kKinds.contains(kind) && key.count('/') == 1 && is_uuid(key.section('/', 1));
}

QString object_dir(const App& app, const QString& kind) { return app.settings.dataDir + "/objects/" + kind; }
// Keys are made by the service and checked against valid_key, so they map onto the disk as they are.
QString object_path(const App& app, const QString& key) { return app.settings.dataDir + "/objects/" + key; }

// Type and subtype have 1 to 127 characters each. Upper case fails, so the caller lowers the text
// first. Parameters fail too: "text/html; charset=utf-8" stops at the semicolon.
bool valid_media_type(const QString& t) {
  static const QRegularExpression re(R"(^[a-z0-9][a-z0-9!#$&^_.+-]{0,126}/[a-z0-9][a-z0-9!#$&^_.+-]{0,126}$)");
  return re.match(t).hasMatch();
}

bool has_control(const QString& s) {
  for (const QChar c : s)
    if (c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() <= 0x9f)) return true;
  return false;
}

[[noreturn]] void refuse(int status, const QString& code, const QString& message) { fail(status, code, message); }

// ---- multipart/form-data, as the host and browsers send it -------------------------------------

struct FormPart {
  QString name;
  bool isFile = false;
  QByteArray data;
};

// Splits `name="a b"; filename="x.png"` into lower-cased keys and unquoted values.
QHash<QString, QString> disposition_params(const QByteArray& header) {
  QHash<QString, QString> out;
  const QString h = QString::fromUtf8(header);
  int i = h.indexOf(';');
  while (i >= 0 && i < h.size()) {
    ++i;
    while (i < h.size() && h[i].isSpace()) ++i;
    const int eq = h.indexOf('=', i);
    if (eq < 0) break;
    const QString key = h.mid(i, eq - i).trimmed().toLower();
    i = eq + 1;
    QString value;
    if (i < h.size() && h[i] == '"') {
      for (++i; i < h.size() && h[i] != '"'; ++i) {
        // A backslash makes the next character literal, so an escaped quote does not end the
        // value.
        if (h[i] == '\\' && i + 1 < h.size()) ++i;
        value += h[i];
      }
      // Searching from the closing quote passes over semicolons inside the quotes: name="a;b"
      // gives a;b.
      i = h.indexOf(';', i);
    } else {
      const int end = h.indexOf(';', i);
      value = h.mid(i, end < 0 ? -1 : end - i).trimmed();
      i = end;
    }
    out.insert(key, value);
  }
  return out;
}

// Returns the parts only once the closing delimiter is reached, and nothing for a malformed or
// cut-off form. At the top of each round of the loop, pos stands on the first dash of a delimiter.
std::optional<QList<FormPart>> parse_form(const QByteArray& contentType, const QByteArray& body) {
  const auto ct = disposition_params(contentType);
  if (!contentType.trimmed().toLower().startsWith("multipart/form-data")) return std::nullopt;
  const QByteArray boundary = ct.value("boundary").toUtf8();
  if (boundary.isEmpty() || boundary.size() > 200) return std::nullopt;
  const QByteArray delimiter = "--" + boundary;
  const QByteArray nextDelimiter = "\r\n" + delimiter;
  qsizetype pos = body.startsWith(delimiter) ? 0 : body.indexOf(nextDelimiter);
  if (pos < 0) return std::nullopt;
  // After a preamble the match starts at the line break, so two bytes are skipped to put pos on
  // the dashes.
  if (pos > 0) pos += 2;
  QList<FormPart> parts;
  while (true) {
    pos += delimiter.size();
    // Two dashes after the delimiter close the form; a line break opens another part.
    if (body.mid(pos, 2) == "--") return parts;
    if (body.mid(pos, 2) != "\r\n") return std::nullopt;
    pos += 2;
    const qsizetype headersEnd = body.indexOf("\r\n\r\n", pos);
    if (headersEnd < 0) return std::nullopt;
    FormPart part;
    bool named = false;
    for (const QByteArray& line : body.mid(pos, headersEnd - pos).split('\n')) {
      const QByteArray l = line.trimmed();
      if (!l.toLower().startsWith("content-disposition:")) continue;
      // 20 is the length of "content-disposition:".
      const auto p = disposition_params(l.mid(20));
      part.name = p.value("name");
      named = p.contains("name");
      part.isFile = p.contains("filename");
    }
    if (!named) return std::nullopt;
    const qsizetype dataStart = headersEnd + 4;
    // The line break before a delimiter belongs to the delimiter, not to the data: "abc", a line
    // break and the delimiter give three bytes. Without this a stored file would end in two bytes
    // too many.
    const qsizetype dataEnd = body.indexOf(nextDelimiter, dataStart);
    if (dataEnd < 0) return std::nullopt;
    part.data = body.mid(dataStart, dataEnd - dataStart);
    parts.append(std::move(part));
    pos = dataEnd + 2;
  }
}

// ---- routes on the web origin -------------------------------------------------------------------

Reply upload(Ctx& ctx) {
  App& app = ctx.app;
  const auto form = parse_form(ctx.req.value("Content-Type"), ctx.req.body());
  if (!form) refuse(400, "storage.form_invalid", "The upload must be a multipart/form-data form.");
  QHash<QString, QString> fields;
  // Points into form, which lives until the handler ends, so the file's bytes are not copied.
  const FormPart* file = nullptr;
  for (const FormPart& p : *form) {
    if (file) refuse(400, "storage.form_invalid", "The file must be the last part of the form.");
    if (p.name == "file")
      file = &p;
    else
      fields.insert(p.name, QString::fromUtf8(p.data));
  }
  if (!file) refuse(400, "storage.file_missing", "The form has no part named 'file'.");
  for (const char* f : {"key", "Content-Type", "policy", "signature"})
    if (!fields.contains(f)) refuse(400, "storage.field_missing", QStringLiteral("The form has no '%1' field.").arg(f));

  const QByteArray policyText = fields.value("policy").toLatin1();
  // The signature covers the policy text as it was sent, so it is checked before decoding. The
  // values read from the policy below are thus the ones sign_policy() put there.
  if (!same(mac_hex(app, "upload\n" + policyText), fields.value("signature").toLatin1()))
    refuse(403, "storage.signature_invalid", "The upload policy's signature does not match.");
  const auto decoded = crypto::from_base64url(policyText);
  // Text that does not decode gives an empty object, whose missing key then fails valid_key().
  const QJsonObject policy = decoded ? QJsonDocument::fromJson(*decoded).object() : QJsonObject();
  const QString key = policy.value("key").toString();
  if (!valid_key(key)) refuse(403, "storage.policy_invalid", "The upload policy is not valid.");
  if (static_cast<qint64>(policy.value("expires").toDouble()) <= now_seconds())
    refuse(403, "storage.policy_expired", "The upload policy has expired; ask for a new upload session.");
  // These two form fields are not signed themselves; they have to agree with the signed ones.
  if (fields.value("key") != key || fields.value("Content-Type") != policy.value("contentType").toString())
    refuse(403, "storage.policy_mismatch", "The form's key or content type differs from its policy.");
  // The limit is the size declared for this session, not the limit of its kind: a session for 1000
  // bytes accepts at most 1000.
  const qint64 maxBytes = static_cast<qint64>(policy.value("maxBytes").toDouble());
  if (file->data.size() > maxBytes)
    fail(413, "storage.entity_too_large", "The file is larger than its upload session allows.",
         QJsonObject{{"maxBytes", maxBytes}});
  if (file->data.isEmpty()) refuse(400, "storage.file_empty", "The file is empty.");

  Sql s(app.db, "SELECT uploaded_at FROM stored_objects WHERE object_key = ?");
  s.bind(key).exec();
  if (!s.next()) refuse(403, "storage.policy_invalid", "The upload session no longer exists.");
  // A set uploaded_at means the session is spent; refusing it keeps a later upload from replacing
  // the content behind an address already in use.
  if (!s.v(0).isNull()) refuse(409, "storage.object_exists", "This upload session has already been used.");

  const QString kind = key.section('/', 0, 0);
  if (!QDir().mkpath(object_dir(app, kind))) refuse(503, "storage.unavailable", "The object storage is not available.");
  // QSaveFile writes to a temporary file and renames it on commit(), so a failed write leaves no
  // partial file under the key.
  QSaveFile out(object_path(app, key));
  if (!out.open(QIODevice::WriteOnly) || out.write(file->data) != file->data.size() || !out.commit()) {
    qWarning() << "storing" << key << "failed:" << out.errorString();
    refuse(503, "storage.unavailable", "The object storage could not store the file.");
  }
  // Comes after the file is in place, because setting uploaded_at is what makes the object visible
  // to readers.
  Sql(app.db, "UPDATE stored_objects SET size_bytes = ?, uploaded_at = ? WHERE object_key = ?")
      .bind(static_cast<qint64>(file->data.size()), now_iso(), key)
      .exec();
  return Reply::none(204);
}

// Gives the name twice. é"a.png becomes __a.png in filename, where quotes, backslashes and
// characters outside printable ASCII are replaced, and %C3%A9%22a.png in filename*, which keeps
// the real name.
QByteArray disposition(const QString& fileName, bool inlineShown) {
  QByteArray ascii;
  for (const QChar c : fileName) {
    const ushort u = c.unicode();
    ascii += (u < 0x20 || u >= 0x7f || c == '"' || c == '\\') ? '_' : static_cast<char>(u);
  }
  return QByteArray(inlineShown ? "inline" : "attachment") + "; filename=\"" + ascii + "\"; filename*=UTF-8''" +
         QUrl::toPercentEncoding(fileName);
}

Reply read_object(Ctx& ctx) {
  App& app = ctx.app;
  const QString kind = ctx.param("kind");
  const QString key = kind + "/" + ctx.param("id");
  if (!valid_key(key)) not_found("storage.object_not_found", "The object");
  if (signed_reads(kind)) {
    const QByteArray expires = ctx.queryValue("expires").toLatin1();
    const QByteArray signature = ctx.queryValue("signature").toLatin1();
    if (!same(mac_hex(app, "get\n" + key.toUtf8() + "\n" + expires), signature))
      refuse(403, "storage.signature_invalid", "This address is not signed for the object.");
    // The expiry is part of the signed text, so it cannot be extended on its own. Text that is not
    // a number converts to 0 and counts as expired.
    if (expires.toLongLong() <= now_seconds())
      refuse(403, "storage.url_expired", "This address has expired; ask for a fresh one.");
  }
  // Attachments of a deleted message or channel are gone, even for addresses handed out before: an attachment
  // is served only while the channel it was uploaded for exists and, once sent, while its message is live.
  Sql s(
      app.db,
      "SELECT COALESCE(x.file_name, o.file_name), o.content_type FROM stored_objects o "
      "LEFT JOIN message_attachments x ON x.object_key = o.object_key LEFT JOIN messages m ON m.id = x.message_id "
      "WHERE o.object_key = ? AND o.uploaded_at IS NOT NULL AND (o.kind <> 'attachments' OR ("
      "EXISTS (SELECT 1 FROM channels c WHERE c.id = o.scope_id) AND (x.message_id IS NULL OR "
      "(m.id IS NOT NULL AND m.deleted_at IS NULL AND EXISTS (SELECT 1 FROM channels c WHERE c.id = m.channel_id)))))");
  // The left joins keep attachments that are uploaded but not yet sent; they have no
  // message_attachments row, so their file name comes from stored_objects.
  s.bind(key).exec();
  if (!s.next()) not_found("storage.object_not_found", "The object");
  QFile f(object_path(app, key));
  if (!f.open(QIODevice::ReadOnly)) not_found("storage.object_not_found", "The object");
  Reply r;
  r.body = f.readAll();
  r.contentType = s.s(1).toLatin1();
  // Anything but a plain picture is a download, and never runs as a page of this origin.
  r.header("Content-Disposition", disposition(s.s(0), kRasterImages.contains(s.s(1))));
  r.header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; sandbox");
  // A signed address is meant for its holder, so shared caches may not keep the response; public
  // pictures may be kept by them for five minutes.
  r.header("Cache-Control", signed_reads(kind) ? "private, max-age=3600" : "public, max-age=300");
  return r;
}

// Drops sessions never used and attachments never sent, at most once an hour.
void sweep(App& app) {
  const qint64 now = now_seconds();
  if (app.lastStorageSweep > now - 3600) return;
  app.lastStorageSweep = now;
  Sql(app.db, "DELETE FROM stored_objects WHERE uploaded_at IS NULL AND expires_at < ?").bind(now).exec();
  // Gives an uploaded attachment a week to be sent. The cutoff is bound as text, so it has to have
  // the same form as the uploaded_at values written by now_iso().
  const QString weekAgo = QDateTime::currentDateTimeUtc().addDays(-7).toString(Qt::ISODateWithMs);
  Sql stale(app.db,
            "SELECT object_key FROM stored_objects o WHERE kind = 'attachments' AND uploaded_at < ? "
            "AND NOT EXISTS (SELECT 1 FROM message_attachments x WHERE x.object_key = o.object_key)");
  stale.bind(weekAgo).exec();
  // The keys are collected first, so the query is read to its end before the loop deletes from the
  // same table.
  QStringList keys;
  while (stale.next()) keys << stale.s(0);
  for (const QString& key : keys) {
    // The file goes before the row: if the work stops in between, the row is still there and a
    // later sweep finds the key again.
    QFile::remove(object_path(app, key));
    Sql(app.db, "DELETE FROM stored_objects WHERE object_key = ?").bind(key).exec();
  }
}

}  // namespace

// The codes are given by position: invalid upload, file name, size, rate, storage unavailable.
// They let the shared session code answer with the error codes of the feature that called it.
const UploadRules& attachment_rules() {
  static const UploadRules r{"attachments",
                             kMaxAttachmentBytes,
                             false,
                             "messages.attachment_upload_invalid",
                             "messages.attachment_file_name_invalid",
                             "messages.attachment_limit_exceeded",
                             "messages.attachment_rate_limited",
                             "messages.attachment_storage_unavailable"};
  return r;
}

// The kind must be one of the four keys here, since the result of find() is dereferenced directly;
// attachments have attachment_rules() instead. The table is static and const, so the returned
// reference stays valid.
const UploadRules& media_rules(const QString& kind) {
  static const QHash<QString, UploadRules> rules{
      {"avatars",
       {"avatars", 8 * 1024 * 1024, true, "request.validation_failed", "request.validation_failed",
        "request.validation_failed", "request.rate_limited", "request.storage_unavailable"}},
      {"icons",
       {"icons", 8 * 1024 * 1024, true, "moderation.server_media_invalid", "moderation.server_media_invalid",
        "moderation.server_media_invalid", "request.rate_limited", "request.storage_unavailable"}},
      {"backgrounds",
       {"backgrounds", 8 * 1024 * 1024, true, "moderation.server_media_invalid", "moderation.server_media_invalid",
        "moderation.server_media_invalid", "request.rate_limited", "request.storage_unavailable"}},
      {"emojis",
       {"emojis", 512 * 1024, true, "request.validation_failed", "request.validation_failed",
        "request.validation_failed", "request.rate_limited", "request.storage_unavailable"}},
  };
  return *rules.find(kind);
}

// Wider than kRasterImages: image/svg+xml counts as an image here.
bool is_image_type(const QString& contentType) { return contentType.startsWith("image/"); }

void remove_message_attachments(App& app, const QString& messageId) {
  Sql s(app.db, "SELECT object_key FROM message_attachments WHERE message_id = ?");
  s.bind(messageId).exec();
  // The keys are read before the delete, which removes the link from the message to its objects.
  QStringList keys;
  while (s.next()) keys << s.s(0);
  Sql(app.db, "DELETE FROM message_attachments WHERE message_id = ?").bind(messageId).exec();
  for (const QString& key : keys) {
    // An odd key must not become a disk path, so its file is left alone while its row still goes.
    if (valid_key(key)) QFile::remove(object_path(app, key));
    Sql(app.db, "DELETE FROM stored_objects WHERE object_key = ?").bind(key).exec();
  }
}

// Rounded to the hour, so addresses made within the same hour are identical and stay cacheable.
// They last more than 24 and at most 25 hours: at second 7205, 7205 / 3600 is 2, plus 25 is 27,
// times 3600 is 97200.
qint64 record_url_expiry() { return (now_seconds() / 3600 + 25) * 3600; }
// Rounded to five minutes in the same way, for a life of more than 10 and at most 15 minutes: at
// second 1000 the result is (3 + 3) * 300 = 1800.
qint64 access_url_expiry() { return (now_seconds() / 300 + 3) * 300; }

// For public kinds expires has no effect. For attachments the signed text must match the one
// read_object() builds, byte for byte.
QString object_url(const App& app, const QString& key, qint64 expires) {
  const QString base = app.origin + "/storage/objects/" + key;
  if (!signed_reads(key.section('/', 0, 0))) return base;
  const QByteArray e = QByteArray::number(expires);
  return base + "?expires=" + e + "&signature=" + mac_hex(app, "get\n" + key.toUtf8() + "\n" + e);
}

QJsonObject sign_policy(const App& app, const QJsonObject& policy) {
  // The encoded text is signed, not the JSON, so upload() can check it without rebuilding the
  // object. base64url is plain ASCII, so the Latin-1 conversions lose nothing.
  const QByteArray text = crypto::base64url(QJsonDocument(policy).toJson(QJsonDocument::Compact));
  return QJsonObject{{"key", policy.value("key")},
                     {"Content-Type", policy.value("contentType")},
                     {"policy", QString::fromLatin1(text)},
                     {"signature", QString::fromLatin1(mac_hex(app, "upload\n" + text))}};
}

QJsonObject create_upload_session(App& app, const UploadRules& rules, const QString& ownerId, const QString& scopeId,
                                  const Body& body) {
  const QString fileName = body.optStr("fileName").value_or(QString()).trimmed();
  if (fileName.isEmpty() || fileName.size() > kMaxFileNameLength || has_control(fileName))
    fail(400, rules.nameCode, "The file name is invalid.", QJsonObject{{"field", "fileName"}});
  QString contentType = body.optStr("contentType").value_or(QString()).trimmed().toLower();
  // Where only pictures are allowed, this default then fails the next check, so the type must be
  // given there.
  if (contentType.isEmpty()) contentType = "application/octet-stream";
  if (!valid_media_type(contentType) || (rules.imagesOnly && !kRasterImages.contains(contentType)))
    fail(400, rules.invalidCode,
         rules.imagesOnly ? QStringLiteral("Only PNG, JPEG, GIF, WebP, AVIF or BMP pictures can be uploaded here.")
                          : QStringLiteral("The content type is not a valid media type."),
         QJsonObject{{"field", "contentType"}});
  // A missing size becomes 0 and is refused. The declared size matters later, as it becomes the
  // upload's own limit.
  const qint64 size = body.optInt("size").value_or(0);
  if (size <= 0)
    fail(400, rules.invalidCode, "The file size must be a positive number of bytes.", QJsonObject{{"field", "size"}});
  if (size > rules.maxBytes)
    fail(400, rules.tooLargeCode, QStringLiteral("A file can hold at most %1 bytes here.").arg(rules.maxBytes),
         QJsonObject{{"field", "size"}, {"maxBytes", rules.maxBytes}});

  sweep(app);
  const QString since = QDateTime::currentDateTimeUtc().addSecs(-60).toString(Qt::ISODateWithMs);
  Sql recent(app.db, "SELECT COUNT(*) FROM stored_objects WHERE owner_id = ? AND created_at > ?");
  recent.bind(ownerId, since).exec();
  // Counts the owner's sessions of every kind, used or not: with 30 in the last minute, the next
  // one is refused.
  if (recent.next() && recent.i(0) >= kSessionsPerMinute)
    fail(429, rules.rateCode, "You are uploading files too quickly. Try again shortly.");
  if (!QDir().mkpath(object_dir(app, rules.kind)))
    fail(503, rules.unavailableCode, "The attachment storage service is unavailable.");

  const QString key = rules.kind + "/" + QUuid::createUuid().toString(QUuid::WithoutBraces);
  const qint64 expires = now_seconds() + kSessionTtlSeconds;
  // The row must exist before the policy is handed out, because upload() refuses a key without
  // one. An empty scope is stored as NULL.
  Sql(app.db,
      "INSERT INTO stored_objects (object_key, owner_id, kind, scope_id, file_name, content_type, max_bytes, "
      "created_at, expires_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bind(key, ownerId, rules.kind, scopeId.isEmpty() ? QVariant() : QVariant(scopeId), fileName, contentType, size,
            now_iso(), expires)
      .exec();
  const QJsonObject fields = sign_policy(
      app, QJsonObject{{"key", key}, {"contentType", contentType}, {"maxBytes", size}, {"expires", expires}});
  // The client posts these fields unchanged, followed by the file as the last part. publicUrl
  // leads to a file only after that upload; for an attachment it is signed and runs out.
  return QJsonObject{{"uploadUrl", app.origin + kStorageUploadPath},
                     {"fields", fields},
                     {"objectKey", key},
                     {"publicUrl", object_url(app, key, record_url_expiry())},
                     {"expiresAt", QDateTime::fromSecsSinceEpoch(expires, Qt::UTC).toString(Qt::ISODate)},
                     {"maxBytes", size}};
}

StoredObject require_uploaded(App& app, const UploadRules& rules, const QString& key, const QString& ownerId,
                              const QString& scopeId) {
  // NULL = NULL is not true in SQL, so COALESCE on both sides lets a session without a scope match
  // a call without one. A wrong kind, owner or scope gets the same answer as an unfinished upload.
  Sql s(app.db,
        "SELECT file_name, content_type, size_bytes FROM stored_objects WHERE object_key = ? AND kind = ? "
        "AND owner_id = ? AND COALESCE(scope_id, '') = COALESCE(?, '') AND uploaded_at IS NOT NULL");
  s.bind(key, rules.kind, ownerId, scopeId).exec();
  if (!valid_key(key) || !s.next())
    fail(400, rules.invalidCode,
         rules.kind == "attachments" ? QStringLiteral("The attachment upload session is invalid.")
                                     : QStringLiteral("This upload is not yours here, or its file was never stored."),
         QJsonObject{{"objectKey", key}});
  return StoredObject{key, s.s(0), s.s(1), s.i(2)};
}

}  // namespace storage

// Neither handler reads ctx.userId: upload() goes by the signed policy, and read_object() by the
// signed address where the kind needs one.
void register_storage_routes(App& app) {
  app.webRouter.add(Method::Post, kStorageUploadPath, storage::upload, false);
  app.webRouter.add(Method::Get, "/storage/objects/{kind}/{id}", storage::read_object, false);
}
