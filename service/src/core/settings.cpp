/*
 * Builds the Settings from three layers, each overriding the one before: defaults, environment
 * variables, command-line arguments. The table kOptions ties a flag to its variable and help text,
 * and both sources go through apply, so a value is checked the same way wherever it comes from.
 * Parsing stops at the first error, which is returned as text; an empty optional means success.
 */
#include "core/settings.h"

#include <QDir>
#include <QStandardPaths>
#include <QUrl>
#include <QtGlobal>

namespace {

// An option without takesValue is a switch: its presence turns it on, and a value can only be
// given with "=".
struct Option {
  const char* flag;
  const char* env;
  const char* help;
  bool takesValue;
};

// A new entry also needs a branch in apply under the same flag; without one the option would be
// accepted and have no effect.
const Option kOptions[] = {
    {"--port", "PARLINT_SERVICE_PORT", "TCP port on 127.0.0.1 (0 picks a free one; default 8787)", true},
    {"--data-dir", "PARLINT_SERVICE_DATA_DIR", "directory of the database and the signing secret", true},
    {"--web-root", "PARLINT_SERVICE_WEB_ROOT", "serve the built client from this directory at /", true},
    {"--releases-dir", "PARLINT_SERVICE_RELEASES_DIR",
     "desktop releases offered to the updater (default DATA_DIR/releases)", true},
    {"--public-origin", "PARLINT_SERVICE_PUBLIC_ORIGIN",
     "origin of the upload, download and update addresses handed out (default http://127.0.0.1:PORT)", true},
    {"--access-token-ttl", "PARLINT_SERVICE_ACCESS_TOKEN_TTL", "access token lifetime in seconds (default 900)", true},
    {"--refresh-token-ttl", "PARLINT_SERVICE_REFRESH_TOKEN_TTL", "refresh token lifetime in seconds (default 30 days)",
     true},
    {"--max-body-bytes", "PARLINT_SERVICE_MAX_BODY_BYTES", "largest accepted request body (default 1 MiB)", true},
    {"--link-preview-allow-private", "PARLINT_SERVICE_LINK_PREVIEW_ALLOW_PRIVATE",
     "let link previews fetch loopback and private addresses (tests only)", false},
    {"--seed-demo", "PARLINT_SERVICE_SEED_DEMO", "create a demo server and users on first run", false},
    {"--fast-password-hashing", "PARLINT_SERVICE_FAST_PASSWORD_HASHING",
     "cheaper Argon2id parameters (tests and benchmarks only)", false},
    {"--livekit-url", "PARLINT_SERVICE_LIVEKIT_URL",
     "media server address handed out with voice joins (default ws://127.0.0.1:7880)", true},
    {"--livekit-api-key", "PARLINT_SERVICE_LIVEKIT_API_KEY", "API key the media server knows (default parlint-local)",
     true},
    {"--livekit-api-secret", "PARLINT_SERVICE_LIVEKIT_API_SECRET",
     "secret of that API key, signs voice join tokens (default: a random one no media server knows)", true},
};

bool truthy(const QString& v) {
  const QString s = v.trimmed().toLower();
  return s == "1" || s == "true" || s == "yes" || s == "on";
}

// Returns an error text or nothing. A field can be assigned even when its value is refused, so s
// must not be used after an error.
std::optional<QString> apply(const QString& flag, const QString& value, Settings& s) {
  bool ok = true;
  auto number = [&](qint64 min, qint64 max) {
    const qint64 n = value.toLongLong(&ok);
    // Text that is not a number gives n = 0 with ok already false. For "70000" as port the cast
    // would store 4464, but the range check has cleared ok and the caller gets an error.
    if (!ok || n < min || n > max) ok = false;
    return n;
  };
  if (flag == "--port") {
    s.port = static_cast<quint16>(number(0, 65535));
  } else if (flag == "--data-dir") {
    s.dataDir = value;
  } else if (flag == "--web-root") {
    s.webRoot = value;
  } else if (flag == "--releases-dir") {
    s.releasesDir = value;
  } else if (flag == "--public-origin") {
    const QUrl url(value);
    // Only scheme, host and port make up an origin, so a real path, a query or a fragment is
    // refused.
    ok = url.isValid() && (url.scheme() == "http" || url.scheme() == "https") && !url.host().isEmpty() &&
         (url.path().isEmpty() || url.path() == "/") && !url.hasQuery() && !url.hasFragment();
    s.publicOrigin = url.toString(QUrl::StripTrailingSlash);
  } else if (flag == "--access-token-ttl") {
    s.accessTokenTtlSeconds = static_cast<int>(number(1, 7 * 24 * 3600));
  } else if (flag == "--refresh-token-ttl") {
    s.refreshTokenTtlSeconds = static_cast<int>(number(1, 365 * 24 * 3600));
  } else if (flag == "--max-body-bytes") {
    s.maxBodyBytes = number(1024, 256LL * 1024 * 1024);
  } else if (flag == "--link-preview-allow-private") {
    // An empty value is the bare flag and means on; "=false" turns the switch off. A variable that
    // is set but empty also counts as on.
    s.linkPreviewAllowPrivate = value.isEmpty() || truthy(value);
  } else if (flag == "--seed-demo") {
    s.seedDemo = value.isEmpty() || truthy(value);
  } else if (flag == "--fast-password-hashing") {
    s.fastPasswordHashing = value.isEmpty() || truthy(value);
  } else if (flag == "--livekit-url") {
    const QUrl url(value);
    ok = url.isValid() && QStringList{"ws", "wss", "http", "https"}.contains(url.scheme()) && !url.host().isEmpty() &&
         !url.hasQuery() && !url.hasFragment();
    s.livekitUrl = url.toString(QUrl::StripTrailingSlash);
  } else if (flag == "--livekit-api-key") {
    ok = !value.trimmed().isEmpty();
    s.livekitApiKey = value.trimmed();
  } else if (flag == "--livekit-api-secret") {
    ok = !value.isEmpty();
    s.livekitApiSecret = value.toUtf8();
  }
  // Leaves the value out of the message, so that a secret does not end up in a terminal or log.
  if (!ok && flag == "--livekit-api-secret") return QStringLiteral("invalid value for %1").arg(flag);
  if (!ok) return QStringLiteral("invalid value for %1: %2").arg(flag, value);
  return std::nullopt;
}

}  // namespace

QString default_data_dir() {
  // QDir::homePath() is used only when HOME is not set.
  const QString home = qEnvironmentVariable("HOME", QDir::homePath());
  return home + "/.local/share/parlint-service";
}

QString settings_usage() {
  QString text =
      "Usage: parlint-service [options]\n\nLocal stand-in of the Parlint community service.\n"
      "Listens on 127.0.0.1 only.\n\nOptions (environment variable in brackets):\n";
  for (const auto& o : kOptions)
    text += QStringLiteral("  %1%2\n      %3 [%4]\n")
                .arg(QString::fromLatin1(o.flag), o.takesValue ? " VALUE" : "", QString::fromLatin1(o.help),
                     QString::fromLatin1(o.env));
  text += "  --help\n      show this text\n";
  return text;
}

// out should come in with its defaults; only the data directory is set here before the layers are
// applied.
std::optional<QString> parse_settings(const QStringList& args, Settings& out, bool& wantHelp) {
  wantHelp = false;
  out.dataDir = default_data_dir();
  for (const auto& o : kOptions) {
    if (!qEnvironmentVariableIsSet(o.env)) continue;
    // A bad variable is reported at once, even if an argument would have replaced it or --help was
    // asked for.
    if (auto err = apply(QString::fromLatin1(o.flag), qEnvironmentVariable(o.env), out)) return err;
  }
  // Starts at 1 because args[0] is the program name. A repeated option takes its last value.
  for (int i = 1; i < args.size(); ++i) {
    QString flag = args[i];
    QString value;
    const int eq = flag.indexOf('=');
    bool inlineValue = false;
    // "--port=9000" is split into "--port" and "9000". inlineValue records that a value was given,
    // so "--web-root=" counts as an empty value and does not swallow the next argument.
    if (flag.startsWith("--") && eq > 0) {
      value = flag.mid(eq + 1);
      flag = flag.left(eq);
      inlineValue = true;
    }
    if (flag == "--help" || flag == "-h") {
      wantHelp = true;
      return std::nullopt;
    }
    const Option* found = nullptr;
    for (const auto& o : kOptions)
      if (flag == QLatin1String(o.flag)) found = &o;
    if (!found) return QStringLiteral("unknown option: %1").arg(args[i]);
    if (found->takesValue && !inlineValue) {
      if (i + 1 >= args.size()) return QStringLiteral("%1 needs a value").arg(flag);
      // Takes the next argument as it is, even if it starts with dashes. Switches never get here,
      // so in "--seed-demo false" the word false is read as an unknown option.
      value = args[++i];
    }
    if (auto err = apply(flag, value, out)) return err;
  }
  // Checked after both layers, so an argument can still replace a blank variable.
  if (out.dataDir.trimmed().isEmpty()) return QStringLiteral("the data directory must not be empty");
  return std::nullopt;
}
