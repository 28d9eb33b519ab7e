/*
 * Provides the service's password hashing, random tokens and signed claims on top of libsodium and
 * Qt. init must succeed before the others are used. Passwords become Argon2id strings that carry
 * their own salt and cost. Claims become three base64url parts joined by dots, the last an
 * HMAC-SHA256 over the first two, which verify_jwt recomputes before it believes the payload.
 */
#include "core/crypto.h"

#include <sodium.h>

#include <QCryptographicHash>
#include <QJsonDocument>

namespace crypto {
namespace {

// The cost is written into the hash string, so verify_password needs no fast flag and accepts
// hashes made either way.
unsigned long long ops(bool fast) { return fast ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE; }
size_t mem(bool fast) { return fast ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE; }

QByteArray hmac(const QByteArray& data, const QByteArray& key) {
  QByteArray out(crypto_auth_hmacsha256_BYTES, '\0');
  crypto_auth_hmacsha256_state st;
  crypto_auth_hmacsha256_init(&st, reinterpret_cast<const unsigned char*>(key.constData()), key.size());
  crypto_auth_hmacsha256_update(&st, reinterpret_cast<const unsigned char*>(data.constData()), data.size());
  crypto_auth_hmacsha256_final(&st, reinterpret_cast<unsigned char*>(out.data()));
  return out;
}

}  // namespace

bool init() { return sodium_init() >= 0; }

QString hash_password(const QString& password, bool fast) {
  const QByteArray pw = password.toUtf8();
  char out[crypto_pwhash_STRBYTES];
  // A non-zero result usually means the memory for hashing could not be had. The caller then gets
  // an empty string, which must not be stored as a hash.
  if (crypto_pwhash_str_alg(out, pw.constData(), pw.size(), ops(fast), mem(fast), crypto_pwhash_ALG_ARGON2ID13) != 0)
    return {};
  return QString::fromLatin1(out);
}

bool verify_password(const QString& password, const QString& hash) {
  const QByteArray pw = password.toUtf8();
  const QByteArray h = hash.toLatin1();
  return crypto_pwhash_str_verify(h.constData(), pw.constData(), pw.size()) == 0;
}

// Spends the time of one hash and drops the result, so a check with no stored hash can take about
// as long as a real one. That holds only if fast matches how stored hashes are made.
void burn_password_check(const QString& password, bool fast) { (void)hash_password(password, fast); }

QByteArray random_bytes(int n) {
  QByteArray out(n, '\0');
  randombytes_buf(out.data(), static_cast<size_t>(n));
  return out;
}

QByteArray base64url(const QByteArray& data) {
  return data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

std::optional<QByteArray> from_base64url(const QByteArray& text) {
  // Without the abort flag Qt would skip foreign characters, and several texts would decode to the
  // same bytes.
  auto r =
      QByteArray::fromBase64Encoding(text, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
  if (!r) return std::nullopt;
  return r.decoded;
}

// The count is of bytes before encoding: 16 give 22 characters and 32 give 43.
QString random_token(int bytes) { return QString::fromLatin1(base64url(random_bytes(bytes))); }

QString sha256_hex(const QString& text) {
  return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString sign_jwt(const QJsonObject& claims, const QByteArray& secret) {
  const QByteArray header = base64url(R"({"alg":"HS256","typ":"JWT"})");
  const QByteArray payload = base64url(QJsonDocument(claims).toJson(QJsonDocument::Compact));
  const QByteArray signingInput = header + '.' + payload;
  return QString::fromLatin1(signingInput + '.' + base64url(hmac(signingInput, secret)));
}

std::optional<QJsonObject> verify_jwt(const QString& token, const QByteArray& secret, qint64 nowSeconds) {
  const QByteArray raw = token.toLatin1();
  const QList<QByteArray> parts = raw.split('.');
  if (parts.size() != 3) return std::nullopt;
  const auto header = from_base64url(parts[0]);
  const auto payload = from_base64url(parts[1]);
  const auto sig = from_base64url(parts[2]);
  if (!header || !payload || !sig) return std::nullopt;
  const QJsonObject h = QJsonDocument::fromJson(*header).object();
  // The header's alg is only compared, never used to choose an algorithm, so a token cannot select
  // its own check.
  if (h.value("alg").toString() != "HS256") return std::nullopt;
  // Computed over the text as received, since JSON written out again could differ in spacing or
  // key order.
  const QByteArray expected = hmac(parts[0] + '.' + parts[1], secret);
  // The sizes must agree first, because sodium_memcmp reads the same number of bytes from both;
  // its time does not depend on where they differ.
  if (sig->size() != expected.size() ||
      sodium_memcmp(sig->constData(), expected.constData(), static_cast<size_t>(expected.size())) != 0)
    return std::nullopt;
  const QJsonObject claims = QJsonDocument::fromJson(*payload).object();
  const QJsonValue exp = claims.value("exp");
  // A missing or non-numeric exp is refused like an expired one.
  if (!exp.isDouble() || static_cast<qint64>(exp.toDouble()) <= nowSeconds) return std::nullopt;
  return claims;
}

}  // namespace crypto
