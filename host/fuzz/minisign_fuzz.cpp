// Minisign public keys and signature files from outside: the configured key, and the
// signature the update manifest carries.
#include <parlint/services/minisign.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using parlint::services::MinisignPublicKey;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QString text = QString::fromUtf8(bytes);
  (void)MinisignPublicKey::parse(text);

  // A fixed key (the one the seed signatures were made with); the seeds verify against it.
  static const auto key =
      MinisignPublicKey::parse(QStringLiteral("untrusted comment: minisign public key 34D439B541283D3B\n"
                                              "RWQ7PShBtTnUNLe/v/NIzw0oNJ4Bn/Co8mg2b5hQokBCvHnr/huQxqwK\n"));
  if (!key) std::abort();
  (void)parlint::services::verify_minisign(QByteArrayLiteral("parlint fuzz payload\n"), text, *key);
  return 0;
}
