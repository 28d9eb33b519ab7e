/*
 * Exercises presigned uploads, attachment downloads and their helpers against an HTTP server on
 * the loopback address. The server answers from the test thread's event loop, so tests that need
 * several transfers at once, or a cancel midway, run them on pool threads and spin waitFor
 * meanwhile. Data seen by both sides is then either captured by value or held under a mutex.
 * Failure cases compare the exact message and count the requests, which shows how far a transfer
 * got before it stopped.
 */
#include "parlint/services/transfers.h"
#include "http_server.h"

#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrent>

#include <gtest/gtest.h>

#include <mutex>

using namespace parlint::services;
using parlint::test::HttpRequest;
using parlint::test::HttpResponse;
using parlint::test::HttpServer;
using parlint::test::waitFor;

namespace {

struct Part {
  QMap<QByteArray, QByteArray> headers;  // lower-case names
  QByteArray body;
};

// Splits a multipart/form-data body by the boundary of its content type.
QList<Part> parseMultipart(const HttpRequest& r) {
  // Gives an empty list when the type is wrong, the boundary is absent or a part is not
  // terminated, so a broken form fails the callers' part counts.
  const QByteArray type = r.headers.value("content-type");
  const qsizetype at = type.indexOf("boundary=");
  if (!type.startsWith("multipart/form-data") || at < 0) return {};
  // "boundary=" is nine characters long; a quoted boundary then loses both of its quotes.
  QByteArray boundary = type.mid(at + 9);
  if (boundary.startsWith('"')) boundary = boundary.mid(1, boundary.size() - 2);
  const QByteArray delimiter = "--" + boundary;
  QList<Part> parts;
  QList<QByteArray> chunks;
  qsizetype pos = r.body.indexOf(delimiter);
  while (pos >= 0) {
    const qsizetype start = pos + delimiter.size();
    // The delimiter followed by "--" closes the form.
    if (r.body.mid(start, 2) == "--") break;
    // The line break before a delimiter belongs to the delimiter, so it is part of the search and
    // stays out of the body.
    const qsizetype next = r.body.indexOf("\r\n" + delimiter, start);
    if (next < 0) return {};
    // Skips the line break after the delimiter. With "--B" at 0, start is 3 and the chunk begins
    // at 5; if next is 20, the chunk has 15 bytes.
    const QByteArray chunk = r.body.mid(start + 2, next - start - 2);
    const qsizetype headEnd = chunk.indexOf("\r\n\r\n");
    Part p;
    // Splitting on the line feed leaves a carriage return, which trimmed() removes. A line without
    // a name before its colon is skipped.
    for (const QByteArray& line : chunk.left(headEnd).split('\n')) {
      const qsizetype colon = line.indexOf(':');
      if (colon > 0) p.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    p.body = chunk.mid(headEnd + 4);
    parts << p;
    // Steps over the line break onto the next delimiter itself: from 20 to 22 in the example
    // above.
    pos = next + 2;
  }
  return parts;
}

TEST(Transfers, TwoUploadsAtOnceBothCompleteWithFieldsFirstAndFileLast) {
  // Filled in order of arrival, which is not known in advance for two uploads at once.
  QList<QList<Part>> received;
  HttpServer server([&](const HttpRequest& r) -> HttpResponse {
    received << parseMultipart(r);
    // Either status has to count as a success.
    return {r.path == "/bucket-a" ? 204 : 200, {}};
  });
  QByteArray big(3 << 20, '\0');
  // 31 is odd, so every run of 256 bytes holds each byte value once, including NUL, CR and LF,
  // which a text-minded writer would damage.
  for (qsizetype i = 0; i < big.size(); ++i) big[i] = char(i * 31);
  // The quote and line break in the policy must arrive unchanged, as a field's value is body and
  // not header. The content-type field is sent as a field and also becomes the type of the file
  // part.
  const UploadRequest a{server.url("/bucket-a").toString(),
                        {{"key", "uploads/a.png"}, {"policy", "p\"ol\r\nicy"}, {"content-type", "image/png"}},
                        "ek \"bir\".png",
                        big};
  // Linux names may hold CR and LF: escaped in the header, the name otherwise unchanged.
  const UploadRequest b{server.url("/bucket-b").toString(), {{"key", "uploads/b.txt"}}, "b\r\nç.txt", "merhaba"};
  QFutureWatcher<Status> wa, wb;
  // The lambda owns a copy of the request, and the pool thread leaves this one free to run the
  // server.
  wa.setFuture(QtConcurrent::run([a] { return upload_presigned_post(a); }));
  wb.setFuture(QtConcurrent::run([b] { return upload_presigned_post(b); }));
  ASSERT_TRUE(waitFor([&] { return wa.isFinished() && wb.isFinished(); }, 30000));
  EXPECT_TRUE(wa.result().ok()) << wa.result().error().toStdString();
  EXPECT_TRUE(wb.result().ok()) << wb.result().error().toStdString();
  ASSERT_EQ(received.size(), 2);

  for (const QList<Part>& parts : received) {
    // Request a has three fields and a file, so four parts; b has one field and a file, so two.
    const bool isA = parts.size() == 4;
    const UploadRequest& sent = isA ? a : b;
    ASSERT_EQ(parts.size(), sent.fields.size() + 1);
    // Fields keep the order of the request and come before the file, which is the last part.
    for (qsizetype i = 0; i < sent.fields.size(); ++i) {
      EXPECT_EQ(parts[i].headers.value("content-disposition"),
                "form-data; name=\"" + sent.fields[i].first.toUtf8() + "\"");
      EXPECT_FALSE(parts[i].headers.contains("content-type"));
    }
    const Part& file = parts.back();
    EXPECT_EQ(file.body, sent.fileBytes);
    if (isA) {
      EXPECT_EQ(parts[1].body, "p\"ol\r\nicy");
      // A double quote would end the quoted name early, so it is written as %22.
      EXPECT_EQ(file.headers.value("content-disposition"), "form-data; name=\"file\"; filename=\"ek %22bir%22.png\"");
      EXPECT_EQ(file.headers.value("content-type"), "image/png");
    } else {
      EXPECT_EQ(file.headers.value("content-disposition"),
                QByteArray("form-data; name=\"file\"; filename=\"b%0D%0A") + QStringLiteral("ç").toUtf8() + ".txt\"");
      // Request b names no content type, so none is made up for its file.
      EXPECT_FALSE(file.headers.contains("content-type"));
    }
  }
}

TEST(Transfers, ProgressIsReportedAndATransferCanBeCancelledByIdAtAnyPoint) {
  HttpServer server([](const HttpRequest& r) {
    HttpResponse response{200, "file body"};
    // The held request is read in full but gets no answer, which keeps its upload waiting.
    response.hold = r.path == "/hold";
    return response;
  });
  const QByteArray big(4 << 20, 'x');
  // The progress hooks may run on the pool threads, so seen and allSent are touched only under
  // this lock.
  std::mutex lock;
  QList<QPair<qint64, qint64>> seen;
  bool allSent = false;
  const TransferHooks followed{"t-ok", [&](qint64 done, qint64 total) {
                                 std::lock_guard guard(lock);
                                 seen.append({done, total});
                               }};
  const TransferHooks held{"t-held", [&](qint64 done, qint64 total) {
                             std::lock_guard guard(lock);
                             // Stays true once set, so the wait below cannot miss the moment.
                             allSent = allSent || done == total;
                           }};
  QFutureWatcher<Status> ok, cancelled;
  ok.setFuture(QtConcurrent::run([&] {
    return upload_presigned_post({server.url("/ok").toString(), {}, "a", big}, {}, followed);
  }));
  cancelled.setFuture(QtConcurrent::run([&] {
    return upload_presigned_post({server.url("/hold").toString(), {}, "b", big}, {}, held);
  }));
  // Waits for one upload to finish and for the other to send its last byte, so the cancel below
  // hits a transfer that is only waiting for the answer.
  ASSERT_TRUE(waitFor(
      [&] {
        std::lock_guard guard(lock);
        return ok.isFinished() && allSent;
      },
      30000));
  EXPECT_TRUE(ok.result().ok());
  {
    std::lock_guard guard(lock);
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_LE(seen.size(), 101);  // steps, not every write
    // Strictly rising, so a repeated report of the same count would fail too.
    for (qsizetype i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i].first, seen[i - 1].first);
    EXPECT_EQ(seen.back().first, seen.back().second);
    EXPECT_GT(seen.back().second, big.size());  // the whole form, fields and file
  }
  // The storage holds its answer; the page's cancel ends the wait.
  EXPECT_FALSE(cancelled.isFinished());
  // True means a running transfer had this id; the same call returns false once the transfer is
  // over.
  EXPECT_TRUE(cancel_transfer("t-held"));
  ASSERT_TRUE(waitFor([&] { return cancelled.isFinished(); }));
  EXPECT_FALSE(cancelled.result().ok());
  EXPECT_FALSE(cancel_transfer("t-held"));  // finished transfers are forgotten

  // A cancel that comes while the save dialog is open stops the download before any byte is written.
  QTemporaryDir dir;
  const QString target = dir.filePath("saved.txt");
  // Cancels its own transfer and then returns a path as if the user had accepted. That the cancel
  // finds the id shows it is registered before the dialog opens.
  const SaveFileChooser chooseThenCancel = [&](const QString&) -> Result<std::optional<QString>> {
    EXPECT_TRUE(cancel_transfer("t-dialog"));
    return std::optional<QString>(target);
  };
  QFutureWatcher<Result<std::optional<QString>>> download;
  download.setFuture(QtConcurrent::run([&] {
    // The progress hook is left empty: an id alone is enough to cancel.
    return download_attachment_to_path(server.url("/f").toString(), "saved.txt", chooseThenCancel, {},
                                       TransferHooks{"t-dialog", {}});
  }));
  ASSERT_TRUE(waitFor([&] { return download.isFinished(); }));
  EXPECT_FALSE(download.result().ok());
  EXPECT_FALSE(QFile::exists(target));
}

TEST(Transfers, UploadFailures) {
  // Captured by reference, so the handler answers with whatever the current case has set.
  int status = 200;
  HttpServer server([&](const HttpRequest&) { return HttpResponse{status, "no"}; });
  const QString good = server.url("/up").toString();
  struct Case {
    const char* name;
    QString url;
    QList<QPair<QString, QString>> fields;
    int status;
    QString error;  // empty: succeeds
    // False when the upload must be refused or fail before the server sees a request; the status
    // of such a case plays no part.
    bool reachesServer;
  };
  // "Content-Type" is preferred over "content-type", so the bad value in the second is not looked
  // at. Any other capitalisation is an ordinary field, and its value is not checked as a media
  // type.
  const QList<Case> cases{
      {"relative address", "/up", {}, 200, "Geçersiz yükleme bağlantısı.", false},
      {"ftp", "ftp://127.0.0.1/up", {}, 200, "Yalnızca http veya https yükleme bağlantıları desteklenir.", false},
      {"bad media type", good, {{"Content-Type", "not a type"}}, 200, "Dosya türü yükleme isteğine eklenemedi.", false},
      {"exact Content-Type wins",
       good,
       {{"Content-Type", "text/plain; charset=utf-8"}, {"content-type", "bad"}},
       200,
       "",
       true},
      {"other capitalisation is not looked up", good, {{"CONTENT-TYPE", "not a type"}}, 200, "", true},
      {"413", good, {}, 413, "Dosya boyutu izin verilen sınırı aşıyor.", true},
      {"404", good, {}, 404, "Dosya depolama alanı hazır değil.", true},
      {"500", good, {}, 500, "Dosya yüklenemedi (500).", true},
      {"nobody listening",
       "http://127.0.0.1:1/up",
       {},
       200,
       "Dosya depolama servisine güvenli bağlantı kurulamadı.",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    status = c.status;
    // Emptied for each case, so the count below belongs to this upload alone.
    server.requests.clear();
    const Status result = upload_presigned_post({c.url, c.fields, "f.bin", "data"});
    EXPECT_EQ(result.error(), c.error);
    EXPECT_EQ(server.requests.size(), c.reachesServer ? 1 : 0);
  }
}

TEST(Transfers, FileBytesArriveAsArrayOrBase64) {
  // The length is given because the data starts with a NUL, where a plain C string would end.
  const QByteArray bytes("\x00\x01\xfe\xff", 4);
  EXPECT_EQ(decode_file_bytes(QJsonArray{0, 1, 254, 255}), bytes);
  EXPECT_EQ(decode_file_bytes(QString::fromLatin1(bytes.toBase64())), bytes);
  // An empty array is a valid empty file, not a failure.
  EXPECT_EQ(decode_file_bytes(QJsonArray{}), QByteArray());
  // Rejected are numbers outside 0 to 255, fractions, strings inside an array, broken base64, and
  // values that are neither array nor string.
  for (const QJsonValue& bad : {QJsonValue(QJsonArray{256}), QJsonValue(QJsonArray{-1}), QJsonValue(QJsonArray{1.5}),
                                QJsonValue(QJsonArray{"1"}), QJsonValue("not*base64"), QJsonValue(3), QJsonValue()})
    EXPECT_FALSE(decode_file_bytes(bad).has_value());
}

TEST(Transfers, SanitizeFileName) {
  // Separators and reserved characters become '_', control characters vanish, and leading dots,
  // dashes and blanks are dropped, as are trailing dots and blanks. "../../etc/passwd" first turns
  // into ".._.._etc_passwd" and, without its leading dots, into "_.._etc_passwd". Device names are
  // matched in any case against the text before the last dot, so "CON.txt" gets a prefix while
  // "con.tar.gz" does not. A name with nothing left becomes "parlint-ek".
  const QList<QPair<QString, QString>> cases{
      {"CON.txt", "_CON.txt"},
      {"con.tar.gz", "con.tar.gz"},
      {"Lpt9", "_Lpt9"},
      {"nul", "_nul"},
      {"COM10.txt", "COM10.txt"},
      {" . - .. -", "parlint-ek"},
      {"", "parlint-ek"},
      {"a/b\\c?.pdf", "a_b_c_.pdf"},
      {"--report.pdf. ", "report.pdf"},
      {"report-", "report-"},
      {"../../etc/passwd", "_.._etc_passwd"},
      {"..", "parlint-ek"},
      {QString::fromLatin1(QByteArray("ev\0il\x01\x1f\x7f.txt", 12)), "evil.txt"},
      {QString::fromUtf8("rapor\u0085\u009f.pdf"), "rapor.pdf"},
      {QString::fromUtf8("\u3000 özet:<1>|*\".txt\u00a0"), QString::fromUtf8("özet__1____.txt")},
      {QString::fromUtf8("foto 😀.png"), QString::fromUtf8("foto 😀.png")},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(sanitize_file_name(in), out) << in.toStdString();
}

TEST(Transfers, DownloadLandsInsideTheChosenFolder) {
  QTemporaryDir folder;
  HttpServer server([&](const HttpRequest& r) -> HttpResponse {
    if (r.path == "/missing") return {404, {}};
    return {200, "icerik:" + r.path};
  });
  QStringList proposed;
  // The user accepts the proposed name in the chosen folder.
  const SaveFileChooser accept = [&](const QString& name) -> Result<std::optional<QString>> {
    proposed << name;
    // Joins the proposed name to the folder unchecked, as a save dialog would, so the name must
    // already be a single path component.
    return std::optional<QString>(folder.path() + u'/' + name);
  };
  const QList<QPair<QString, QString>> names{
      {"../../etc/passwd", "_.._etc_passwd"},
      {"a/b\\c.txt", "a_b_c.txt"},
      {QString::fromLatin1(QByteArray("x\0y\n.txt", 8)), "xy.txt"},
      {"/abs/olute", "_abs_olute"},
      {"rapor.pdf", "rapor.pdf"},
  };
  for (const auto& [suggested, safe] : names) {
    SCOPED_TRACE(suggested.toStdString());
    const auto r = download_attachment_to_path(server.url("/f").toString(), suggested, accept);
    ASSERT_TRUE(r.ok()) << r.error().toStdString();
    ASSERT_TRUE(r.value().has_value());
    EXPECT_EQ(*r.value(), folder.path() + u'/' + safe);
    // Canonical paths resolve ".." and links, so a file that landed elsewhere is caught even if
    // its path looks right.
    EXPECT_EQ(QFileInfo(*r.value()).dir().canonicalPath(), QDir(folder.path()).canonicalPath());
    QFile f(*r.value());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "icerik:/f");
  }
  // Five different names must give five files: none overwrote another and no extra file was left.
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), names.size());
}

TEST(Transfers, DownloadCancelAndFailures) {
  QTemporaryDir folder;
  HttpServer server([&](const HttpRequest& r) -> HttpResponse {
    if (r.path == "/missing") return {404, {}};
    return {200, "new"};
  });
  int dialogs = 0;
  const QString target = folder.path() + "/existing.txt";
  QFile seed(target);
  ASSERT_TRUE(seed.open(QIODevice::WriteOnly));
  seed.write("old");
  seed.close();

  // A cancelled dialog is a success without a path, unlike the Failure of the next chooser.
  const SaveFileChooser cancel = [&](const QString&) -> Result<std::optional<QString>> {
    ++dialogs;
    return std::optional<QString>();
  };
  const SaveFileChooser broken = [&](const QString&) -> Result<std::optional<QString>> {
    ++dialogs;
    return Failure{"no display"};
  };
  const SaveFileChooser existing = [&](const QString&) -> Result<std::optional<QString>> {
    ++dialogs;
    return std::optional<QString>(target);
  };
  const SaveFileChooser unwritable = [&](const QString&) -> Result<std::optional<QString>> {
    ++dialogs;
    // The parent folders do not exist, and the download is not expected to create them.
    return std::optional<QString>(folder.path() + "/no/such/dir/f.txt");
  };
  struct Case {
    const char* name;
    QString url;
    SaveFileChooser chooser;
    QString error;  // empty: succeeds
    // Together the two counts show where a case stops: 0 and 0 at the address, 1 and 0 at the
    // dialog or connection, 1 and 1 after the server's answer.
    int dialogs;
    int requests;
  };
  const QList<Case> cases{
      {"ftp is refused before the dialog", "ftp://127.0.0.1/f", existing,
       "Yalnızca http veya https dosyaları indirilebilir.", 0, 0},
      {"relative address", "f.txt", existing, "Geçersiz dosya bağlantısı.", 0, 0},
      {"cancel asks nothing from the network", server.url("/f").toString(), cancel, "", 1, 0},
      {"dialog failure", server.url("/f").toString(), broken, "Kaydetme penceresi açılamadı.", 1, 0},
      {"404 keeps the existing file", server.url("/missing").toString(), existing, "Dosya indirilemedi.", 1, 1},
      {"nobody listening", "http://127.0.0.1:1/f", existing, "Dosya indirilemedi.", 1, 0},
      {"unwritable target", server.url("/f").toString(), unwritable, "Dosya diske yazılamadı.", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs = 0;
    server.requests.clear();
    const auto r = download_attachment_to_path(c.url, "existing.txt", c.chooser);
    EXPECT_EQ(r.error(), c.error);
    // Of these cases only the cancelled dialog succeeds, and then there is no saved path.
    if (r.ok()) { EXPECT_FALSE(r.value().has_value()); }
    EXPECT_EQ(dialogs, c.dialogs);
    EXPECT_EQ(server.requests.size(), c.requests);
    QFile f(target);
    f.open(QIODevice::ReadOnly);
    // Checked after each case: a download that fails or is cancelled leaves the existing file as
    // it was.
    EXPECT_EQ(f.readAll(), "old");
  }
  // Replacing an existing file.
  const auto r = download_attachment_to_path(server.url("/f").toString(), "x", existing);
  // The same chooser and target as before, now with an answer of 200, so the old content is
  // replaced.
  ASSERT_TRUE(r.ok() && r.value());
  QFile f(target);
  f.open(QIODevice::ReadOnly);
  EXPECT_EQ(f.readAll(), "new");
}

TEST(Transfers, ALargeDownloadIsWrittenWholeWithRisingProgress) {
  QByteArray big(8 << 20, '\0');
  // The second term shifts the pattern by one every 4093 bytes. With i * 13 alone the data would
  // repeat every 256 bytes, and a block written at the wrong multiple of 256 would go unnoticed.
  for (qsizetype i = 0; i < big.size(); ++i) big[i] = char(i * 13 + i / 4093);
  HttpServer server([&](const HttpRequest&) { return HttpResponse{200, big}; });
  QTemporaryDir dir;
  QList<QPair<qint64, qint64>> seen;
  const SaveFileChooser save = [&](const QString& name) -> Result<std::optional<QString>> {
    return std::optional<QString>(dir.path() + u'/' + name);
  };
  const auto r = download_attachment_to_path(server.url("/big").toString(), "big.bin", save, {},
                                             {"d-big", [&](qint64 done, qint64 total) {
                                                // Needs no lock, unlike the hooks of the parallel
                                                // uploads: the download is called from this thread.
                                                seen.append({done, total});
                                              }});
  ASSERT_TRUE(r.ok() && r.value()) << r.error().toStdString();
  QFile f(*r.value());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of data.
  EXPECT_TRUE(f.readAll() == big);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"big.bin"});  // no temporary left behind
  ASSERT_FALSE(seen.isEmpty());
  // For a download the total is the body alone, so the last report equals the file size on both
  // sides.
  EXPECT_EQ(seen.back(), qMakePair(qint64(big.size()), qint64(big.size())));
  for (qsizetype i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i].first, seen[i - 1].first);
}

// A self-signed certificate for localhost, as local object storage uses.
QSslConfiguration selfSignedTls(const QString& dir) {
  QProcess p;
  p.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days",
                      "2", "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1", "-keyout",
                      dir + "/key.pem", "-out", dir + "/cert.pem"});
  p.waitForFinished(30000);
  QFile cert(dir + "/cert.pem"), key(dir + "/key.pem");
  cert.open(QIODevice::ReadOnly);
  key.open(QIODevice::ReadOnly);
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  // If openssl did not run, the file is empty and the certificate null, which the caller checks
  // for.
  tls.setLocalCertificate(QSslCertificate(cert.readAll()));
  // The algorithm must match the elliptic-curve key requested above.
  tls.setPrivateKey(QSslKey(key.readAll(), QSsl::Ec));
  return tls;
}

TEST(Transfers, SelfSignedCertificatesAreRefused) {
  QTemporaryDir dir;
  const QSslConfiguration tls = selfSignedTls(dir.path());
  ASSERT_FALSE(tls.localCertificate().isNull());
  HttpServer server([](const HttpRequest&) { return HttpResponse{200, "ok"}; }, tls);
  const SaveFileChooser save = [&](const QString& name) -> Result<std::optional<QString>> {
    return std::optional<QString>(dir.path() + u'/' + name);
  };
  // Both spellings of the local machine are tried, as neither may be excused from the certificate
  // check by default.
  for (const QString& host : {QStringLiteral("localhost"), QStringLiteral("127.0.0.1")}) {
    SCOPED_TRACE(host.toStdString());
    const QString url = server.url("/f", host).toString();
    EXPECT_EQ(upload_presigned_post({url, {}, "f", "x"}).error(),
              "Dosya depolama servisine güvenli bağlantı kurulamadı.");
    EXPECT_EQ(download_attachment_to_path(url, "f.txt", save).error(), "Dosya indirilemedi.");
#if defined(PARLINT_DEV_BUILD) && PARLINT_DEV_BUILD
    // The exception for local certificates has to be asked for in each call, and this part is
    // compiled into development builds only.
    TransferOptions relaxed;
    relaxed.acceptLocalSelfSignedCertificates = true;
    EXPECT_TRUE(upload_presigned_post({url, {}, "f", "x"}, relaxed).ok());
    EXPECT_TRUE(download_attachment_to_path(url, "f.txt", save, relaxed).ok());
#endif
  }
#if !(defined(PARLINT_DEV_BUILD) && PARLINT_DEV_BUILD)
  // In a development build the relaxed download has written this file, so its absence can be
  // checked only in the others.
  EXPECT_FALSE(QFile::exists(dir.path() + "/f.txt"));
#endif
}

TEST(Transfers, MediaTypes) {
  // Parameters may be plain or quoted, and a quoted value may hold a space.
  for (const char* ok : {"image/png", "text/plain; charset=utf-8", "application/vnd.api+json", "a/b;x=\"y z\""})
    EXPECT_TRUE(is_media_type(ok)) << ok;
  // Both halves are required, a parameter needs a value, and blanks inside the type are refused. A
  // line break would start a new header line in the form part.
  for (const char* bad : {"", "image", "image/", "/png", "image/png; x", "ima ge/png", "image/png\r\nX: y"})
    EXPECT_FALSE(is_media_type(bad)) << bad;
}

}  // namespace
