// Desktop releases for the updater: the manifest of the newest release and the release files.
//
// Layout of the releases folder (one folder per version, named by its semantic version):
//   <releases>/<version>/release.json    {"notes": "...", "pub_date": "RFC 3339 time",
//                                         "platforms": {"<target>": "<archive file name>", ...}}
//   <releases>/<version>/<archive>       the file the updater downloads
//   <releases>/<version>/<archive>.minisig  its signature, as minisign writes it
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>

#include "core/app.h"
#include "releases/releases.h"
#include "routes.h"

namespace {

// The first character must be a letter or digit, which rules out "..", hidden files and the empty
// name; a slash is not allowed anywhere.
const QRegularExpression& file_name_re() {
  static const QRegularExpression re(R"(^[A-Za-z0-9][A-Za-z0-9._+-]{0,200}$)");
  return re;
}

// A file of one release folder, or nothing when the name could leave it.
QString release_file(const QString& releasesDir, const QString& version, const QString& file) {
  if (!parse_semver(version) || !file_name_re().match(file).hasMatch()) return {};
  // Resolves links in the root itself, so that the prefix comparison below compares two canonical
  // paths. It is empty when the folder does not exist.
  const QString root = QDir(releasesDir).canonicalPath();
  if (root.isEmpty()) return {};
  const QString path = QFileInfo(root + "/" + version + "/" + file).canonicalFilePath();
  // canonicalFilePath follows links, so a link that leads out of the version folder fails the
  // prefix test. The closing slash in the prefix keeps 1.0.0 from matching 1.0.0-beta.
  if (path.isEmpty() || !path.startsWith(root + "/" + version + "/") || !QFileInfo(path).isFile()) return {};
  return path;
}

// The manifest of one release folder, or nothing when it offers no signed archive.
std::optional<QJsonObject> manifest_of(const App& app, const QString& version) {
  const QString dir = app.settings.releasesDir;
  QFile f(release_file(dir, version, "release.json"));
  if (f.fileName().isEmpty() || !f.open(QIODevice::ReadOnly)) return std::nullopt;
  QJsonParseError err{};
  // Valid JSON that is not an object gives an empty object here; it then lists no platforms and
  // ends as no manifest.
  const QJsonObject release = QJsonDocument::fromJson(f.readAll(), &err).object();
  if (err.error != QJsonParseError::NoError) {
    qWarning().noquote() << "release" << version << "skipped: release.json:" << err.errorString();
    return std::nullopt;
  }
  QJsonObject platforms;
  const QJsonObject listed = release.value("platforms").toObject();
  // Each platform is judged on its own: a missing archive or signature drops that entry and keeps
  // the rest. A value that is not a string becomes an empty name, which release_file refuses.
  for (auto it = listed.begin(); it != listed.end(); ++it) {
    const QString archive = it.value().toString();
    const QString signaturePath = release_file(dir, version, archive + ".minisig");
    QFile sig(signaturePath);
    if (release_file(dir, version, archive).isEmpty() || signaturePath.isEmpty() || !sig.open(QIODevice::ReadOnly)) {
      qWarning().noquote() << "release" << version << it.key() << "skipped: archive or signature missing";
      continue;
    }
    platforms.insert(it.key(), QJsonObject{{"url", app.origin + "/downloads/desktop/" + version + "/" + archive},
                                           {"signature", QString::fromLatin1(sig.readAll().toBase64())}});
  }
  // Having nothing to offer makes latest move on to the next older version.
  if (platforms.isEmpty()) return std::nullopt;
  QJsonObject out{{"version", version}, {"platforms", platforms}};
  // Both fields are optional; a value that is not a string is left out and does not spoil the
  // manifest.
  if (release.value("notes").isString()) out.insert("notes", release.value("notes"));
  if (release.value("pub_date").isString()) out.insert("pub_date", release.value("pub_date"));
  return out;
}

Reply latest(Ctx& ctx) {
  QList<std::pair<SemVer, QString>> versions;
  // The folder is read on every request, so a new release is offered without a restart.
  const QStringList dirs = QDir(ctx.app.settings.releasesDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  for (const QString& name : dirs)
    if (const auto v = parse_semver(name)) versions.append({*v, name});
  // Sorted from newest to oldest, so the first version that yields a manifest is the answer. If
  // 1.0.0 has no signature, the loop falls through to 1.0.0-beta.10.
  std::sort(versions.begin(), versions.end(),
            [](const auto& a, const auto& b) { return compare_semver(a.first, b.first) > 0; });
  for (const auto& v : versions)
    if (const auto manifest = manifest_of(ctx.app, v.second)) {
      Reply r = Reply::json(*manifest);
      // Makes caches revalidate before they reuse the answer, so a new release is not hidden by a
      // stored one. The empty answer below carries the same header.
      r.header("Cache-Control", "no-cache");
      return r;
    }
  Reply none = Reply::none(204);
  none.header("Cache-Control", "no-cache");
  return none;
}

Reply download(Ctx& ctx) {
  const QString path = release_file(ctx.app.settings.releasesDir, ctx.param("version"), ctx.param("file"));
  QFile f(path);
  // A refused name, a missing file and one that cannot be opened all give the same answer.
  if (path.isEmpty() || !f.open(QIODevice::ReadOnly)) not_found("request.route_not_found", "The release file");
  Reply r;
  r.body = f.readAll();
  r.contentType = path.endsWith(".json")      ? "application/json"
                  : path.endsWith(".minisig") ? "text/plain"
                                              : "application/octet-stream";
  // The name has passed file_name_re, so it is plain ASCII without a quote that could end the
  // filename early.
  r.header("Content-Disposition", "attachment; filename=\"" + ctx.param("file").toLatin1() + "\"");
  return r;
}

}  // namespace

std::optional<SemVer> parse_semver(const QString& text) {
  // Numbers have no leading zeros and at most nine digits, so toLongLong cannot overflow. For
  // example, 1.0.0-rc.1+5 gives 1, 0, 0, the identifiers rc and 1, and the build 5.
  static const QRegularExpression re(
      R"(^(0|[1-9]\d{0,8})\.(0|[1-9]\d{0,8})\.(0|[1-9]\d{0,8}))"
      R"((?:-([0-9A-Za-z-]+(?:\.[0-9A-Za-z-]+)*))?(?:\+([0-9A-Za-z-]+(?:\.[0-9A-Za-z-]+)*))?$)");
  const auto m = re.match(text);
  if (!m.hasMatch()) return std::nullopt;
  SemVer v;
  v.major = m.captured(1).toLongLong();
  v.minor = m.captured(2).toLongLong();
  v.patch = m.captured(3).toLongLong();
  // Splitting an empty string would give a list with one empty element, and compare_semver would
  // then take a plain 1.0.0 for a pre-release.
  if (m.hasCaptured(4)) v.pre = m.captured(4).split('.');
  v.build = m.captured(5);
  return v;
}

int compare_semver(const SemVer& a, const SemVer& b) {
  auto cmp = [](auto x, auto y) { return x < y ? -1 : x > y ? 1 : 0; };
  if (int c = cmp(a.major, b.major)) return c;
  if (int c = cmp(a.minor, b.minor)) return c;
  if (int c = cmp(a.patch, b.patch)) return c;
  // A release without pre-release tags comes after every pre-release of the same version.
  if (a.pre.isEmpty() != b.pre.isEmpty()) return a.pre.isEmpty() ? 1 : -1;
  // Compares the identifiers both versions have, and the first difference decides. For beta.2 and
  // beta.10, beta is equal and 2 is less than 10 as a number, so beta.2 comes first.
  for (int i = 0; i < std::min(a.pre.size(), b.pre.size()); ++i) {
    bool an = false, bn = false;
    const qint64 x = a.pre[i].toLongLong(&an), y = b.pre[i].toLongLong(&bn);
    if (an && bn) {
      if (int c = cmp(x, y)) return c;
    } else if (an != bn) {
      return an ? -1 : 1;  // numeric identifiers order before alphanumeric ones
    } else if (int c = cmp(a.pre[i], b.pre[i])) {
      return c;
    }
  }
  // When all shared identifiers are equal, the longer list is later: alpha comes before alpha.1.
  if (int c = cmp(a.pre.size(), b.pre.size())) return c;
  // Build metadata, compared as text, only settles versions that are otherwise equal, so the sort
  // in latest has a definite order for them.
  return cmp(a.build, b.build);
}

void register_release_routes(App& app) {
  // This path has one segment after desktop and the next pattern has two, so the two cannot match
  // the same request.
  app.webRouter.add(Method::Get, "/downloads/desktop/latest.json", latest, false);
  app.webRouter.add(Method::Get, "/downloads/desktop/{version}/{file}", download, false);
}
