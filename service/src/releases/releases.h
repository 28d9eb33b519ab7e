#pragma once
#include <QString>
#include <QStringList>
#include <optional>

// A semantic version: numbers, then pre-release identifiers, then build metadata.
struct SemVer {
  qint64 major = 0;
  qint64 minor = 0;
  qint64 patch = 0;
  QStringList pre;
  QString build;
};

std::optional<SemVer> parse_semver(const QString& text);
// Negative, zero or positive as `a` orders before, with or after `b`.
int compare_semver(const SemVer& a, const SemVer& b);
