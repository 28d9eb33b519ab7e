#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace parlint::services {

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> keyId{};
  std::array<std::uint8_t, 32> key{};

  // `text` is the two-line public-key file (a comment line, then the key),
  // or that file's text encoded in base64 (how the configuration carries it).
  static std::optional<MinisignPublicKey> parse(const QString& text);
};

// Verifies `data` against a signature file (its text, or that text in base64):
// the prehashed (ED) and the legacy (Ed) forms, the key id, and the trusted
// comment's global signature. Returns an empty string when valid, else why not.
QString verify_minisign(const QByteArray& data, const QString& signature, const MinisignPublicKey& key);

}  // namespace parlint::services
