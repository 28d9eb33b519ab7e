/*
 * Builds the page's Content-Security-Policy from the service origins and puts it into the HTML.
 * Origins are checked and expanded by sources_for, merged without duplicates and joined into
 * directives by build_policy. The functions that edit or embed a finished policy split it at "; "
 * again, so that separator is a format they share with join_policy. An origin that does not parse
 * as expected throws std::invalid_argument instead of being left out.
 */
#include "csp.h"

#include <QHostAddress>
#include <QStringList>
#include <QUrl>
#include <stdexcept>

namespace parlint {
namespace {

struct OriginSources {
  QStringList http;     // the origin and, for a domain, its subdomains
  QStringList sockets;  // the same over ws/wss
};

// True for names like app.example.com; false for localhost, names without a dot and IP addresses,
// which therefore get no wildcard source.
bool is_domain_name(const QString& host) {
  if (!QHostAddress(host).isNull()) return false;  // an address has no subdomains
  return host != QStringLiteral("localhost") && host.contains(u'.');
}

OriginSources sources_for(const QString& origin) {
  const QUrl url(origin, QUrl::StrictMode);
  const QString scheme = url.scheme();
  // Only scheme, host, an optional port and a path of "/" may be present; user info, a longer
  // path, a query or a fragment makes the origin invalid.
  if (!url.isValid() || (scheme != QStringLiteral("http") && scheme != QStringLiteral("https")) ||
      url.host().isEmpty() || !url.userInfo().isEmpty() ||
      (!url.path().isEmpty() && url.path() != QStringLiteral("/")) || url.hasQuery() || url.hasFragment())
    throw std::invalid_argument("not an http(s) origin: " + origin.toStdString());

  // Rebuilt from parts so nothing but scheme, host and port reaches the policy text.
  const QString host = url.host(QUrl::FullyEncoded);
  // port() is -1 when the origin names none; the source then has no port either and the scheme's
  // default applies.
  const QString port = url.port() == -1 ? QString() : QStringLiteral(":%1").arg(url.port());
  const QString socket_scheme = scheme == QStringLiteral("https") ? QStringLiteral("wss") : QStringLiteral("ws");
  OriginSources out;
  out.http << scheme + QStringLiteral("://") + host + port;
  out.sockets << socket_scheme + QStringLiteral("://") + host + port;
  if (is_domain_name(host)) {
    out.http << scheme + QStringLiteral("://*.") + host + port;
    out.sockets << socket_scheme + QStringLiteral("://*.") + host + port;
  }
  return out;
}

// Keeps the first occurrence and the existing order, so the policy text is the same for the same
// input.
void append_unique(QStringList& list, const QStringList& items) {
  for (const QString& item : items)
    if (!list.contains(item)) list << item;
}

// True when the web origin's own sources already match `origin`. The dot put before the host keeps
// notexample.com from counting as part of example.com. Ports are compared as written, so an
// explicit 443 differs from none (-1) and that origin is listed separately.
bool covered_by(const QString& origin, const QString& web) {
  const QUrl o(origin), w(web);
  return o.scheme() == w.scheme() && o.port() == w.port() && is_domain_name(w.host()) &&
         (o.host() == w.host() || o.host().endsWith(u'.' + w.host()));
}

struct PolicySources {
  QStringList http;
  QStringList sockets;
};

PolicySources service_sources(const ServiceOrigins& origins) {
  PolicySources out;
  const OriginSources web = sources_for(origins.web);
  // Parsed even when the web origin covers it, so an invalid API origin throws in either case.
  const OriginSources api = sources_for(origins.api);
  append_unique(out.http, web.http);
  append_unique(out.sockets, web.sockets);
  // The API normally lives under the web origin's domain; list it only when it does not.
  if (!covered_by(origins.api, origins.web)) {
    append_unique(out.http, api.http);
    append_unique(out.sockets, api.sockets);
  }
  return out;
}

// The media server is reached over its socket and, for its connection checks, over http(s).
PolicySources media_sources(const QString& address) {
  PolicySources out;
  // Without a media server nothing is added and nothing is validated.
  if (address.isEmpty()) return out;
  QUrl url(address, QUrl::StrictMode);
  const QString scheme = url.scheme();
  if (scheme == QStringLiteral("ws")) url.setScheme(QStringLiteral("http"));
  if (scheme == QStringLiteral("wss")) url.setScheme(QStringLiteral("https"));
  // sources_for would refuse an address with a path, so it is removed here; a query, fragment or
  // user info still throws.
  url.setPath(QString());
  const OriginSources sources = sources_for(url.toString());
  append_unique(out.http, sources.http);
  append_unique(out.sockets, sources.sockets);
  return out;
}

QString join_policy(const QList<std::pair<QString, QStringList>>& directives) {
  QStringList parts;
  for (const auto& [name, sources] : directives) parts << name + u' ' + sources.join(u' ');
  return parts.join(QStringLiteral("; "));
}

QString build_policy(const ServiceOrigins& origins, const QString& media_server, bool development) {
  const PolicySources service = service_sources(origins);
  const PolicySources media = media_sources(media_server);
  // The port "*" matches any port, so local servers need no fixed one.
  const QStringList local_http = {QStringLiteral("http://localhost:*"), QStringLiteral("https://localhost:*"),
                                  QStringLiteral("http://127.0.0.1:*"), QStringLiteral("https://127.0.0.1:*")};
  const QStringList local_sockets = {QStringLiteral("ws://localhost:*"), QStringLiteral("wss://localhost:*"),
                                     QStringLiteral("ws://127.0.0.1:*"), QStringLiteral("wss://127.0.0.1:*")};

  // This list serves media-src as well as img-src, so a source added here widens both.
  QStringList images = {QStringLiteral("'self'"), QStringLiteral("data:"), QStringLiteral("blob:")};
  append_unique(images, service.http);
  QStringList fonts = {QStringLiteral("'self'"), QStringLiteral("data:")};
  append_unique(fonts, service.http);
  // 'wasm-unsafe-eval' lets WebAssembly compile without permitting eval of script text, which only
  // the development policy adds.
  QStringList scripts = {QStringLiteral("'self'"), QStringLiteral("'wasm-unsafe-eval'")};
  QStringList connect = {QStringLiteral("'self'")};
  append_unique(connect, service.http);
  append_unique(connect, service.sockets);
  // The media server is needed for connections only, so it does not appear among images or fonts.
  append_unique(connect, media.sockets);
  append_unique(connect, media.http);
  if (development) {
    append_unique(images, local_http);
    append_unique(fonts, local_http);
    append_unique(connect, local_http);
    append_unique(connect, local_sockets);
    scripts << QStringLiteral("'unsafe-eval'");
  }

  return join_policy({
      {QStringLiteral("default-src"), {QStringLiteral("'self'"), QStringLiteral("data:"), QStringLiteral("blob:")}},
      {QStringLiteral("base-uri"), {QStringLiteral("'self'")}},
      {QStringLiteral("form-action"), {QStringLiteral("'self'")}},
      {QStringLiteral("object-src"), {QStringLiteral("'none'")}},
      {QStringLiteral("frame-ancestors"), {QStringLiteral("'none'")}},
      {QStringLiteral("img-src"), images},
      {QStringLiteral("media-src"), images},
      {QStringLiteral("font-src"), fonts},
      {QStringLiteral("style-src"), {QStringLiteral("'self'"), QStringLiteral("'unsafe-inline'")}},
      {QStringLiteral("script-src"), scripts},
      {QStringLiteral("worker-src"), {QStringLiteral("'self'"), QStringLiteral("blob:")}},
      {QStringLiteral("connect-src"), connect},
  });
}

}  // namespace

QString production_content_security_policy(const ServiceOrigins& origins, const QString& media_server) {
  return build_policy(origins, media_server, false);
}

QString development_content_security_policy(const ServiceOrigins& origins, const QString& media_server) {
  return build_policy(origins, media_server, true);
}

QString with_local_connect_origin(const QString& policy, const QString& origin) {
  const QUrl url(origin, QUrl::StrictMode);
  // The host must be a literal loopback address: the name localhost does not parse as a
  // QHostAddress and is refused. A missing port reads as -1, so one must be written out.
  if (url.scheme() != QStringLiteral("http") || !QHostAddress(url.host()).isLoopback() || url.port() <= 0)
    throw std::invalid_argument("not a loopback http origin: " + origin.toStdString());
  // An IP address gets no wildcard, so the first source is the only one.
  const QString source = sources_for(origin).http.front();
  QStringList directives = policy.split(QStringLiteral("; "), Qt::SkipEmptyParts);
  for (QString& directive : directives) {
    if (!directive.startsWith(QStringLiteral("connect-src "))) continue;
    if (!directive.split(u' ').contains(source)) directive += u' ' + source;
    return directives.join(QStringLiteral("; "));
  }
  // Without a connect-src, connections fall back to default-src; once this directive is added, it
  // alone governs them.
  directives << QStringLiteral("connect-src ") + source;
  return directives.join(QStringLiteral("; "));
}

QString csp_meta_tag(const QString& policy) {
  // Engines ignore frame-ancestors in a meta element and warn about it.
  QStringList kept;
  for (const QString& directive : policy.split(QStringLiteral("; "), Qt::SkipEmptyParts))
    if (!directive.startsWith(QStringLiteral("frame-ancestors "))) kept << directive;
  // Escaping keeps a double quote in the policy from ending the content attribute; the single
  // quotes around keywords such as 'self' stay as they are.
  return QStringLiteral("<meta http-equiv=\"Content-Security-Policy\" content=\"%1\" />")
      .arg(kept.join(QStringLiteral("; ")).toHtmlEscaped());
}

// Returns nothing when the placeholder is absent, so the caller can tell that no policy was
// inserted. Only the first placeholder is replaced.
std::optional<QString> insert_csp_meta(const QString& html, const QString& policy) {
  const QString placeholder = QString::fromLatin1(csp_placeholder);
  const qsizetype at = html.indexOf(placeholder);
  if (at < 0) return std::nullopt;
  QString out = html;
  out.replace(at, placeholder.size(), csp_meta_tag(policy));
  return out;
}

}  // namespace parlint
