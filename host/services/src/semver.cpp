/*
 * Parses, prints and orders semantic versions. Parsing cuts the text from the back: build metadata
 * first, then the pre-release, then the three numbers that remain. Comparison walks the same parts
 * from the front and stops at the first difference, with one identifier comparison serving both
 * the pre-release and the build lists.
 */
#include "parlint/services/semver.h"

#include <limits>

namespace parlint::services {
namespace {

bool isDigits(const QString& s) {
  if (s.isEmpty()) return false;
  for (QChar c : s)
    if (c < u'0' || c > u'9') return false;
  return true;
}

bool isIdentifier(const QString& s) {
  if (s.isEmpty()) return false;
  for (QChar c : s) {
    const bool ok = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'-';
    if (!ok) return false;
  }
  return true;
}

// Refuses leading zeros, so "0" passes and "01" doesn't. The conversion fails for values beyond 64
// bits, which rejects the version instead of wrapping.
std::optional<std::uint64_t> parseNumber(const QString& s) {
  if (!isDigits(s) || (s.size() > 1 && s.front() == u'0')) return std::nullopt;
  bool ok = false;
  const qulonglong v = s.toULongLong(&ok);
  if (!ok) return std::nullopt;
  return v;
}

// Numeric identifiers compare by value; digits-only text may exceed 64 bits,
// so compare by length after dropping leading zeros, then by text.
std::strong_ordering compareNumericText(const QString& a, const QString& b) {
  // Stops before the last character, so "000" becomes "0" and not an empty string.
  auto strip = [](const QString& s) {
    qsizetype i = 0;
    while (i + 1 < s.size() && s[i] == u'0') ++i;
    return s.mid(i);
  };
  // "007" against "10" becomes "7" against "10", and the shorter is less. At equal length, text
  // order is number order.
  const QString sa = strip(a), sb = strip(b);
  if (sa.size() != sb.size()) return sa.size() <=> sb.size();
  const int c = QString::compare(sa, sb, Qt::CaseSensitive);
  if (c != 0) return c <=> 0;
  // Same value: more leading zeros order later, so the order stays total.
  return a.size() <=> b.size();
}

// Digits-only identifiers order before the others, so "1" comes before "alpha". When one list is
// the start of the other, the shorter is less: "alpha" before "alpha.1".
std::strong_ordering compareIdentifiers(const QStringList& a, const QStringList& b) {
  for (qsizetype i = 0; i < a.size() && i < b.size(); ++i) {
    const bool na = isDigits(a[i]), nb = isDigits(b[i]);
    std::strong_ordering c = std::strong_ordering::equal;
    if (na && nb) {
      c = compareNumericText(a[i], b[i]);
    } else if (na != nb) {
      c = na ? std::strong_ordering::less : std::strong_ordering::greater;
    } else {
      c = QString::compare(a[i], b[i], Qt::CaseSensitive) <=> 0;
    }
    if (c != 0) return c;
  }
  return a.size() <=> b.size();
}

}  // namespace

std::optional<SemanticVersion> SemanticVersion::parse(const QString& text) {
  QString rest = text;
  SemanticVersion v;
  // The plus must be cut off before looking for a dash, since build identifiers may hold dashes:
  // in "1.0.0+a-b" there is no pre-release.
  const qsizetype plus = rest.indexOf(u'+');
  if (plus >= 0) {
    v.build = rest.mid(plus + 1).split(u'.');
    rest.truncate(plus);
    for (const QString& id : v.build)
      if (!isIdentifier(id)) return std::nullopt;
  }
  const qsizetype dash = rest.indexOf(u'-');
  if (dash >= 0) {
    v.preRelease = rest.mid(dash + 1).split(u'.');
    rest.truncate(dash);
    for (const QString& id : v.preRelease) {
      if (!isIdentifier(id)) return std::nullopt;
      // Only digits-only identifiers are held to this: "rc.01" fails, "rc.0" and "rc.01a" pass.
      // Build identifiers may keep leading zeros.
      if (isDigits(id) && id.size() > 1 && id.front() == u'0') return std::nullopt;
    }
  }
  const QStringList core = rest.split(u'.');
  if (core.size() != 3) return std::nullopt;
  const auto major = parseNumber(core[0]), minor = parseNumber(core[1]), patch = parseNumber(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

QString SemanticVersion::toString() const {
  QString s = QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(patch);
  if (!preRelease.isEmpty()) s += u'-' + preRelease.join(u'.');
  if (!build.isEmpty()) s += u'+' + build.join(u'.');
  return s;
}

std::strong_ordering SemanticVersion::operator<=>(const SemanticVersion& o) const {
  if (auto c = major <=> o.major; c != 0) return c;
  if (auto c = minor <=> o.minor; c != 0) return c;
  if (auto c = patch <=> o.patch; c != 0) return c;
  // Needed before the list comparison, which would put the empty list of a release first. Here
  // 1.0.0 orders after 1.0.0-rc.1.
  if (preRelease.isEmpty() != o.preRelease.isEmpty())
    return preRelease.isEmpty() ? std::strong_ordering::greater : std::strong_ordering::less;
  if (auto c = compareIdentifiers(preRelease, o.preRelease); c != 0) return c;
  if (build.isEmpty() != o.build.isEmpty())
    return build.isEmpty() ? std::strong_ordering::less : std::strong_ordering::greater;
  return compareIdentifiers(build, o.build);
}

}  // namespace parlint::services
