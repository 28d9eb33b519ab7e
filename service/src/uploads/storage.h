#pragma once
#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>

struct App;
class Body;

// The form-post target of every upload session, on the web origin.
inline constexpr char kStorageUploadPath[] = "/storage/upload";
// The largest form the upload route accepts: the largest file plus room for the fields.
qint64 max_upload_body_bytes();

namespace storage {

inline constexpr qint64 kMaxAttachmentBytes = 26214400;  // 25 MiB, the client's own limit

// What one kind of upload accepts, and the error codes its area answers with.
struct UploadRules {
  QString kind;  // object key prefix: attachments, avatars, icons, backgrounds, emojis
  qint64 maxBytes = 0;
  bool imagesOnly = false;
  QString invalidCode;   // bad session request or bad object key
  QString nameCode;      // bad file name
  QString tooLargeCode;  // declared size over maxBytes
  QString rateCode;      // too many sessions in a short time
  QString unavailableCode;
};
const UploadRules& attachment_rules();
const UploadRules& media_rules(const QString& kind);  // avatars, icons, backgrounds, emojis

// Reads {fileName, contentType, size}, checks them and hands out a signed form post:
// {uploadUrl, fields: {key, Content-Type, policy, signature}, objectKey, publicUrl, expiresAt, maxBytes}.
QJsonObject create_upload_session(App& app, const UploadRules& rules, const QString& ownerId, const QString& scopeId,
                                  const Body& body);

struct StoredObject {
  QString key;
  QString fileName;
  QString contentType;
  qint64 sizeBytes = 0;
};
// An uploaded object of `ownerId` and this kind and scope; anything else answers 400 with rules.invalidCode.
StoredObject require_uploaded(App& app, const UploadRules& rules, const QString& key, const QString& ownerId,
                              const QString& scopeId);

// The address of an object; attachments get a signed address that ends at `expires` (seconds).
QString object_url(const App& app, const QString& key, qint64 expires = 0);
// Expiry of addresses in records (a day, stable within the hour so caches keep working).
qint64 record_url_expiry();
// Expiry of a fresh access address (a few minutes).
qint64 access_url_expiry();

// The signed policy fields for a key; tests use it to build policies the service would not hand out.
QJsonObject sign_policy(const App& app, const QJsonObject& policy);

bool is_image_type(const QString& contentType);

// A deleted message takes its files with it: rows and stored bytes.
void remove_message_attachments(App& app, const QString& messageId);

}  // namespace storage
