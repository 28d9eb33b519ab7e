/*
 * Exercises the release manifest and downloads over HTTP against a real folder, signing archives
 * with the minisign command line tool, which must be installed. SetUp starts the service on a
 * releases folder inside a temporary directory, and the tests then add release folders while it
 * runs. make_key has to come before the first signed add_release, because signing reads the key
 * file it writes.
 */
#include <QDir>
#include <QFile>
#include <QProcess>

#include "test_support.h"

class ReleasesTest : public ServiceFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(releases_.isValid());
    Settings s;
    s.releasesDir = releases_.path() + "/releases";
    QDir().mkpath(s.releasesDir);
    // Lies beside the releases folder, not in it. The download test asks for it through several
    // paths and checks that its text never comes back.
    QFile secret(releases_.path() + "/outside.txt");
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("not for download");
    start(s);
  }

  // A release folder; `signWith` empty leaves the archive unsigned.
  void add_release(const QString& version, const QByteArray& archive, bool sign = true) {
    const QString dir = settings_.releasesDir + "/" + version;
    QDir().mkpath(dir);
    write(dir + "/Parlint.app.tar.gz", archive);
    write(dir + "/release.json",
          QJsonDocument(QJsonObject{{"notes", "Notes of " + version},
                                    {"pub_date", "2026-12-01T09:05:00Z"},
                                    {"platforms", QJsonObject{{"darwin-x86_64-app", "Parlint.app.tar.gz"}}}})
              .toJson());
    // The archive and release.json are already in place, so an unsigned release differs from a
    // signed one only by the missing .minisig file.
    if (!sign) return;
    QProcess p;
    p.start("minisign",
            {"-S", "-s", releases_.path() + "/key.sec", "-m", dir + "/Parlint.app.tar.gz", "-t", "release " + version});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  }
  void make_key() {
    QProcess p;
    // -W creates a key without a password, so neither this call nor the later signing stops at a
    // prompt.
    p.start("minisign", {"-G", "-W", "-f", "-p", releases_.path() + "/key.pub", "-s", releases_.path() + "/key.sec"});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  }
  static void write(const QString& path, const QByteArray& data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
  }

  // Holds the releases folder, the key pair and the check files, and deletes them with the
  // fixture.
  QTemporaryDir releases_;
};

TEST_F(ReleasesTest, ManifestOffersTheNewestSignedReleaseInSemanticVersionOrder) {
  // With no release folder yet, the manifest answers 204.
  EXPECT_EQ(raw("GET", "/downloads/desktop/latest.json", {}).status, 204);
  make_key();
  // The steps build on each other: folders stay, and newest is the version expected after each
  // addition. Text order would put 0.9.1 above 0.10.0 and beta.2 above beta.10, and 0.99.0 shows
  // that the latest addition does not win by itself.
  struct Step {
    const char* add;
    bool sign;
    const char* newest;
  } steps[] = {
      {"0.9.1", true, "0.9.1"},
      {"0.10.0", true, "0.10.0"},
      {"1.0.0-beta.2", true, "1.0.0-beta.2"},
      {"1.0.0-beta.10", true, "1.0.0-beta.10"},
      {"0.99.0", true, "1.0.0-beta.10"},
      {"1.0.0", false, "1.0.0-beta.10"},  // no signature: not offered
      {"latest", true, "1.0.0-beta.10"},  // not a version
      {"1.0.0-rc.1", true, "1.0.0-rc.1"},
  };
  for (const auto& s : steps) {
    add_release(s.add, "archive of " + QByteArray(s.add), s.sign);
    const HttpResult r = raw("GET", "/downloads/desktop/latest.json", {});
    ASSERT_EQ(r.status, 200) << s.add;
    EXPECT_EQ(r.obj().value("version").toString(), s.newest) << "after adding " << s.add;
  }

  const HttpResult r = raw("GET", "/downloads/desktop/latest.json", {});
  EXPECT_EQ(r.obj().value("notes").toString(), "Notes of 1.0.0-rc.1");
  EXPECT_EQ(r.obj().value("pub_date").toString(), "2026-12-01T09:05:00Z");
  const QJsonObject entry = r.obj().value("platforms").toObject().value("darwin-x86_64-app").toObject();
  EXPECT_EQ(entry.value("url").toString(), base_ + "/downloads/desktop/1.0.0-rc.1/Parlint.app.tar.gz");

  // The download comes whole with its length, and the signature verifies it with the public key.
  const HttpResult archive = raw("GET", QUrl(entry.value("url").toString()).path(), {});
  ASSERT_EQ(archive.status, 200);
  EXPECT_EQ(archive.raw, "archive of 1.0.0-rc.1");
  EXPECT_EQ(archive.header("Content-Length"), QByteArray::number(archive.raw.size()));
  // minisign looks for the signature next to the file under the same name plus .minisig, so both
  // are written that way. The manifest carries the signature file in base64, which is decoded
  // first.
  write(releases_.path() + "/check.tar.gz", archive.raw);
  write(releases_.path() + "/check.tar.gz.minisig",
        QByteArray::fromBase64(entry.value("signature").toString().toLatin1()));
  QProcess verify;
  verify.start("minisign", {"-V", "-p", releases_.path() + "/key.pub", "-m", releases_.path() + "/check.tar.gz"});
  ASSERT_TRUE(verify.waitForFinished(30000));
  EXPECT_EQ(verify.exitCode(), 0) << verify.readAllStandardError().toStdString();

  // Covers a missing file, an existing archive in a folder that is not a version, parent segments
  // both encoded and plain, a hidden name, and a path without a version.
  for (const char* path :
       {"/downloads/desktop/1.0.0-rc.1/missing.tar.gz", "/downloads/desktop/latest/Parlint.app.tar.gz",
        "/downloads/desktop/1.0.0-rc.1/..%2F..%2Foutside.txt", "/downloads/desktop/..%2F..%2Foutside.txt/x",
        "/downloads/desktop/1.0.0-rc.1/%2e%2e", "/downloads/desktop/1.0.0-rc.1/../../outside.txt",
        "/downloads/desktop/1.0.0-rc.1/.hidden", "/downloads/outside.txt"}) {
    const HttpResult bad = raw("GET", path, {});
    EXPECT_EQ(bad.status, 404) << path;
    EXPECT_FALSE(bad.raw.contains("not for download")) << path;
  }
}
