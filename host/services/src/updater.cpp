/*
 * Asks one configured endpoint for a JSON manifest, decides whether it holds a newer release for
 * this platform, and on request installs that release and restarts the program. Checking and
 * installing each validate the configuration and fetch the manifest themselves, so neither relies
 * on an earlier call to the other. Installing runs strictly in order: download into memory, verify
 * the signature over those bytes, install the archive, restart; a failure in one step stops the
 * rest. Network waits block the caller in a nested event loop. Detailed causes go to the log,
 * while the check and the install return short Turkish messages.
 */
#include "parlint/services/updater.h"

#include "parlint/services/app_install.h"
#include "parlint/services/minisign.h"
#include "parlint/services/semver.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTimer>
#include <QUrl>

Q_LOGGING_CATEGORY(lcUpdater, "parlint.updater")

namespace parlint::services {
namespace {

const char* const kUserAgent = "parlint-updater/1.0";

QString msgConfig() { return QStringLiteral("Updater yapılandırması okunamadı."); }

struct Updater {
  QUrl endpoint;
  MinisignPublicKey key;
  SemanticVersion current;
};

// Turns the raw configuration into parsed values, so the later steps need not check them again.
// The cause of a refusal goes only to the log; the caller sees one general message for all of
// them.
Result<Updater> buildUpdater(const UpdaterConfig& c) {
  auto fail = [](const QString& why) {
    qCWarning(lcUpdater).noquote() << QStringLiteral("updater configuration invalid: ") + why;
    return Failure{msgConfig()};
  };
  if (c.endpoints.size() != 1) return fail(QStringLiteral("exactly one endpoint is required"));
  const QUrl url(c.endpoints.front(), QUrl::StrictMode);
  if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")) ||
      url.host().isEmpty())
    return fail(QStringLiteral("invalid endpoint ") + c.endpoints.front());
  if (c.endpoints.front().contains(QLatin1String("{{")))
    return fail(QStringLiteral("the endpoint must not hold template variables"));
  const auto key = MinisignPublicKey::parse(c.publicKey);
  if (!key) return fail(QStringLiteral("invalid public key"));
  const auto current = SemanticVersion::parse(c.currentVersion);
  if (!current) return fail(QStringLiteral("invalid current version ") + c.currentVersion);
  if (c.targets.isEmpty()) return fail(QStringLiteral("no platform target"));
  return Updater{url, *key, *current};
}

QNetworkRequest makeRequest(const QUrl& url) {
  QNetworkRequest req(url);
  req.setHeader(QNetworkRequest::UserAgentHeader, QString::fromLatin1(kUserAgent));
  return req;
}

struct Release {
  SemanticVersion version;
  QString versionText;
  std::optional<QString> notes;
  std::optional<QString> pubDate;
  QString url;
  QString signature;
};

enum class Lookup { Found, NoUpdate, Failed, TimedOut };
struct LookupOutcome {
  // Failed is the default, so a parser path that only sets error and returns is already a failure.
  // release is filled for Found alone.
  Lookup state = Lookup::Failed;
  std::optional<Release> release;
  QString error;
};

// Missing and null both give nullopt and no error. A value of another type sets error and returns
// an empty string; error is otherwise left untouched, so one variable can serve several calls.
std::optional<QString> optionalString(const QJsonObject& o, const char* key, QString* error) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (v.isUndefined() || v.isNull()) return std::nullopt;
  if (!v.isString()) *error = QStringLiteral("manifest field %1 is not a string").arg(QLatin1String(key));
  return v.toString();
}

// Parses the manifest; a release is returned only when it is newer.
LookupOutcome parseManifest(const QByteArray& body, const Updater& u, const QStringList& targets) {
  LookupOutcome out;
  QJsonParseError pe{};
  const QJsonDocument doc = QJsonDocument::fromJson(body, &pe);
  if (pe.error != QJsonParseError::NoError || !doc.isObject()) {
    out.error = QStringLiteral("invalid manifest JSON: ") + pe.errorString();
    return out;
  }
  const QJsonObject o = doc.object();
  const QString versionText = o.value(QLatin1String("version")).toString();
  const auto version = SemanticVersion::parse(versionText);
  if (!version) {
    out.error = QStringLiteral("manifest version is not a semantic version: ") + versionText;
    return out;
  }
  Release r;
  r.version = *version;
  r.versionText = versionText;
  QString fieldError;
  r.notes = optionalString(o, "notes", &fieldError);
  if (const auto date = optionalString(o, "pub_date", &fieldError)) {
    r.pubDate = render_pub_date(*date);
    // Keeps the earlier message when pub_date was not a string at all, since the empty text it
    // yields also fails to render.
    if (!r.pubDate && fieldError.isEmpty())
      fieldError = QStringLiteral("manifest pub_date is not an RFC 3339 time: ") + *date;
  }
  // Stands before the version comparison, so bad notes or a bad pub_date fail the lookup even when
  // no update is due, while url and signature are looked at only for a newer version.
  if (!fieldError.isEmpty()) {
    out.error = fieldError;
    return out;
  }
  // With 1.2.0 running, a manifest of 1.2.0 or 1.1.9 is no update, so an older manifest cannot
  // cause a downgrade.
  if (!(r.version > u.current)) {
    out.state = Lookup::NoUpdate;
    return out;
  }
  QJsonObject entry;
  if (o.contains(QLatin1String("platforms"))) {
    const QJsonObject platforms = o.value(QLatin1String("platforms")).toObject();
    // The first target present wins, so targets must run from specific to general:
    // linux-x86_64-tar is taken before linux-x86_64. That choice is final; an empty entry fails
    // without trying the next target.
    for (const QString& t : targets) {
      if (platforms.contains(t)) {
        entry = platforms.value(t).toObject();
        break;
      }
    }
    if (entry.isEmpty()) {
      out.error = QStringLiteral("the manifest has no release for ") + targets.join(QStringLiteral(" or "));
      return out;
    }
  } else {
    entry = o;
  }
  r.url = entry.value(QLatin1String("url")).toString();
  r.signature = entry.value(QLatin1String("signature")).toString();
  const QUrl url(r.url, QUrl::StrictMode);
  if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")) ||
      url.host().isEmpty() || r.signature.isEmpty()) {
    out.error = QStringLiteral("the manifest's release has no valid url and signature");
    return out;
  }
  out.state = Lookup::Found;
  out.release = std::move(r);
  return out;
}

// The timer covers the whole request, body included. If it fires, the loop ends with the reply
// still running, so the reply is aborted before it is dropped.
LookupOutcome lookup(const Updater& u, const UpdaterConfig& c) {
  QNetworkAccessManager nam;
  QNetworkReply* reply = nam.get(makeRequest(u.endpoint));
  QEventLoop loop;
  QTimer timer;
  timer.setSingleShot(true);
  bool timedOut = false;
  QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
    timedOut = true;
    loop.quit();
  });
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  timer.start(c.lookupTimeout);
  if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  LookupOutcome out;
  if (timedOut) {
    reply->abort();
    reply->deleteLater();
    out.state = Lookup::TimedOut;
    out.error =
        QStringLiteral("no answer within %1 ms from %2").arg(c.lookupTimeout.count()).arg(u.endpoint.toString());
    return out;
  }
  reply->deleteLater();
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // A server may say there is nothing new with 204 and no body, which would not parse as JSON.
  if (status == 204) {
    out.state = Lookup::NoUpdate;
    return out;
  }
  // Qt also sets an error for answers such as 404, so the status is tested too: 0 means no HTTP
  // answer came, while other statuses go on to the message that names them.
  if (reply->error() != QNetworkReply::NoError && status == 0) {
    out.error = reply->errorString();
    return out;
  }
  if (status < 200 || status > 299) {
    out.error = QStringLiteral("the manifest request answered with status %1").arg(status);
    return out;
  }
  return parseManifest(reply->readAll(), u, c.targets);
}

QJsonValue json(const std::optional<QString>& v) { return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null); }
QJsonValue json(const std::optional<quint64>& v) {
  return v ? QJsonValue(static_cast<qint64>(*v)) : QJsonValue(QJsonValue::Null);
}

void defaultRestart(const QString& program, const QStringList& arguments) {
#if defined(Q_OS_UNIX)
  // The new version starts once this process has fully ended, so it never
  // meets this one's single-instance channel or half-closed files.
  const QString wait = QStringLiteral("while kill -0 %1 2>/dev/null; do sleep 0.1; done; exec \"$0\" \"$@\"")
                           .arg(QCoreApplication::applicationPid());
  // After -c and the script, sh takes the next argument as $0 and the rest as $@, so the program
  // path and its arguments need no quoting even with spaces. kill -0 sends no signal and only
  // tests whether the process exists.
  QProcess::startDetached(QStringLiteral("/bin/sh"), QStringList{QStringLiteral("-c"), wait, program} + arguments);
#else
  QProcess::startDetached(program, arguments);
#endif
  // exit, not quit: a GUI application's quit first asks its windows to close, and a window that
  // only hides to the tray refuses, which would leave this version running.
  if (auto* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(
        app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

// An empty error means success. data holds the whole archive in memory, as the signature is
// checked over all of it.
struct Download {
  QByteArray data;
  QString error;
};

// Reports started once, then progress for each chunk, then finished. With a length of 1000 and
// chunks of 600 and 400 that is started with 0 bytes done, progress with 600, progress with 1000,
// and finished. An HTTP error or a stall sends no finished event.
Download download(const QUrl& url, const QString& version, std::chrono::milliseconds stallTimeout,
                  const UpdateProgressSink& progress) {
  auto emitEvent = [&](const char* kind, std::optional<quint64> total, std::optional<quint64> chunk,
                       std::optional<quint64> done) {
    if (progress) progress(AppUpdateProgressPayload{QString::fromLatin1(kind), version, total, chunk, done});
  };
  QNetworkAccessManager nam;
  QNetworkReply* reply = nam.get(makeRequest(url));
  QEventLoop loop;
  Download out;
  // Restarted by every arrival; when it runs out the download is cut off as failed.
  QTimer stall;
  stall.setSingleShot(true);
  bool stalled = false;
  // The abort makes the reply emit finished, which ends the loop; the flag keeps the true cause.
  QObject::connect(&stall, &QTimer::timeout, &loop, [&] {
    stalled = true;
    reply->abort();
  });
  stall.start(stallTimeout);
  bool started = false;
  quint64 received = 0;
  std::optional<quint64> total;
  // A missing status counts as fine, so a connection that never got an answer falls through to the
  // reply's own error text below instead of a message with status 0.
  auto statusOk = [&] {
    const QVariant s = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return !s.isValid() || (s.toInt() >= 200 && s.toInt() <= 299);
  };
  QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
    if (!statusOk()) return;
    const QByteArray chunk = reply->readAll();
    if (chunk.isEmpty()) return;
    stall.start(stallTimeout);
    if (!started) {
      const QVariant len = reply->header(QNetworkRequest::ContentLengthHeader);
      if (len.isValid()) total = len.toULongLong();
      emitEvent("started", total, std::nullopt, 0);
      started = true;
    }
    received += static_cast<quint64>(chunk.size());
    out.data += chunk;
    emitEvent("progress", total, static_cast<quint64>(chunk.size()), received);
  });
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  stall.stop();
  reply->deleteLater();
  if (stalled) {
    out.error = QStringLiteral("no bytes received for %1 ms").arg(stallTimeout.count());
  } else if (!statusOk()) {
    out.error = QStringLiteral("the download answered with status %1")
                    .arg(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
  } else if (reply->error() != QNetworkReply::NoError) {
    out.error = reply->errorString();
  } else {
    // Means only that the bytes have arrived; verifying and installing come later and can still
    // produce an error event.
    emitEvent("finished", std::nullopt, std::nullopt, std::nullopt);
  }
  return out;
}

}  // namespace

// On 64-bit Intel Linux this gives linux-x86_64-tar, then linux-x86_64. The order matters, as the
// manifest parser takes the first name it finds. Qt's arm64 and i386 are renamed to aarch64 and
// i686 before the names are built.
QStringList current_update_targets() {
  QString arch = QSysInfo::currentCpuArchitecture();
  if (arch == QLatin1String("arm64")) arch = QStringLiteral("aarch64");
  if (arch == QLatin1String("i386")) arch = QStringLiteral("i686");
#if defined(Q_OS_MACOS)
  const QString os = QStringLiteral("darwin"), kind = QStringLiteral("app");
#elif defined(Q_OS_WIN)
  const QString os = QStringLiteral("windows"), kind = QStringLiteral("nsis");
#else
  const QString os = QStringLiteral("linux"), kind = QStringLiteral("tar");
#endif
  const QString plain = os + u'-' + arch;
  return {plain + u'-' + kind, plain};
}

// Trailing slashes go so that the path joins with just one. Timeouts and the restart hook keep the
// defaults of UpdaterConfig. The executable is stored relative to the install folder, and
// install_app_update joins the two again for the restart.
UpdaterConfig default_updater_config(const QString& webOrigin, const QString& publicKey,
                                     const QString& currentVersion) {
  UpdaterConfig c;
  QString origin = webOrigin;
  while (origin.endsWith(u'/')) origin.chop(1);
  c.endpoints = {origin + QStringLiteral("/downloads/desktop/latest.json")};
  c.publicKey = publicKey;
  c.currentVersion = currentVersion;
  c.targets = current_update_targets();
  const QString exe = QCoreApplication::applicationFilePath();
  c.installDir = QCoreApplication::applicationDirPath();
  c.executable = QDir(c.installDir).relativeFilePath(exe);
  return c;
}

QJsonObject AppUpdateInfo::toJson() const {
  QJsonObject o;
  o.insert(QLatin1String("version"), version);
  o.insert(QLatin1String("currentVersion"), currentVersion);
  o.insert(QLatin1String("notes"), json(notes));
  o.insert(QLatin1String("pubDate"), json(pubDate));
  return o;
}

QJsonObject AppUpdateProgressPayload::toJson() const {
  QJsonObject o;
  o.insert(QLatin1String("kind"), kind);
  o.insert(QLatin1String("version"), json(version));
  o.insert(QLatin1String("contentLength"), json(contentLength));
  o.insert(QLatin1String("chunkLength"), json(chunkLength));
  o.insert(QLatin1String("downloadedBytes"), json(downloadedBytes));
  return o;
}

// Checks the form and the value ranges, then rewrites the time with an unpadded hour and an offset
// that includes seconds: 09:08:07.120+03:00 becomes 9:08:07.12 +03:00:00. A leap second written as
// 60 is refused.
std::optional<QString> render_pub_date(const QString& text) {
  static const QRegularExpression re(QStringLiteral(
      R"(^(\d{4})-(\d{2})-(\d{2})[Tt](\d{2}):(\d{2}):(\d{2})(?:\.(\d{1,9}))?(?:([Zz])|([+-])(\d{2}):(\d{2}))$)"));
  const auto m = re.match(text);
  if (!m.hasMatch()) return std::nullopt;
  const int year = m.captured(1).toInt(), month = m.captured(2).toInt(), day = m.captured(3).toInt();
  const int hour = m.captured(4).toInt(), minute = m.captured(5).toInt(), second = m.captured(6).toInt();
  if (!QDate::isValid(year, month, day) || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  // Trailing zeros go, and at least one digit stays: 120 becomes 12, while 000 or no fraction
  // gives 0.
  QString fraction = m.captured(7);
  while (fraction.endsWith(u'0')) fraction.chop(1);
  if (fraction.isEmpty()) fraction = QStringLiteral("0");
  QString offset = QStringLiteral("+00:00:00");
  // Group 8 is filled only for Z, which keeps the default. Otherwise the sign is kept except for a
  // zero offset, so -00:00 also becomes +00:00:00.
  if (m.captured(8).isEmpty()) {
    const int oh = m.captured(10).toInt(), om = m.captured(11).toInt();
    if (oh > 23 || om > 59) return std::nullopt;
    const bool zero = oh == 0 && om == 0;
    offset = QStringLiteral("%1%2:%3:00")
                 .arg(zero ? QStringLiteral("+") : m.captured(9))
                 .arg(oh, 2, 10, QLatin1Char('0'))
                 .arg(om, 2, 10, QLatin1Char('0'));
  }
  return QStringLiteral("%1-%2-%3 %4:%5:%6.%7 %8")
      .arg(year, 4, 10, QLatin1Char('0'))
      .arg(month, 2, 10, QLatin1Char('0'))
      .arg(day, 2, 10, QLatin1Char('0'))
      .arg(hour)
      .arg(minute, 2, 10, QLatin1Char('0'))
      .arg(second, 2, 10, QLatin1Char('0'))
      .arg(fraction)
      .arg(offset);
}

// Applies the manifest rules with no network. The empty URL and key are enough because
// parseManifest reads only the current version from its Updater. An empty optional means nothing
// newer.
Result<std::optional<QString>> read_update_manifest(const QByteArray& body, const QString& currentVersion,
                                                    const QStringList& targets) {
  const auto current = SemanticVersion::parse(currentVersion);
  if (!current) return Failure{QStringLiteral("invalid current version ") + currentVersion};
  const LookupOutcome outcome = parseManifest(body, Updater{QUrl(), MinisignPublicKey{}, *current}, targets);
  switch (outcome.state) {
    case Lookup::Found:
      return std::optional<QString>(outcome.release->versionText);
    case Lookup::NoUpdate:
      return std::optional<QString>();
    default:
      return Failure{outcome.error};
  }
}

// Having nothing newer is a success with an empty optional here, whereas install_app_update treats
// it as a failure. Nothing is downloaded but the manifest.
Result<std::optional<AppUpdateInfo>> check_for_app_update(const UpdaterConfig& config) {
  const auto updater = buildUpdater(config);
  if (!updater.ok()) return Failure{updater.error()};
  const LookupOutcome found = lookup(updater.value(), config);
  switch (found.state) {
    case Lookup::TimedOut:
      qCWarning(lcUpdater).noquote() << QStringLiteral("updater check timed out: ") + found.error;
      return Failure{QStringLiteral("Güncelleme kontrolü zaman aşımına uğradı.")};
    case Lookup::Failed:
      qCWarning(lcUpdater).noquote() << QStringLiteral("updater check failed: ") + found.error;
      return Failure{QStringLiteral("Güncelleme kontrolü yapılamadı.")};
    case Lookup::NoUpdate:
      return std::optional<AppUpdateInfo>();
    case Lookup::Found:
      break;
  }
  const Release& r = *found.release;
  return std::optional<AppUpdateInfo>(AppUpdateInfo{r.versionText, config.currentVersion, r.notes, r.pubDate});
}

Status install_app_update(const UpdaterConfig& config, const UpdateProgressSink& progress) {
  const auto updater = buildUpdater(config);
  if (!updater.ok()) return Failure{updater.error()};
  const LookupOutcome found = lookup(updater.value(), config);
  switch (found.state) {
    case Lookup::TimedOut:
      qCWarning(lcUpdater).noquote() << QStringLiteral("updater install lookup timed out: ") + found.error;
      return Failure{QStringLiteral("Güncelleme bilgisi alınırken zaman aşımı oluştu.")};
    case Lookup::Failed:
      qCWarning(lcUpdater).noquote() << QStringLiteral("updater install lookup failed: ") + found.error;
      return Failure{QStringLiteral("Güncelleme bilgisi alınamadı.")};
    case Lookup::NoUpdate:
      return Failure{QStringLiteral("Şu anda yeni bir güncelleme bulunamadı.")};
    case Lookup::Found:
      break;
  }
  const Release& r = *found.release;
  // Used once a release is known, so a later failure also sends an error event to close the
  // progress already reported; failures before this point send none.
  auto fail = [&](const QString& why) {
    qCWarning(lcUpdater).noquote() << QStringLiteral("updater download/install failed: ") + why;
    if (progress) progress(AppUpdateProgressPayload{QStringLiteral("error"), r.versionText, {}, {}, {}});
    return Failure{QStringLiteral("Güncelleme indirilemedi veya kurulamadı.")};
  };
  const Download d = download(QUrl(r.url), r.versionText, config.stallTimeout, progress);
  if (!d.error.isEmpty()) return fail(d.error);
  // Must come before the install: the signature is what ties these bytes to the configured public
  // key, and the next step hands them to the installer. Both calls return an empty string on
  // success.
  if (const QString why = verify_minisign(d.data, r.signature, updater.value().key); !why.isEmpty()) return fail(why);
  if (const QString why = install_release_archive(d.data, config.installDir, config.executable); !why.isEmpty())
    return fail(why);

  const QString program = QDir(config.installDir).absoluteFilePath(config.executable);
  QStringList args;
  const QStringList current = QCoreApplication::arguments();
  // mid(1) skips the program's own name. Only --hidden is carried over to the new process; other
  // arguments are dropped.
  if (current.mid(1).contains(QStringLiteral("--hidden"))) args << QStringLiteral("--hidden");
  if (config.restart)
    config.restart(program, args);
  else
    defaultRestart(program, args);
  return Done{};
}

}  // namespace parlint::services
