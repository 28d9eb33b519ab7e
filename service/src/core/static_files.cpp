/*
 * Turns a request path into a reply read from the web root, with index.html standing in for
 * addresses the client routes itself. serve_static resolves the path to a real file inside the
 * root, then file_reply reads it whole into memory and sets its type and caching. An empty
 * optional tells the caller that nothing was served.
 */
#include "core/static_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QByteArray mime_of(const QString& file) {
  static const QHash<QString, QByteArray> types{{"html", "text/html; charset=utf-8"},
                                                {"js", "text/javascript; charset=utf-8"},
                                                {"mjs", "text/javascript; charset=utf-8"},
                                                {"css", "text/css; charset=utf-8"},
                                                {"json", "application/json"},
                                                {"svg", "image/svg+xml"},
                                                {"png", "image/png"},
                                                {"jpg", "image/jpeg"},
                                                {"jpeg", "image/jpeg"},
                                                {"gif", "image/gif"},
                                                {"webp", "image/webp"},
                                                {"ico", "image/x-icon"},
                                                {"woff", "font/woff"},
                                                {"woff2", "font/woff2"},
                                                {"ttf", "font/ttf"},
                                                {"wasm", "application/wasm"},
                                                {"map", "application/json"},
                                                {"txt", "text/plain; charset=utf-8"},
                                                {"mp3", "audio/mpeg"},
                                                {"ogg", "audio/ogg"},
                                                {"wav", "audio/wav"}};
  return types.value(QFileInfo(file).suffix().toLower(), "application/octet-stream");
}

std::optional<Reply> file_reply(const QString& file) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  Reply r;
  r.body = f.readAll();
  r.contentType = mime_of(file);
  // Anything under /assets/ may be kept for a year without asking again, so a file there has to
  // get a new name whenever its content changes. Other files, index.html among them, are checked
  // with the server before reuse.
  const bool hashed = file.contains("/assets/");
  r.header("Cache-Control", hashed ? "public, max-age=31536000, immutable" : "no-cache");
  return r;
}

}  // namespace

std::optional<Reply> serve_static(const QString& webRoot, const QString& path) {
  if (webRoot.isEmpty()) return std::nullopt;
  // The root's own links are resolved too, since the prefix test below compares it with a fully
  // resolved candidate. A missing directory gives an empty string.
  const QString root = QDir(webRoot).canonicalPath();
  if (root.isEmpty()) return std::nullopt;
  const QString rel = QDir::cleanPath("/" + path).mid(1);
  if (!rel.isEmpty()) {
    const QString candidate = QFileInfo(root + "/" + rel).canonicalFilePath();
    // canonicalFilePath resolves links and "..": anything outside the root is refused.
    if (!candidate.isEmpty() && candidate.startsWith(root + "/") && QFileInfo(candidate).isFile())
      return file_reply(candidate);
  }
  // A missing "app.js" gets no reply rather than a page of HTML posing as a script, while
  // "settings/profile" gets index.html.
  const QString last = rel.section('/', -1);
  if (rel.isEmpty() || !last.contains('.')) return file_reply(root + "/index.html");
  return std::nullopt;
}
