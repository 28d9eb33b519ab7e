#pragma once
#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace crypto {

bool init();
QString hash_password(const QString& password, bool fast);
bool verify_password(const QString& password, const QString& hash);
// Spends about the time of one verification so unknown accounts answer as slowly as known ones.
void burn_password_check(const QString& password, bool fast);

QByteArray random_bytes(int n);
QString random_token(int bytes = 32);  // base64url, no padding
QString sha256_hex(const QString& text);
QByteArray base64url(const QByteArray& data);
std::optional<QByteArray> from_base64url(const QByteArray& text);

// HS256 JSON web tokens.
QString sign_jwt(const QJsonObject& claims, const QByteArray& secret);
// Returns the claims when the signature holds and `exp` lies in the future.
std::optional<QJsonObject> verify_jwt(const QString& token, const QByteArray& secret, qint64 nowSeconds);

}  // namespace crypto
