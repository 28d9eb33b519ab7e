/*
 * Reads minisign public keys and checks detached signatures with libsodium. Key and signature
 * texts go through the same steps: unwrap an optional base64 layer, split into lines, decode the
 * base64 fields and check their exact sizes. Verification then runs two Ed25519 checks with the
 * same key, one over the data and one over the signature together with the trusted comment. An
 * empty string means both passed; any other result is the reason for rejection.
 */
#include "parlint/services/minisign.h"

#include <QStringList>

#include <sodium.h>

#include <cstring>

namespace parlint::services {
namespace {

// Accepts the file's own text, or the same text in base64.
QString fileText(const QString& text) {
  const QString trimmed = text.trimmed();
  // The space and colon of this prefix cannot occur in base64, so the two forms cannot be
  // confused. Text that is neither gives an empty string, which the callers reject for its line
  // count.
  if (trimmed.startsWith(QLatin1String("untrusted comment:"))) return trimmed;
  const auto decoded = QByteArray::fromBase64Encoding(trimmed.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return {};
  return QString::fromUtf8(*decoded);
}

// Takes both line endings and drops empty lines at the end only, so "a\r\nb\r\n" gives two lines.
// Blank lines further up still count and make the callers' size checks fail.
QStringList lines(const QString& text) {
  QStringList out = text.split(u'\n');
  for (QString& l : out)
    if (l.endsWith(u'\r')) l.chop(1);
  while (!out.isEmpty() && out.back().isEmpty()) out.removeLast();
  return out;
}

std::optional<QByteArray> strictBase64(const QString& s) {
  const auto r = QByteArray::fromBase64Encoding(s.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!r) return std::nullopt;
  return *r;
}

// sodium_init() returns 1 when it has run before, so only negative values are failures and
// repeated calls are fine.
bool ensureSodium() { return sodium_init() >= 0; }

}  // namespace

std::optional<MinisignPublicKey> MinisignPublicKey::parse(const QString& text) {
  const QStringList ls = lines(fileText(text));
  // Comment line then key line; a bare key line alone is accepted too.
  QString keyLine;
  if (ls.size() == 2 && ls[0].startsWith(QLatin1String("untrusted comment:")))
    keyLine = ls[1];
  else if (ls.size() == 1)
    keyLine = ls[0];
  else
    return std::nullopt;
  const auto raw = strictBase64(keyLine);
  // 42 bytes are 2 for the algorithm, 8 for the key id and 32 for the Ed25519 key; the copies
  // below rely on this size.
  if (!raw || raw->size() != 42 || raw->at(0) != 'E' || raw->at(1) != 'd') return std::nullopt;
  MinisignPublicKey k;
  std::memcpy(k.keyId.data(), raw->constData() + 2, 8);
  std::memcpy(k.key.data(), raw->constData() + 10, 32);
  return k;
}

QString verify_minisign(const QByteArray& data, const QString& signature, const MinisignPublicKey& key) {
  if (!ensureSodium()) return QStringLiteral("crypto library unavailable");
  const QStringList ls = lines(fileText(signature));
  if (ls.size() != 4 || !ls[0].startsWith(QLatin1String("untrusted comment:")) ||
      !ls[2].startsWith(QLatin1String("trusted comment: ")))
    return QStringLiteral("malformed signature");
  const auto sigRaw = strictBase64(ls[1]);
  const auto globalRaw = strictBase64(ls[3]);
  // 74 bytes are 2 for the algorithm, 8 for the key id and 64 for the signature. The fixed offsets
  // further down depend on it.
  if (!sigRaw || sigRaw->size() != 74 || !globalRaw || globalRaw->size() != 64)
    return QStringLiteral("malformed signature");

  const QByteArray algorithm = sigRaw->left(2);
  // "ED" signs a BLAKE2b hash of the data, "Ed" the data itself; the two differ only in the case
  // of the second letter.
  const bool prehashed = algorithm == "ED";
  if (!prehashed && algorithm != "Ed") return QStringLiteral("unsupported signature algorithm");
  // Comparing ids only gives a clearer message for a wrong key; acceptance rests on the checks
  // below.
  if (std::memcmp(sigRaw->constData() + 2, key.keyId.data(), 8) != 0)
    return QStringLiteral("signature was made with another key");
  const auto* sig = reinterpret_cast<const unsigned char*>(sigRaw->constData() + 10);

  int rc = 0;
  if (prehashed) {
    unsigned char digest[crypto_generichash_BYTES_MAX];
    // The digest must have the full 64 bytes, as that is the message that was signed.
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(data.constData()),
                       static_cast<unsigned long long>(data.size()), nullptr, 0);
    rc = crypto_sign_verify_detached(sig, digest, sizeof digest, key.key.data());
  } else {
    rc = crypto_sign_verify_detached(sig, reinterpret_cast<const unsigned char*>(data.constData()),
                                     static_cast<unsigned long long>(data.size()), key.key.data());
  }
  if (rc != 0) return QStringLiteral("signature does not match the data");

  // The global signature covers the signature and the trusted comment.
  QByteArray global = sigRaw->mid(10, 64);
  // "trusted comment: " has 17 characters, and its presence was checked above. Only the text after
  // it is signed; the untrusted comment is covered by neither signature.
  global += ls[2].mid(17).toUtf8();
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(globalRaw->constData()),
                                  reinterpret_cast<const unsigned char*>(global.constData()),
                                  static_cast<unsigned long long>(global.size()), key.key.data()) != 0)
    return QStringLiteral("trusted comment signature does not match");
  return {};
}

}  // namespace parlint::services
