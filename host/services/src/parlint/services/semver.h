#pragma once

#include <QString>
#include <QStringList>

#include <compare>
#include <cstdint>
#include <optional>

namespace parlint::services {

// A semantic version: MAJOR.MINOR.PATCH[-PRE][+BUILD].
struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  QStringList preRelease;  // dot-separated identifiers, empty for a release
  QStringList build;       // build metadata identifiers

  // Strict parse; nullopt for anything that is not a semantic version.
  static std::optional<SemanticVersion> parse(const QString& text);
  QString toString() const;

  // Major, minor, patch; then pre-release (a release orders after its
  // pre-releases); then build metadata (none orders first).
  std::strong_ordering operator<=>(const SemanticVersion& other) const;
  bool operator==(const SemanticVersion& other) const { return (*this <=> other) == 0; }
};

}  // namespace parlint::services
