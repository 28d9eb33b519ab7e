/*
 * Sends files as multipart form posts and saves attachments to disk, blocking the calling thread
 * in a local event loop until the network reply has finished. A transfer with an id first
 * registers it in a mutex-guarded map, then validates its input, creates a client and a reply,
 * attaches the reply to the entry and waits; the entry goes when the transfer returns. Cancelling
 * works through that map alone, by setting a flag and queuing an abort on the reply's own thread.
 * Results are read before the client goes, because its network manager owns the reply.
 */
#include "parlint/services/transfers.h"

#include "transfer_internal.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QThread>
#include <QUrl>

#include <QHash>
#include <QPointer>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string_view>

namespace parlint::services {
namespace {

constexpr qint64 kProgressIntervalMs = 50;

// The finished check comes first because a quit sent before exec is lost, and a reply aborted in
// attach has already finished. Must run on the reply's thread. The return value says nothing about
// success, which callers read from the reply.
bool waitFinished(QNetworkReply* reply) {
  if (reply->isFinished()) return true;
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  return true;
}

// Running transfers by the page's id, so cancel_transfer can reach a reply on its worker thread.
struct RunningTransfer {
  QPointer<QNetworkReply> reply;
  // Remembers a cancel that came before there was a reply; attach then aborts the new reply at
  // once.
  bool cancelled = false;
};
std::mutex runningMutex;
QHash<QString, RunningTransfer>& running() {
  static QHash<QString, RunningTransfer> map;
  return map;
}

// Progress of a reply as rising steps, at most one per percent and one per 50 ms (as often as a
// browser reports its own uploads), and always the last one: each step wakes the page and redraws
// its progress bar. A streamed upload's own figures only count what was sent, so its total is given.
template <typename Signal>
void report_progress(QNetworkReply* reply, Signal signal, const TransferHooks& hooks, qint64 knownTotal = -1) {
  if (!hooks.progress) return;
  struct Last {
    qint64 step = -1;
    QElapsedTimer since;
  };
  auto last = std::make_shared<Last>();
  QObject::connect(reply, signal, reply, [progress = hooks.progress, last, knownTotal](qint64 done, qint64 total) {
    if (knownTotal > 0) total = knownTotal;
    if (total <= 0 || done > total) return;
    const qint64 step = done * 100 / total;
    if (step <= last->step) return;
    // A step held back by the interval is not stored, so a later signal can still report it. With
    // 1000 bytes in total, 204 gives step 20; if 215 follows after 10 ms, step 21 is held back,
    // and 219 after 60 ms reports it. The last byte skips this test.
    if (done < total && last->since.isValid() && last->since.elapsed() < kProgressIntervalMs) return;
    last->step = step;
    last->since.start();
    progress(done, total);
  });
}

// Names inside a form-data header: the three characters that would break it.
QByteArray dispositionValue(const QString& text) {
  QByteArray out = text.toUtf8();
  out.replace("\r", "%0D").replace("\n", "%0A").replace("\"", "%22");
  return out;
}

std::optional<QUrl> absoluteUrl(const QString& text) {
  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid() || url.isRelative()) return std::nullopt;
  return url;
}

bool isHttp(const QUrl& url) { return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"); }

bool isWhiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

namespace internal {

// Registers before there is a reply, so a cancel while the save dialog is open is kept in the
// entry. An empty id means the transfer cannot be cancelled. Ids must be distinct among running
// transfers, since inserting one again replaces its entry.
TrackedTransfer::TrackedTransfer(const TransferHooks& hooks) : id_(hooks.id) {
  if (id_.isEmpty()) return;
  std::lock_guard lock(runningMutex);
  running().insert(id_, {});
}

TrackedTransfer::~TrackedTransfer() {
  if (id_.isEmpty()) return;
  std::lock_guard lock(runningMutex);
  running().remove(id_);
}

// Stores the reply and reads the flag under one lock, while cancel_transfer sets the flag and
// reads the reply under the same one. Whichever comes second sees what the other wrote, so no
// cancel falls between them.
void TrackedTransfer::attach(QNetworkReply* reply) {
  if (id_.isEmpty()) return;
  bool cancelled = false;
  {
    std::lock_guard lock(runningMutex);
    auto it = running().find(id_);
    if (it != running().end()) {
      it->reply = reply;
      cancelled = it->cancelled;
    }
  }
  // Outside the lock, because abort emits finished within this call. waitFinished then sees a
  // finished reply and starts no loop.
  if (cancelled) reply->abort();
}

FormBody::FormBody(const UploadForm& form, QIODevice* file, qint64 fileSize, QObject* parent)
    : QIODevice(parent), head_(form.head), tail_(form.tail), file_(file), fileSize_(fileSize) {
  // A file that is still arriving wakes the network layer through this signal; without it an
  // upload that had run dry would not resume.
  if (file) QObject::connect(file, &QIODevice::readyRead, this, &QIODevice::readyRead);
  open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 FormBody::size() const { return head_.size() + fileSize_ + tail_.size(); }

// Counts only what can be read without waiting, so the tail joins in once the file has all its
// remaining bytes ready. With parts of 300, 1000 and 40 bytes and position_ at 100, 400 file bytes
// ready give 200 + 400 = 600, while 1000 ready give 200 + 1000 + 40 = 1240.
qint64 FormBody::bytesAvailable() const {
  const qint64 fileEnd = head_.size() + fileSize_;
  qint64 ready = 0;
  if (position_ < head_.size()) ready += head_.size() - position_;
  if (position_ < fileEnd) {
    const qint64 fileLeft = fileEnd - std::max<qint64>(position_, head_.size());
    ready += file_ ? std::min(file_->bytesAvailable(), fileLeft) : 0;
    if (ready < fileEnd - position_) return ready + QIODevice::bytesAvailable();
  }
  return ready + (size() - std::max(position_, fileEnd)) + QIODevice::bytesAvailable();
}

bool FormBody::atEnd() const { return position_ >= size() && QIODevice::bytesAvailable() == 0; }

// Fills the buffer from up to three parts in one call: with a head of 300 bytes, a first read of
// 512 takes the head and up to 212 bytes of the file. Returning 0 means nothing has arrived yet,
// while -1 means the end or a broken file.
qint64 FormBody::readData(char* data, qint64 maxSize) {
  qint64 done = 0;
  const auto copy = [&](const QByteArray& from, qint64 offset) {
    const qint64 n = std::min(maxSize - done, from.size() - offset);
    std::memcpy(data + done, from.constData() + offset, n);
    done += n;
    position_ += n;
  };
  if (position_ < head_.size()) copy(head_, position_);
  const qint64 fileEnd = head_.size() + fileSize_;
  if (done < maxSize && position_ >= head_.size() && position_ < fileEnd) {
    // Bytes already copied are returned first; the next call comes back here with nothing done and
    // reports the failure.
    if (!file_ || !file_->isOpen()) return done > 0 ? done : -1;
    const qint64 n = file_->read(data + done, std::min(maxSize - done, fileEnd - position_));
    if (n < 0) return done > 0 ? done : -1;
    done += n;
    position_ += n;
    if (position_ < fileEnd) return done;  // the rest of the file has not arrived yet
  }
  if (done < maxSize && position_ >= fileEnd && position_ < size()) copy(tail_, position_ - fileEnd);
  if (done == 0 && position_ >= size()) return -1;
  return done;
}

QNetworkReply* post_form(TransferClient& client, const UploadForm& form, QIODevice* file, qint64 fileSize,
                         const TransferHooks& hooks) {
  // The reply reads from the body while the event loop runs, so the body must live as long as the
  // reply. The unique_ptr holds it until the reply exists and can become its parent.
  auto body = std::make_unique<FormBody>(form, file, fileSize);
  QNetworkRequest request(form.url);
  request.setHeader(QNetworkRequest::ContentTypeHeader, form.contentType);
  // A known length lets the body stream instead of being gathered in memory first.
  request.setHeader(QNetworkRequest::ContentLengthHeader, body->size());
  request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
  QNetworkReply* reply = client.manager().post(request, body.get());
  body->setParent(reply);
  body.release();
  client.watch(reply);
  report_progress(reply, &QNetworkReply::uploadProgress, hooks,
                  request.header(QNetworkRequest::ContentLengthHeader).toLongLong());
  return reply;
}

// Judges by the HTTP status alone, so 204 is a success just like 200. No status means no response
// arrived, which covers a failed connection and also an upload cancelled before the answer.
Status upload_outcome(QNetworkReply* reply) {
  const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!statusAttr.isValid()) return Failure{QStringLiteral("Dosya depolama servisine güvenli bağlantı kurulamadı.")};
  const int status = statusAttr.toInt();
  if (status >= 200 && status <= 299) return Done{};
  if (status == 413) return Failure{QStringLiteral("Dosya boyutu izin verilen sınırı aşıyor.")};
  if (status == 404) return Failure{QStringLiteral("Dosya depolama alanı hazır değil.")};
  return Failure{QStringLiteral("Dosya yüklenemedi (%1).").arg(status)};
}

}  // namespace internal

using internal::TrackedTransfer;

bool cancel_transfer(const QString& id) {
  QPointer<QNetworkReply> reply;
  {
    std::lock_guard lock(runningMutex);
    auto it = running().find(id);
    if (it == running().end()) return false;
    it->cancelled = true;
    reply = it->reply;
  }
  // The reply belongs to its worker's thread; abort runs there.
  if (reply) QMetaObject::invokeMethod(reply.data(), &QNetworkReply::abort, Qt::QueuedConnection);
  return true;
}

TransferOptions default_transfer_options() {
  TransferOptions o;
#if defined(PARLINT_DEV_BUILD) && PARLINT_DEV_BUILD
  o.acceptLocalSelfSignedCertificates = qEnvironmentVariable("PARLINT_DEV_ACCEPT_LOCAL_CERTS") == QLatin1String("1");
#endif
  return o;
}

bool is_local_development_host(const QString& host) {
  static const QStringList hosts{QStringLiteral("localhost"), QStringLiteral("127.0.0.1"), QStringLiteral("::1"),
                                 QStringLiteral("host.docker.internal"), QStringLiteral("host.containers.internal")};
  return hosts.contains(host.toLower());
}

// Build the client on the thread that will wait for the reply, since the network manager and its
// replies belong to the thread that creates them.
TransferClient::TransferClient(const QUrl& url, const TransferOptions& options)
    : manager_(std::make_unique<QNetworkAccessManager>()) {
  // Redirects are followed by default; no time limit is set.
#if defined(PARLINT_DEV_BUILD) && PARLINT_DEV_BUILD
  relaxCertificates_ = options.acceptLocalSelfSignedCertificates && url.scheme() == QLatin1String("https") &&
                       is_local_development_host(url.host());
#else
  Q_UNUSED(url);
  Q_UNUSED(options);
#endif
}

TransferClient::~TransferClient() = default;

QNetworkAccessManager& TransferClient::manager() { return *manager_; }

void TransferClient::watch(QNetworkReply* reply) const {
#if defined(PARLINT_DEV_BUILD) && PARLINT_DEV_BUILD
  if (relaxCertificates_)
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [reply] { reply->ignoreSslErrors(); });
#else
  Q_UNUSED(reply);
#endif
}

std::optional<QByteArray> decode_file_bytes(const QJsonValue& value) {
  if (value.isString()) {
    const auto decoded =
        QByteArray::fromBase64Encoding(value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Characters outside Latin-1 were turned into question marks, which Base64 does not contain,
    // so they fail here instead of being skipped.
    if (!decoded) return std::nullopt;
    return *decoded;
  }
  if (!value.isArray()) return std::nullopt;
  const QJsonArray array = value.toArray();
  QByteArray out;
  out.reserve(array.size());
  for (const QJsonValue& v : array) {
    if (!v.isDouble()) return std::nullopt;
    const double d = v.toDouble();
    // The range test stands before the cast because converting an out-of-range double to int is
    // undefined. It refuses -1, 256 and 1.5, and one bad element rejects the whole array.
    if (d < 0 || d > 255 || d != static_cast<int>(d)) return std::nullopt;
    out.append(static_cast<char>(static_cast<int>(d)));
  }
  return out;
}

bool is_media_type(const QString& text) {
  // token "/" token *( OWS ";" OWS token "=" ( token / quoted-string ) )
  static const QRegularExpression re(QStringLiteral(
      R"(^[!#$%&'*+.^_`|~0-9A-Za-z-]+/[!#$%&'*+.^_`|~0-9A-Za-z-]+)"
      R"((?:[ \t]*;[ \t]*[!#$%&'*+.^_`|~0-9A-Za-z-]+=(?:[!#$%&'*+.^_`|~0-9A-Za-z-]+|"(?:[^"\\\x00-\x08\x0A-\x1F\x7F]|\\[\t\x20-\x7E])*"))*$)"));
  return re.match(text).hasMatch();
}

// Works on whole code points, so a character outside the basic plane is never split. For example "
// ..report:v1?.pdf. " loses its outer spaces, turns into "..report_v1_.pdf." and ends as
// "report_v1_.pdf".
QString sanitize_file_name(const QString& name) {
  QList<char32_t> cps;
  for (char32_t c : name.toUcs4()) cps << c;
  auto trim = [&](auto dropFront, auto dropBack) {
    while (!cps.isEmpty() && dropFront(cps.front())) cps.removeFirst();
    while (!cps.isEmpty() && dropBack(cps.back())) cps.removeLast();
  };
  trim(isWhiteSpace, isWhiteSpace);
  QList<char32_t> kept;
  for (char32_t c : cps) {
    // Control characters are dropped, not replaced, which can lay bare a dot or space at either
    // end; the second trim below removes those.
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) continue;
    kept << (std::u32string_view(U"<>:\"/\\|?*").find(c) != std::u32string_view::npos ? U'_' : c);
  }
  cps = kept;
  trim([](char32_t c) { return isWhiteSpace(c) || c == U'.' || c == U'-'; },
       [](char32_t c) { return isWhiteSpace(c) || c == U'.'; });
  if (cps.isEmpty()) return QStringLiteral("parlint-ek");
  const QString result = QString::fromUcs4(cps.constData(), cps.size());
  const qsizetype dot = result.lastIndexOf(u'.');
  const QString stem = (dot < 0 ? result : result.left(dot)).toUpper();
  static const QRegularExpression reserved(QStringLiteral("^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])$"));
  bool ascii = true;
  for (QChar c : stem) ascii = ascii && c.unicode() < 0x80;
  if (ascii && reserved.match(stem).hasMatch()) return u'_' + result;
  return result;
}

Result<UploadForm> prepare_upload_form(const QString& urlText, const QList<QPair<QString, QString>>& fields,
                                       const QString& fileName) {
  const auto url = absoluteUrl(urlText);
  if (!url) return Failure{QStringLiteral("Geçersiz yükleme bağlantısı.")};
  if (!isHttp(*url)) return Failure{QStringLiteral("Yalnızca http veya https yükleme bağlantıları desteklenir.")};

  std::optional<QString> contentType;
  // Looks through all fields for the first spelling before trying the second; other spellings are
  // not recognised. The field found is still sent as a form field of its own.
  for (const char* key : {"Content-Type", "content-type"}) {
    for (const auto& [k, v] : fields) {
      if (k == QLatin1String(key)) {
        contentType = v;
        break;
      }
    }
    if (contentType) break;
  }
  if (contentType && !is_media_type(*contentType))
    return Failure{QStringLiteral("Dosya türü yükleme isteğine eklenemedi.")};

  // Three 64-bit numbers in base 36 take at most 13 characters each, so the boundary has at most 8
  // + 39 = 47, under the 70 that multipart allows. The file is not searched for it; only the
  // randomness guards against a clash.
  QByteArray boundary = "parlint-";
  for (int i = 0; i < 3; ++i) boundary += QByteArray::number(QRandomGenerator::global()->generate64(), 36);
  const QByteArray delimiter = "--" + boundary + "\r\n";
  UploadForm form;
  form.url = *url;
  form.contentType = "multipart/form-data; boundary=" + boundary;
  for (const auto& [key, value] : fields)
    form.head += delimiter + "Content-Disposition: form-data; name=\"" + dispositionValue(key) + "\"\r\n\r\n" +
                 value.toUtf8() + "\r\n";
  form.head +=
      delimiter + "Content-Disposition: form-data; name=\"file\"; filename=\"" + dispositionValue(fileName) + "\"\r\n";
  if (contentType) form.head += "Content-Type: " + contentType->toUtf8() + "\r\n";
  form.head += "\r\n";
  // The line break in front belongs to the delimiter, not to the file, so the stored bytes stay
  // unchanged.
  form.tail = "\r\n--" + boundary + "--\r\n";
  return form;
}

// Blocks until the upload ends. The buffer is declared before the client and so destroyed after
// it, which keeps it alive for as long as the reply may read from it.
Status upload_presigned_post(const UploadRequest& request, const TransferOptions& options, const TransferHooks& hooks) {
  TrackedTransfer tracked(hooks);
  const auto form = prepare_upload_form(request.url, request.fields, request.fileName);
  if (!form.ok()) return Failure{form.error()};
  QBuffer file;
  file.setData(request.fileBytes);
  file.open(QIODevice::ReadOnly);
  TransferClient client(form.value().url, options);
  QNetworkReply* reply = internal::post_form(client, form.value(), &file, file.size(), hooks);
  tracked.attach(reply);
  waitFinished(reply);
  // Deletion waits for an event loop, so the reply can still be read on the next line.
  reply->deleteLater();
  return internal::upload_outcome(reply);
}

SaveFileChooser system_save_dialog(std::function<QWidget*()> parent) {
  return [parent](const QString& proposed) -> Result<std::optional<QString>> {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) return Failure{QStringLiteral("Kaydetme penceresi açılamadı.")};
    QString chosen;
    // Calls parent() inside the lambda, so the widget is looked up on the GUI thread. That thread
    // runs the lambda directly, as a blocking queued call to itself would deadlock. Capturing by
    // reference holds because both ways finish before the chooser goes on.
    auto show = [&] { chosen = QFileDialog::getSaveFileName(parent ? parent() : nullptr, QString(), proposed); };
    // Dialogs live on the GUI thread only.
    if (QThread::currentThread() == app->thread())
      show();
    else if (!QMetaObject::invokeMethod(app, show, Qt::BlockingQueuedConnection))
      return Failure{QStringLiteral("Kaydetme penceresi açılamadı.")};
    if (chosen.isEmpty()) return std::optional<QString>();
    return std::optional<QString>(chosen);
  };
}

Result<std::optional<QString>> download_attachment_to_path(const QString& urlText, const QString& fileName,
                                                           const SaveFileChooser& choose,
                                                           const TransferOptions& options, const TransferHooks& hooks) {
  TrackedTransfer tracked(hooks);
  const auto url = absoluteUrl(urlText);
  if (!url) return Failure{QStringLiteral("Geçersiz dosya bağlantısı.")};
  if (!isHttp(*url)) return Failure{QStringLiteral("Yalnızca http veya https dosyaları indirilebilir.")};

  const auto chosen = choose ? choose(sanitize_file_name(fileName)) : Result<std::optional<QString>>(Failure{});
  if (!chosen.ok()) return Failure{QStringLiteral("Kaydetme penceresi açılamadı.")};
  if (!chosen.value()) return std::optional<QString>();
  const QString path = *chosen.value();

  TransferClient client(*url, options);
  QNetworkReply* reply = client.manager().get(QNetworkRequest(*url));
  client.watch(reply);
  report_progress(reply, &QNetworkReply::downloadProgress, hooks);
  tracked.attach(reply);
  // Streamed into a temporary file beside the target as it arrives; the target itself changes
  // only when the whole body is there (an existing file is replaced only on success).
  QSaveFile out(path);
  bool writeFailed = false;
  const auto statusOk = [reply] {
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return status >= 200 && status <= 299;
  };
  // Opens the file on the first call with a good status, so a refused request leaves no temporary
  // file and an error page is never written. A short write counts as a failure.
  const auto drain = [&] {
    if (writeFailed || !statusOk()) return;
    const QByteArray chunk = reply->readAll();
    if ((!out.isOpen() && !out.open(QIODevice::WriteOnly)) || out.write(chunk) != chunk.size()) {
      // Set before abort, which emits finished at once, so a drain called again from there returns
      // at its first line.
      writeFailed = true;
      reply->abort();
    }
  };
  QObject::connect(reply, &QNetworkReply::readyRead, reply, drain);
  waitFinished(reply);
  reply->deleteLater();
  const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  // The order of these checks picks the message: after a failed write the reply also reports a
  // cancelled operation, so the disk error must be tested before the network error.
  if (!statusAttr.isValid() || !statusOk()) return Failure{QStringLiteral("Dosya indirilemedi.")};
  if (writeFailed) return Failure{QStringLiteral("Dosya diske yazılamadı.")};
  // A body cut off or cancelled midway ends here; leaving without commit makes QSaveFile discard
  // the temporary file and keep the old target.
  if (reply->error() != QNetworkReply::NoError) return Failure{QStringLiteral("Dosya verisi okunamadı.")};
  drain();  // what is left, and the file itself when the body was empty
  if (writeFailed || !out.commit()) return Failure{QStringLiteral("Dosya diske yazılamadı.")};
  return std::optional<QString>(path);
}

}  // namespace parlint::services
