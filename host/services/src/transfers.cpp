#include "parlint/services/transfers.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSaveFile>
#include <QThread>
#include <QUrl>

#include <QHash>
#include <QPointer>

#include <mutex>
#include <string_view>

namespace parlint::services {
namespace {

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
  bool cancelled = false;
};
std::mutex runningMutex;
QHash<QString, RunningTransfer>& running() {
  static QHash<QString, RunningTransfer> map;
  return map;
}

std::mutex stageMutex;
QHash<QString, QByteArray>& stage() {
  static QHash<QString, QByteArray> map;
  return map;
}

// Registers a transfer for its lifetime; a cancel that came first aborts the reply at once.
class TrackedTransfer {
 public:
  TrackedTransfer(const TransferHooks& hooks) : id_(hooks.id) {
    if (id_.isEmpty()) return;
    std::lock_guard lock(runningMutex);
    running().insert(id_, {});
  }
  ~TrackedTransfer() {
    if (id_.isEmpty()) return;
    std::lock_guard lock(runningMutex);
    running().remove(id_);
  }
  TrackedTransfer(const TrackedTransfer&) = delete;
  TrackedTransfer& operator=(const TrackedTransfer&) = delete;

  void attach(QNetworkReply* reply) {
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
    if (cancelled) reply->abort();
  }

 private:
  QString id_;
};

// Progress of a reply as at most about a hundred steps, and always the last one.
template <typename Signal>
void report_progress(QNetworkReply* reply, Signal signal, const TransferHooks& hooks) {
  if (!hooks.progress) return;
  auto last = std::make_shared<qint64>(-1);
  QObject::connect(reply, signal, reply, [progress = hooks.progress, last](qint64 done, qint64 total) {
    if (total <= 0) return;
    const qint64 step = done * 100 / total;
    if (step == *last) return;
    *last = step;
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

bool stage_transfer_bytes(const QString& id, const QByteArray& bytes) {
  std::lock_guard lock(stageMutex);
  QByteArray& staged = stage()[id];
  if (staged.size() + bytes.size() > kMaxStagedBytes) {
    stage().remove(id);
    return false;
  }
  staged.append(bytes);
  return true;
}

QByteArray take_staged_bytes(const QString& id) {
  std::lock_guard lock(stageMutex);
  return stage().take(id);
}

bool cancel_transfer(const QString& id) {
  const bool staged = !take_staged_bytes(id).isEmpty();
  QPointer<QNetworkReply> reply;
  {
    std::lock_guard lock(runningMutex);
    auto it = running().find(id);
    if (it == running().end()) return staged;
    it->cancelled = true;
    reply = it->reply;
  }
  // The reply belongs to its worker's thread; abort runs there.
  if (reply) QMetaObject::invokeMethod(reply.data(), &QNetworkReply::abort, Qt::QueuedConnection);
  return true;
}

TransferOptions default_transfer_options() {
  TransferOptions o;
#ifdef PARLINT_DEV_BUILD
  o.acceptLocalSelfSignedCertificates = qEnvironmentVariable("PARLINT_DEV_ACCEPT_LOCAL_CERTS") == QLatin1String("1");
#endif
  return o;
}

bool is_local_development_host(const QString& host) {
  static const QStringList hosts{QStringLiteral("localhost"), QStringLiteral("127.0.0.1"), QStringLiteral("::1"),
                                 QStringLiteral("host.docker.internal"), QStringLiteral("host.containers.internal")};
  return hosts.contains(host.toLower());
}

TransferClient::TransferClient(const QUrl& url, const TransferOptions& options)
    : manager_(std::make_unique<QNetworkAccessManager>()) {
  // Redirects are followed by default; no time limit is set.
#ifdef PARLINT_DEV_BUILD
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
#ifdef PARLINT_DEV_BUILD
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

Status upload_presigned_post(const UploadRequest& request, const TransferOptions& options, const TransferHooks& hooks) {
  TrackedTransfer tracked(hooks);
  const auto url = absoluteUrl(request.url);
  if (!url) return Failure{QStringLiteral("Geçersiz yükleme bağlantısı.")};
  if (!isHttp(*url)) return Failure{QStringLiteral("Yalnızca http veya https yükleme bağlantıları desteklenir.")};

  std::optional<QString> contentType;
  for (const char* key : {"Content-Type", "content-type"}) {
    for (const auto& [k, v] : request.fields) {
      if (k == QLatin1String(key)) {
        contentType = v;
        break;
      }
    }
    if (contentType) break;
  }
  if (contentType && !is_media_type(*contentType))
    return Failure{QStringLiteral("Dosya türü yükleme isteğine eklenemedi.")};

  auto form = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
  for (const auto& [key, value] : request.fields) {
    QHttpPart part;
    part.setRawHeader("Content-Disposition", "form-data; name=\"" + dispositionValue(key) + '"');
    part.setBody(value.toUtf8());
    form->append(part);
  }
  QHttpPart file;
  file.setRawHeader("Content-Disposition",
                    "form-data; name=\"file\"; filename=\"" + dispositionValue(request.fileName) + '"');
  if (contentType) file.setRawHeader("Content-Type", contentType->toUtf8());
  file.setBody(request.fileBytes);
  form->append(file);

  TransferClient client(*url, options);
  QNetworkReply* reply = client.manager().post(QNetworkRequest(*url), form.get());
  form->setParent(reply);
  form.release();
  client.watch(reply);
  report_progress(reply, &QNetworkReply::uploadProgress, hooks);
  tracked.attach(reply);
  waitFinished(reply);
  reply->deleteLater();
  const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!statusAttr.isValid()) return Failure{QStringLiteral("Dosya depolama servisine güvenli bağlantı kurulamadı.")};
  const int status = statusAttr.toInt();
  if (status >= 200 && status <= 299) return Done{};
  if (status == 413) return Failure{QStringLiteral("Dosya boyutu izin verilen sınırı aşıyor.")};
  if (status == 404) return Failure{QStringLiteral("Dosya depolama alanı hazır değil.")};
  return Failure{QStringLiteral("Dosya yüklenemedi (%1).").arg(status)};
}

SaveFileChooser system_save_dialog(std::function<QWidget*()> parent) {
  return [parent](const QString& proposed) -> Result<std::optional<QString>> {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) return Failure{QStringLiteral("Kaydetme penceresi açılamadı.")};
    QString chosen;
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
  waitFinished(reply);
  reply->deleteLater();
  const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  const int status = statusAttr.toInt();
  if (!statusAttr.isValid() || status < 200 || status > 299) return Failure{QStringLiteral("Dosya indirilemedi.")};
  if (reply->error() != QNetworkReply::NoError) return Failure{QStringLiteral("Dosya verisi okunamadı.")};
  const QByteArray body = reply->readAll();

  // Written whole or not at all: an existing file is replaced only on success.
  QSaveFile out(path);
  if (!out.open(QIODevice::WriteOnly) || out.write(body) != body.size() || !out.commit())
    return Failure{QStringLiteral("Dosya diske yazılamadı.")};
  return std::optional<QString>(path);
}

}  // namespace parlint::services
