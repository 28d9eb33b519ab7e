/*
 * Converts between a shortcut's text and its parsed form, accepting one exact spelling: modifiers
 * in a fixed order, joined by plus signs, then a single key. text() writes the modifiers in the
 * order parse_shortcut demands, so its output for a parsed shortcut parses again.
 */
#include "parlint/services/global_shortcuts.h"

#include <QRegularExpression>
#include <QStringList>

namespace parlint::services {

QString ParsedShortcut::text() const {
  QStringList parts;
  if (control) parts << QStringLiteral("CommandOrControl");
  if (alt) parts << QStringLiteral("Alt");
  if (shift) parts << QStringLiteral("Shift");
  parts << key;
  return parts.join(u'+');
}

std::optional<ParsedShortcut> parse_shortcut(const QString& text) {
  static const QStringList named{"Space", "Up",        "Down",   "Left", "Right", "Escape", "Enter",
                                 "Tab",   "Backspace", "Delete", "Home", "End",   "PageUp", "PageDown"};
  static const QRegularExpression function(QStringLiteral("^F([1-9]|[12][0-9]|3[0-5])$"));
  const QStringList parts = text.trimmed().split(u'+');
  if (parts.isEmpty()) return std::nullopt;
  ParsedShortcut combo;
  // Holds the rank of the last modifier seen, and the next must rank higher. "Shift+Alt+K" fails
  // because Shift sets 3 and Alt needs less than 2; a repeated modifier fails the same way.
  int order = 0;  // modifiers only in their fixed order
  for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
    const QString& m = parts[i];
    if (m == QLatin1String("CommandOrControl") && order < 1) {
      combo.control = true;
      order = 1;
    } else if (m == QLatin1String("Alt") && order < 2) {
      combo.alt = true;
      order = 2;
    } else if (m == QLatin1String("Shift") && order < 3) {
      combo.shift = true;
      order = 3;
    } else {
      return std::nullopt;
    }
  }
  // No modifier is required, so "A" alone parses. Empty text or a trailing plus leaves an empty
  // key, which the test below rejects, as it does lowercase letters.
  const QString& key = parts.back();
  const bool letterOrDigit =
      key.size() == 1 && ((key[0] >= u'A' && key[0] <= u'Z') || (key[0] >= u'0' && key[0] <= u'9'));
  if (!letterOrDigit && !named.contains(key) && !function.match(key).hasMatch()) return std::nullopt;
  combo.key = key;
  return combo;
}

}  // namespace parlint::services
