/*
 * Exercises the updater end to end against a local HTTP server, with archives built in memory and
 * signatures made by the real minisign tool. The fixture sets up an installed 0.1.2 tree and a
 * 0.2.0 release. Each test then chooses what the server answers, calls the check or install
 * function, and compares the returned status, progress events, captured warnings and the tree on
 * disk. The server handler reads the fixture's members at request time, so a test must fill them
 * before it calls the updater. Version ordering and date rendering are tested directly, without
 * the fixture.
 */
#include "parlint/services/updater.h"
#include "http_server.h"
#include "parlint/services/semver.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace parlint::services;
using parlint::test::HttpResponse;
using parlint::test::HttpServer;

namespace {

// Warnings written to the updater's log category while a test runs.
QStringList g_log;
// Replaces Qt's message handler for the length of a test, so messages of other types or categories
// are dropped rather than printed. The category pointer is checked first because a message may
// carry none.
void captureLog(QtMsgType type, const QMessageLogContext& ctx, const QString& msg) {
  if (type == QtWarningMsg && ctx.category && QByteArray(ctx.category) == "parlint.updater") g_log << msg;
}

// The kind of entry follows from the fields: a non-empty `symlink` makes a link, otherwise a
// trailing slash in `path` makes a directory, and the rest are regular files. `mode` counts only
// for regular files.
struct Entry {
  QString path;
  QByteArray content;
  int mode = 0644;
  QString symlink;  // set for a symbolic link
};

// A .tar.gz built entry by entry, so tests can also make hostile archives.
QByteArray makeTarGz(const QList<Entry>& entries) {
  archive* a = archive_write_new();
  archive_write_add_filter_gzip(a);
  archive_write_set_format_pax_restricted(a);
  // Libarchive writes straight into this 8 MiB buffer, so it must not be resized before the
  // archive is closed, and the compressed result has to fit in it.
  QByteArray out(8 << 20, '\0');
  size_t used = 0;
  archive_write_open_memory(a, out.data(), static_cast<size_t>(out.size()), &used);
  for (const Entry& e : entries) {
    archive_entry* en = archive_entry_new();
    archive_entry_set_pathname(en, e.path.toUtf8().constData());
    if (!e.symlink.isEmpty()) {
      archive_entry_set_filetype(en, AE_IFLNK);
      archive_entry_set_symlink(en, e.symlink.toUtf8().constData());
      archive_entry_set_perm(en, 0777);
    } else if (e.path.endsWith(u'/')) {
      archive_entry_set_filetype(en, AE_IFDIR);
      archive_entry_set_perm(en, 0755);
    } else {
      archive_entry_set_filetype(en, AE_IFREG);
      archive_entry_set_perm(en, e.mode);
      // The size goes into the tar header, so it has to be set before the header is written.
      archive_entry_set_size(en, e.content.size());
    }
    archive_write_header(a, en);
    if (!e.content.isEmpty()) archive_write_data(a, e.content.constData(), static_cast<size_t>(e.content.size()));
    archive_entry_free(en);
  }
  // Closing flushes the compressor and the end of the archive, which still advances `used`.
  // Truncating before this point would cut the stream short.
  archive_write_close(a);
  archive_write_free(a);
  out.truncate(static_cast<qsizetype>(used));
  return out;
}

// Relative path -> (permissions, content hash or link target) of every file.
QMap<QString, QString> snapshot(const QString& root) {
  QMap<QString, QString> m;
  // Hidden and System are needed so that dot files and dangling links show up too; a leftover of
  // either kind would otherwise go unnoticed.
  QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QFileInfo fi(it.next());
    QString v = QString::number(fi.permissions(), 16);
    // Links are tested first because isFile() follows them and would hash the target instead.
    if (fi.isSymLink()) {
      char target[4096] = {};
      // The raw link text is read because Qt's symLinkTarget() gives an absolute path, which would
      // differ between two equal trees at different roots. readlink() adds no terminator, hence
      // the explicit length; a failed call gives an empty target.
      const ssize_t n = ::readlink(QFile::encodeName(fi.filePath()).constData(), target, sizeof target - 1);
      v += QStringLiteral(" -> ") + QString::fromUtf8(target, n < 0 ? 0 : n);
    } else if (fi.isFile()) {
      QFile f(fi.filePath());
      f.open(QIODevice::ReadOnly);
      v += u' ' + QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex());
    }
    // Keys are relative to the root, so the installed tree can be compared with a reference
    // unpacked elsewhere.
    m.insert(QDir(root).relativeFilePath(fi.filePath()), v);
  }
  return m;
}

// Creates missing parent directories and overwrites an existing file. A failed ASSERT here leaves
// only this helper, so the calling test carries on with the failure recorded. With no `perms`, the
// file keeps the permissions it already has or gets by default.
void writeFile(const QString& path, const QByteArray& data, QFile::Permissions perms = {}) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(data);
  f.close();
  if (perms) f.setPermissions(perms);
}

void run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  // Also false when the program could not be started, so a machine without minisign or tar fails
  // here.
  ASSERT_TRUE(p.waitForFinished(30000));
  ASSERT_EQ(p.exitCode(), 0) << program.toStdString() << ": " << p.readAllStandardError().toStdString();
}

// `dir` holds the key pair and also serves as the scratch directory for sign().
struct Key {
  QString dir;
  QString publicKeyBase64;  // as the configuration carries it
};

Key makeKey(const QString& dir) {
  QDir().mkpath(dir);
  // -W creates the secret key without a password, so neither this call nor sign() stops at a
  // prompt. -f allows an existing pair to be overwritten.
  run(QStringLiteral("minisign"), {"-G", "-W", "-f", "-p", dir + "/key.pub", "-s", dir + "/key.sec"});
  QFile f(dir + "/key.pub");
  f.open(QIODevice::ReadOnly);
  // The whole text of the public key file is encoded, comment line included, not just the key line
  // inside it.
  return {dir, QString::fromLatin1(f.readAll().toBase64())};
}

// The manifest's `signature`: the signature file's text in base64.
QString sign(const Key& key, const QByteArray& data, bool legacy = false) {
  // Payload and signature files are reused by each call with the same key. That works because the
  // signature is read back before the function returns.
  const QString file = key.dir + "/payload";
  writeFile(file, data);
  QStringList args{"-S", "-s", key.dir + "/key.sec", "-m", file, "-x", file + ".minisig", "-t", "release"};
  // By default minisign signs a hash of the file; -l asks for the older format that signs the
  // content itself.
  if (legacy) args << "-l";
  run(QStringLiteral("minisign"), args);
  QFile sig(file + ".minisig");
  sig.open(QIODevice::ReadOnly);
  return QString::fromLatin1(sig.readAll().toBase64());
}

class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log.clear();
    // The old handler is kept for TearDown, which must put it back so that later tests log
    // normally.
    previous_ = qInstallMessageHandler(captureLog);
    key_ = makeKey(tmp_.path() + "/key");
    other_ = makeKey(tmp_.path() + "/other");
    // The application gets a parent directory of its own, so anything the updater leaves next to
    // it can be found by listing `apps`.
    installDir_ = tmp_.path() + "/apps/parlint";
    writeFile(installDir_ + "/bin/parlint", "#!/bin/sh\necho 0.1.2\n",
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
    writeFile(installDir_ + "/share/notes.txt", "old");
    // There is no entry for ./lib/ itself, so unpacking has to create that directory. The relative
    // link lib/current and the executable mode are there because snapshot() compares link targets
    // and permissions as well as content.
    release_ = makeTarGz({{"./", {}},
                          {"./bin/", {}},
                          {"./bin/parlint", "#!/bin/sh\necho 0.2.0\n", 0755},
                          {"./share/", {}},
                          {"./share/notes.txt", "new"},
                          {"./lib/libparlint.so", QByteArray(300000, 'x')},
                          {"./lib/current", {}, 0, "libparlint.so"}});
  }
  void TearDown() override { qInstallMessageHandler(previous_); }

  // Builds a fresh configuration that points at the local server, so a test can change one field
  // without affecting other calls.
  UpdaterConfig config() {
    UpdaterConfig c;
    c.endpoints = {server_.url("/downloads/desktop/latest.json").toString()};
    c.publicKey = key_.publicKeyBase64;
    c.currentVersion = "0.1.2";
    // The more specific target comes first. manifest() offers only the second, so the tests using
    // it also cover the fallback.
    c.targets = {"linux-x86_64-tar", "linux-x86_64"};
    c.installDir = installDir_;
    c.executable = "bin/parlint";
    c.lookupTimeout = std::chrono::seconds(20);  // the product's 12 s would do; tests set 300 ms where they time out
    // Records the program instead of launching it. The list grows with each restart, so a test
    // that installs more than once has to clear it.
    c.restart = [this](const QString& program, const QStringList&) { restartedWith_ << program; };
    return c;
  }

  // The version is fixed at 0.2.0, above config()'s 0.1.2, so this manifest offers an update.
  // `archivePath` selects one of the server's download behaviours.
  QJsonObject manifest(const QString& signature, const QString& archivePath = "/release.tar.gz") const {
    return QJsonObject{
        {"version", "0.2.0"},
        {"notes", "Yenilikler"},
        {"pub_date", "2025-11-20T09:05:00Z"},
        {"platforms", QJsonObject{{"linux-x86_64", QJsonObject{{"url", server_.url(archivePath).toString()},
                                                               {"signature", signature}}}}}};
  }

  QTemporaryDir tmp_;
  QtMessageHandler previous_ = nullptr;
  Key key_, other_;
  QString installDir_;
  QByteArray release_;
  QByteArray served_;  // the archive the server hands out
  QJsonObject manifest_;
  // When set, it answers manifest requests in place of `manifest_`, which lets a test choose the
  // status, send a malformed body or hold the connection.
  std::function<HttpResponse(const parlint::test::HttpRequest&)> manifestAnswer_;
  QStringList restartedWith_;
  // Declared last so that it is built after, and destroyed before, the members its handler reads
  // through `this`.
  HttpServer server_{[this](const parlint::test::HttpRequest& r) -> HttpResponse {
    if (r.path == "/downloads/desktop/latest.json") {
      if (manifestAnswer_) return manifestAnswer_(r);
      return {200, QJsonDocument(manifest_).toJson()};
    }
    if (r.path == "/release.tar.gz") return {200, served_};
    // Sends the same archive without a Content-Length header.
    if (r.path == "/release-no-length.tar.gz") return {200, served_, {}, false};
    // Accepts the request but keeps the connection open without sending any body.
    if (r.path == "/release-stalled.tar.gz") return {200, {}, {}, true, true};
    return {404, {}};
  }};
};

TEST_F(UpdaterTest, ValidSignatureInstallsAndRestarts) {
  // Using tar for the expected tree keeps the reference independent of the updater's own
  // unpacking. The snapshot is taken before the temporary directory is deleted at the end of the
  // lambda.
  const QMap<QString, QString> expected = [&] {
    QTemporaryDir d;
    // What the release holds, unpacked by tar as a reference.
    writeFile(d.path() + "/r.tar.gz", release_);
    run("tar", {"-xzf", d.path() + "/r.tar.gz", "-C", d.path(), "--exclude=r.tar.gz"});
    QFile::remove(d.path() + "/r.tar.gz");
    return snapshot(d.path());
  }();
  // The second round starts from the tree the first one installed. The update is still offered
  // because config() keeps reporting 0.1.2, so this round also covers replacing a tree with
  // identical content.
  for (const bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy signature" : "prehashed signature");
    served_ = release_;
    manifest_ = manifest(sign(key_, release_, legacy));
    restartedWith_.clear();
    QList<AppUpdateProgressPayload> events;
    const Status result = install_app_update(config(), [&](const AppUpdateProgressPayload& p) { events << p; });
    ASSERT_TRUE(result.ok()) << result.error().toStdString() << g_log.join('\n').toStdString();
    EXPECT_EQ(restartedWith_, QStringList{installDir_ + "/bin/parlint"});
    EXPECT_EQ(snapshot(installDir_), expected);

    // At least one each of started, progress and finished.
    ASSERT_GE(events.size(), 3);
    EXPECT_EQ(events.front().toJson(), (QJsonObject{{"kind", "started"},
                                                    {"version", "0.2.0"},
                                                    {"contentLength", release_.size()},
                                                    {"chunkLength", QJsonValue()},
                                                    {"downloadedBytes", 0}}));
    quint64 total = 0;
    // Skips the first and last events. Each progress event must carry its own chunk size and the
    // running sum: chunks of 100 and 50 bytes would report 100, then 150 downloaded.
    for (qsizetype i = 1; i + 1 < events.size(); ++i) {
      EXPECT_EQ(events[i].kind, "progress");
      EXPECT_EQ(events[i].contentLength, quint64(release_.size()));
      total += *events[i].chunkLength;
      EXPECT_EQ(events[i].downloadedBytes, total);
    }
    EXPECT_EQ(total, quint64(release_.size()));
    EXPECT_EQ(events.back().toJson(), (QJsonObject{{"kind", "finished"},
                                                   {"version", "0.2.0"},
                                                   {"contentLength", QJsonValue()},
                                                   {"chunkLength", QJsonValue()},
                                                   {"downloadedBytes", QJsonValue()}}));
    // Nothing is left beside the application directory.
    EXPECT_EQ(QDir(tmp_.path() + "/apps").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"parlint"});
  }
}

TEST_F(UpdaterTest, FailedDownloadOrInstallLeavesTheInstalledVersionUntouched) {
  QByteArray tampered = release_;
  // Flips a single bit in the middle, so the length still matches and only the signature check can
  // tell the difference.
  tampered[tampered.size() / 2] = char(tampered[tampered.size() / 2] ^ 0x01);
  // This archive and the next three are signed with the right key in the cases below. They pass
  // the signature check, so it is the checks on their contents that must refuse them.
  const QByteArray escaping = makeTarGz({{"./bin/parlint", "#!/bin/sh\n", 0755}, {"../escaped.txt", "x"}});
  const QByteArray absolute = makeTarGz({{"./bin/parlint", "#!/bin/sh\n", 0755}, {"/tmp/parlint-absolute.txt", "x"}});
  // The link itself sits inside the tree, but its target climbs three levels from the application
  // root, past both `apps` and the temporary directory.
  const QByteArray linkOut = makeTarGz({{"./bin/parlint", "#!/bin/sh\n", 0755}, {"./lib", {}, 0, "../../.."}});
  const QByteArray noProgram = makeTarGz({{"./share/notes.txt", "new"}});
  struct Case {
    const char* name;
    QByteArray served;
    QString signature;
    const char* logged;
  };
  // `logged` is a fragment of the expected warning. It proves that a case failed for its own
  // reason, since the user sees the same message for all of them.
  const QList<Case> cases{
      {"tampered archive", tampered, sign(key_, release_), "signature does not match"},
      {"signed by another key", release_, sign(other_, release_), "another key"},
      {"entry outside the tree", escaping, sign(key_, escaping), "leaves the application directory"},
      {"absolute entry", absolute, sign(key_, absolute), "leaves the application directory"},
      {"symlink out of the tree", linkOut, sign(key_, linkOut), "symlink points outside"},
      {"no program in the release", noProgram, sign(key_, noProgram), "no executable"},
      {"not an archive", "just text", sign(key_, "just text"), "archive"},
  };
  // Taken once and compared after every case, so a change made by one case would also show up in
  // those that follow.
  const auto before = snapshot(installDir_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_log.clear();
    served_ = c.served;
    manifest_ = manifest(c.signature);
    QStringList kinds;
    const Status result = install_app_update(config(), [&](const AppUpdateProgressPayload& p) {
      kinds << p.kind;
      if (p.kind == "error") {
        EXPECT_EQ(p.toJson(), (QJsonObject{{"kind", "error"},
                                           {"version", "0.2.0"},
                                           {"contentLength", QJsonValue()},
                                           {"chunkLength", QJsonValue()},
                                           {"downloadedBytes", QJsonValue()}}));
      }
    });
    EXPECT_EQ(result.error(), "Güncelleme indirilemedi veya kurulamadı.");
    // The shortest possible sequence is started, one progress, finished, error.
    ASSERT_GE(kinds.size(), 4);
    EXPECT_EQ(kinds.front(), "started");
    // Everything between the first and the last two events must be progress. With five events,
    // mid(1, 2) is compared with a list of two.
    EXPECT_EQ(kinds.mid(1, kinds.size() - 3), QStringList(kinds.size() - 3, "progress"));
    // "finished" marks the end of the download, not of the installation, so it still comes before
    // the error when verification or unpacking fails.
    EXPECT_EQ(kinds.mid(kinds.size() - 2), (QStringList{"finished", "error"}));
    ASSERT_EQ(g_log.size(), 1);
    EXPECT_TRUE(g_log[0].startsWith("updater download/install failed: ")) << g_log[0].toStdString();
    EXPECT_TRUE(g_log[0].contains(c.logged)) << g_log[0].toStdString();
    EXPECT_EQ(snapshot(installDir_), before);
    EXPECT_TRUE(restartedWith_.isEmpty());
    EXPECT_FALSE(QFile::exists(tmp_.path() + "/apps/escaped.txt"));
    EXPECT_FALSE(QFile::exists("/tmp/parlint-absolute.txt"));
    EXPECT_EQ(QDir(tmp_.path() + "/apps").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"parlint"});
  }
}

TEST_F(UpdaterTest, DownloadWithoutContentLengthReportsNullTotal) {
  served_ = release_;
  manifest_ = manifest(sign(key_, release_), "/release-no-length.tar.gz");
  QList<AppUpdateProgressPayload> events;
  ASSERT_TRUE(install_app_update(config(), [&](const AppUpdateProgressPayload& p) { events << p; }).ok());
  ASSERT_GE(events.size(), 3);
  // The last event is left out because "finished" has a null length even when the size is known.
  // The total must stay unknown from "started" onwards.
  for (qsizetype i = 0; i + 1 < events.size(); ++i) EXPECT_FALSE(events[i].contentLength.has_value());
  EXPECT_EQ(events.back().kind, "finished");
}

TEST_F(UpdaterTest, DownloadThatReceivesNothingFailsAfterTheStallLimit) {
  manifest_ = manifest(sign(key_, release_), "/release-stalled.tar.gz");
  const auto before = snapshot(installDir_);
  g_log.clear();
  UpdaterConfig cfg = config();
  // Shortened to keep the test quick; the value reappears in the expected log text below, so the
  // two must change together.
  cfg.stallTimeout = std::chrono::milliseconds(300);
  QStringList kinds;
  const Status result = install_app_update(cfg, [&](const AppUpdateProgressPayload& p) { kinds << p.kind; });
  EXPECT_EQ(result.error(), "Güncelleme indirilemedi veya kurulamadı.");
  // No "started" is reported when nothing arrives, unlike the failures that come after a complete
  // download.
  EXPECT_EQ(kinds, QStringList{"error"});
  ASSERT_EQ(g_log.size(), 1);
  EXPECT_EQ(g_log[0], "updater download/install failed: no bytes received for 300 ms");
  EXPECT_EQ(snapshot(installDir_), before);
  EXPECT_TRUE(restartedWith_.isEmpty());
}

TEST_F(UpdaterTest, ManifestLookupOutcomes) {
  const QString sig = sign(key_, release_);
  const QJsonObject entry{{"url", server_.url("/release.tar.gz").toString()}, {"signature", sig}};
  struct Case {
    const char* name;
    int status;
    QJsonObject manifest;
    std::optional<QJsonObject> info;  // nullopt: no update
    QString installError;             // what install says when it stops before downloading
  };
  const QString none = "Şu anda yeni bir güncelleme bulunamadı.";
  // Several cases put `url` and `signature` at the top level instead of under `platforms`, so both
  // layouts are covered. The older version has an empty `platforms`, yet counts as no update
  // rather than an error: versions are compared before an entry is looked for. 0.1.10 must beat
  // 0.1.2, which a plain text comparison would get wrong. Its date keeps the +03:00 offset and
  // loses the trailing zero of .250.
  const QList<Case> cases{
      {"204 means no update", 204, {}, std::nullopt, none},
      {"equal version", 200, {{"version", "0.1.2"}, {"url", entry["url"]}, {"signature", sig}}, std::nullopt, none},
      {"older version", 200, {{"version", "0.1.1"}, {"platforms", QJsonObject{}}}, std::nullopt, none},
      {"pre-release of the running version",
       200,
       {{"version", "0.1.2-rc.1"}, {"url", entry["url"]}, {"signature", sig}},
       std::nullopt,
       none},
      {"no notes or pub_date",
       200,
       {{"version", "0.2.0"}, {"url", entry["url"]}, {"signature", sig}},
       QJsonObject{
           {"version", "0.2.0"}, {"currentVersion", "0.1.2"}, {"notes", QJsonValue()}, {"pubDate", QJsonValue()}},
       {}},
      {"target with bundle kind first",
       200,
       {{"version", "0.1.10"},
        {"notes", "n"},
        {"pub_date", "2025-11-20T21:05:07.250+03:00"},
        {"platforms",
         QJsonObject{{"linux-x86_64-tar", entry}, {"linux-x86_64", QJsonObject{{"url", "http://127.0.0.1:1/x"}}}}}},
       QJsonObject{{"version", "0.1.10"},
                   {"currentVersion", "0.1.2"},
                   {"notes", "n"},
                   {"pubDate", "2025-11-20 21:05:07.25 +03:00:00"}},
       {}},
      {"build metadata orders after none",
       200,
       {{"version", "0.1.2+7"}, {"url", entry["url"]}, {"signature", sig}},
       QJsonObject{
           {"version", "0.1.2+7"}, {"currentVersion", "0.1.2"}, {"notes", QJsonValue()}, {"pubDate", QJsonValue()}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Captures the loop's case by reference, so it is only valid for requests made within the same
    // iteration.
    manifestAnswer_ = [&](const auto&) { return HttpResponse{c.status, QJsonDocument(c.manifest).toJson()}; };
    const auto checked = check_for_app_update(config());
    ASSERT_TRUE(checked.ok()) << checked.error().toStdString();
    EXPECT_EQ(checked.value().has_value(), c.info.has_value());
    if (c.info && checked.value()) { EXPECT_EQ(checked.value()->toJson(), *c.info); }
    // Install runs only where no update is expected; in the other cases it would go on to download
    // an archive this test never supplies.
    if (!c.info) {
      int events = 0;
      EXPECT_EQ(install_app_update(config(), [&](const auto&) { ++events; }).error(), c.installError);
      EXPECT_EQ(events, 0);
    }
  }
  // Finding no update is a normal outcome and must not produce a warning.
  EXPECT_TRUE(g_log.isEmpty()) << g_log.join('\n').toStdString();
}

TEST_F(UpdaterTest, LookupFailuresAndTimeOut) {
  // Check and install each do their own lookup and word the failure differently, so every case
  // lists a message and a log prefix for both.
  struct Case {
    const char* name;
    HttpResponse answer;
    QString checkError, checkLog, installError, installLog;
  };
  const QList<Case> cases{
      {"never answers", HttpResponse{200, {}, {}, true, true}, "Güncelleme kontrolü zaman aşımına uğradı.",
       "updater check timed out: ", "Güncelleme bilgisi alınırken zaman aşımı oluştu.",
       "updater install lookup timed out: "},
      {"server error", HttpResponse{500, "oops"}, "Güncelleme kontrolü yapılamadı.",
       "updater check failed: ", "Güncelleme bilgisi alınamadı.", "updater install lookup failed: "},
      {"not JSON", HttpResponse{200, "<html>"}, "Güncelleme kontrolü yapılamadı.",
       "updater check failed: ", "Güncelleme bilgisi alınamadı.", "updater install lookup failed: "},
      {"bad pub_date",
       HttpResponse{200, R"({"version":"0.2.0","pub_date":"yesterday","url":"http://a/b","signature":"x"})"},
       "Güncelleme kontrolü yapılamadı.", "updater check failed: ", "Güncelleme bilgisi alınamadı.",
       "updater install lookup failed: "},
      {"archive not over http", HttpResponse{200, R"({"version":"0.2.0","url":"file:///etc/passwd","signature":"x"})"},
       "Güncelleme kontrolü yapılamadı.", "updater check failed: ", "Güncelleme bilgisi alınamadı.",
       "updater install lookup failed: "},
      {"no entry for this platform",
       HttpResponse{200, R"({"version":"0.2.0","platforms":{"darwin-x86_64":{"url":"http://a/b","signature":"x"}}})"},
       "Güncelleme kontrolü yapılamadı.", "updater check failed: ", "Güncelleme bilgisi alınamadı.",
       "updater install lookup failed: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    manifestAnswer_ = [&](const auto&) { return c.answer; };
    g_log.clear();
    UpdaterConfig cfg = config();
    // Only the case that never answers gets the short limit. The rest keep the long one, so a slow
    // machine cannot turn their errors into timeouts.
    if (c.answer.hold) cfg.lookupTimeout = std::chrono::milliseconds(300);
    EXPECT_EQ(check_for_app_update(cfg).error(), c.checkError);
    int events = 0;
    EXPECT_EQ(install_app_update(cfg, [&](const auto&) { ++events; }).error(), c.installError);
    // A failed lookup is reported through the returned status alone; the "error" event is for
    // failures after the lookup has succeeded.
    EXPECT_EQ(events, 0);
    // One warning from the check followed by one from the install, since each logs its own
    // failure.
    ASSERT_EQ(g_log.size(), 2);
    EXPECT_TRUE(g_log[0].startsWith(c.checkLog)) << g_log[0].toStdString();
    EXPECT_TRUE(g_log[1].startsWith(c.installLog)) << g_log[1].toStdString();
  }
}

TEST_F(UpdaterTest, UnusableConfigurationIsRefused) {
  // Applies one change to an otherwise valid configuration, so each refusal can only come from
  // that field.
  const auto broken = [&](auto change) {
    UpdaterConfig c = config();
    change(c);
    return c;
  };
  // In order: an unusable public key, no endpoint at all, an endpoint that still contains a
  // placeholder, and a version with two numbers instead of three.
  const QList<UpdaterConfig> configs{
      broken([](UpdaterConfig& c) { c.publicKey = "bm90IGEga2V5"; }),
      broken([](UpdaterConfig& c) { c.endpoints.clear(); }),
      broken([](UpdaterConfig& c) { c.endpoints = {"https://example.test/{{target}}/latest.json"}; }),
      broken([](UpdaterConfig& c) { c.currentVersion = "1.2"; }),
  };
  for (const UpdaterConfig& c : configs) {
    g_log.clear();
    EXPECT_EQ(check_for_app_update(c).error(), "Updater yapılandırması okunamadı.");
    EXPECT_EQ(install_app_update(c, {}).error(), "Updater yapılandırması okunamadı.");
    ASSERT_EQ(g_log.size(), 2);
    EXPECT_TRUE(g_log[0].startsWith("updater configuration invalid: "));
  }
  // The configuration has to be refused before any network access, so the server must have seen
  // nothing.
  EXPECT_TRUE(server_.requests.isEmpty());
}

// Comparing neighbours is enough, as the order is transitive. Build metadata takes part here,
// although the Semantic Versioning standard ignores it for precedence: 0.1.2 < 0.1.2+1 < 0.1.2+10
// < 0.1.2+a. Numeric identifiers compare as numbers and come before alphabetic ones.
TEST(SemanticVersion, Ordering) {
  // Each version orders strictly before the next one.
  const QStringList ascending{
      "0.1.2-alpha", "0.1.2-alpha.1", "0.1.2-alpha.beta", "0.1.2-beta", "0.1.2-beta.2", "0.1.2-beta.11", "0.1.2-rc.1",
      "0.1.2",       "0.1.2+1",       "0.1.2+2",          "0.1.2+10",   "0.1.2+a",      "0.1.10",        "0.2.0",
      "1.0.0",       "10.0.0"};
  for (qsizetype i = 0; i + 1 < ascending.size(); ++i) {
    const auto a = SemanticVersion::parse(ascending[i]), b = SemanticVersion::parse(ascending[i + 1]);
    ASSERT_TRUE(a && b) << ascending[i].toStdString();
    EXPECT_TRUE(*a < *b) << ascending[i].toStdString() << " < " << ascending[i + 1].toStdString();
  }
  // Covers missing or non-numeric parts, leading zeros, empty identifiers after '-', '+' or
  // between dots, and a "v" prefix.
  for (const char* bad : {"1.2", "01.2.3", "1.2.3-01", "1.2.3-", "1.2.3+", "v1.2.3", "1.2.3-a..b", "1.2.x", ""})
    EXPECT_FALSE(SemanticVersion::parse(bad)) << bad;
}

// The local time and offset are kept, not converted to UTC. The hour loses its leading zero, the
// fraction drops trailing zeros but keeps at least one digit, and the offset gains seconds:
// 09:05:00.120000Z becomes 9:05:00.12 +00:00:00.
TEST(PubDate, Rendering) {
  const QList<QPair<QString, QString>> cases{
      {"2025-11-20T09:05:00Z", "2025-11-20 9:05:00.0 +00:00:00"},
      {"2025-11-20T09:05:00.120000Z", "2025-11-20 9:05:00.12 +00:00:00"},
      {"2025-01-02T23:59:59.000000001-05:30", "2025-01-02 23:59:59.000000001 -05:30:00"},
      {"2024-02-29t00:00:00+01:00", "2024-02-29 0:00:00.0 +01:00:00"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(render_pub_date(in), out) << in.toStdString();
  // Rejected in turn: a day that does not exist, a space instead of "T", a one-digit hour, and a
  // missing offset.
  for (const char* bad : {"2025-02-30T00:00:00Z", "2025-11-20 09:05:00Z", "2025-11-20T9:05:00Z", "2025-11-20T09:05:00"})
    EXPECT_FALSE(render_pub_date(bad)) << bad;
}

}  // namespace
