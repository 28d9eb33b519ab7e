/*
 * Answers the web engine's requests for the client from files under a root directory. A request
 * passes a host and a method check, its path is mapped to a file, the suffix gives the type, and
 * HTML pages can have their policy element exchanged before the data goes to the job. Unknown
 * paths end at "/index.html", so a missing file shows up as the page rather than as an error. Each
 * request is answered once, by fail or by reply.
 */
#include "resources.h"

#include "identity.h"
#include "logging.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QWebEngineUrlRequestJob>
#include <QtGlobal>

namespace parlint {

// For "/chat/" the candidates are "/chat", "/chat.html", "/chat/index.html" and "/index.html".
// is_file has to say no to directories, or "/chat" would win as a folder. nullopt comes back only
// when even "/index.html" is missing.
std::optional<QString> resolve_client_path(const QString& request_path,
                                           const std::function<bool(const QString&)>& is_file) {
  const QString index = QStringLiteral("/index.html");
  QStringList candidates;
  const QString raw = request_path.isEmpty() ? QStringLiteral("/") : request_path;
  // Cleaning comes before the check, so a ".." that stays inside is accepted: "/a/../b.js" becomes
  // "/b.js". Backslashes and NUL are looked for in the raw path.
  const QString cleaned = QDir::cleanPath(raw);
  const bool escapes = !cleaned.startsWith(u'/') || cleaned.startsWith(QStringLiteral("/..")) || raw.contains(u'\\') ||
                       raw.contains(QChar(0));
  if (!escapes) {
    QString base = cleaned;
    while (base.size() > 1 && base.endsWith(u'/')) base.chop(1);
    // The root has no name to extend; it would only add "/" and "/.html".
    if (base != QStringLiteral("/")) { candidates << base << base + QStringLiteral(".html"); }
    candidates << (base == QStringLiteral("/") ? index : base + index);
  }
  candidates << index;
  for (const QString& candidate : candidates)
    if (is_file(candidate)) return candidate;
  return std::nullopt;
}

QByteArray mime_type_for(const QString& path) {
  static const QHash<QString, QByteArray> types = {
      {QStringLiteral("html"), "text/html"},        {QStringLiteral("js"), "text/javascript"},
      {QStringLiteral("mjs"), "text/javascript"},   {QStringLiteral("css"), "text/css"},
      {QStringLiteral("json"), "application/json"}, {QStringLiteral("map"), "application/json"},
      {QStringLiteral("wasm"), "application/wasm"}, {QStringLiteral("svg"), "image/svg+xml"},
      {QStringLiteral("png"), "image/png"},         {QStringLiteral("jpg"), "image/jpeg"},
      {QStringLiteral("jpeg"), "image/jpeg"},       {QStringLiteral("gif"), "image/gif"},
      {QStringLiteral("webp"), "image/webp"},       {QStringLiteral("ico"), "image/x-icon"},
      {QStringLiteral("woff"), "font/woff"},        {QStringLiteral("woff2"), "font/woff2"},
      {QStringLiteral("ttf"), "font/ttf"},          {QStringLiteral("otf"), "font/otf"},
      {QStringLiteral("mp3"), "audio/mpeg"},        {QStringLiteral("ogg"), "audio/ogg"},
      {QStringLiteral("wav"), "audio/wav"},         {QStringLiteral("webm"), "video/webm"},
      {QStringLiteral("mp4"), "video/mp4"},         {QStringLiteral("txt"), "text/plain"},
  };
  // Only the last segment counts, so the dot in "/v1.2/readme" is not taken for the start of a
  // suffix.
  const QString name = path.section(u'/', -1);
  const qsizetype dot = name.lastIndexOf(u'.');
  // Covers names without a dot (-1) and names such as ".env" whose only dot comes first (0). The
  // suffix is lowered below, so "LOGO.PNG" gives image/png.
  if (dot <= 0) return "application/octet-stream";
  return types.value(name.mid(dot + 1).toLower(), "application/octet-stream");
}

QStringList embedded_client_files(const QString& root) {
  QStringList files;
  // The iterator returns paths with the root in front: for ":/client", 8 characters are cut from
  // ":/client/index.html" to leave "/index.html". A root with a trailing slash would lose the
  // leading one. Sorting makes the result independent of the iteration order.
  QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) files << it.next().mid(root.size());
  files.sort();
  return files;
}

ClientFileHandler::ClientFileHandler(QString root, QByteArray content_security_policy, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), root_(std::move(root)), policy_(std::move(content_security_policy)) {}

// Affects only requests that start afterwards, so it belongs before the first page load. An empty
// built_meta switches the replacement off.
void ClientFileHandler::replace_page_policy(QByteArray built_meta, QByteArray served_meta) {
  built_meta_ = std::move(built_meta);
  served_meta_ = std::move(served_meta);
}

void ClientFileHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  const QUrl url = job->requestUrl();
  if (url.host() != app_host) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  if (job->requestMethod() != "GET") {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  // The path is decoded before it is resolved, so an encoded backslash or ".." is judged like a
  // plain one.
  const auto resolved = resolve_client_path(url.path(QUrl::FullyDecoded),
                                            [this](const QString& path) { return QFileInfo(root_ + path).isFile(); });
  if (!resolved) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  QFile file(root_ + *resolved);
  if (!file.open(QIODevice::ReadOnly)) {
    job->fail(QWebEngineUrlRequestJob::RequestFailed);
    return;
  }
  const QByteArray mime = mime_type_for(*resolved);
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
  // The page also carries the policy as a meta tag; the header adds frame-ancestors.
  if (mime == "text/html" && !policy_.isEmpty())
    job->setAdditionalResponseHeaders({{QByteArrayLiteral("Content-Security-Policy"), policy_}});
#endif
  QByteArray data = file.readAll();
  // The presence test is needed because replace does nothing, and reports nothing, when the text
  // is absent. Other file types go out unchanged.
  if (mime == "text/html" && !built_meta_.isEmpty()) {
    if (!data.contains(built_meta_)) {
      job->fail(QWebEngineUrlRequestJob::RequestFailed);
      return;
    }
    data.replace(built_meta_, served_meta_);
  }
  // The job reads the device after this function has returned, so the buffer is its child and is
  // deleted with it. The data is set before open, since QBuffer ignores setData while it is open.
  auto* buffer = new QBuffer(job);
  buffer->setData(data);
  buffer->open(QIODevice::ReadOnly);
  job->reply(mime, buffer);
  trace_startup(("served " + resolved->toUtf8()).constData());
}

}  // namespace parlint
