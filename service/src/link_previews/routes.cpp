/*
 * Fetches a web page on behalf of a user and reduces it to title, description, site name and
 * image. resolve validates the address, hands it to a PreviewJob and answers later. The job loops
 * through step and fetch, once per redirect, and each round checks the scheme and the resolved
 * addresses anew before connecting. The final body goes to parse_meta, and success, failure and
 * timeout alike end in done, which answers once and schedules the job's deletion.
 */
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#include "core/app.h"
#include "link_previews/link_previews.h"
#include "routes.h"

namespace {

constexpr int kMaxRedirects = 3;

}  // namespace

// An IPv4 address carried inside an IPv6 one: IPv4-compatible ::a.b.c.d, NAT64 64:ff9b::a.b.c.d and
// 6to4 2002:aabb:ccdd::/48 all reach the embedded IPv4 host, so they count as that host.
std::optional<QHostAddress> embedded_ipv4(const QHostAddress& a) {
  if (a.protocol() != QAbstractSocket::IPv6Protocol) return std::nullopt;
  const Q_IPV6ADDR b = a.toIPv6Address();
  // Joins four bytes, highest first. For 2002:c0a8:0101:: the bytes from index 2 are c0 a8 01 01,
  // giving 192.168.1.1. The index may be at most 12.
  const auto v4_at = [&b](int i) {
    return QHostAddress(quint32(b[i]) << 24 | quint32(b[i + 1]) << 16 | quint32(b[i + 2]) << 8 | quint32(b[i + 3]));
  };
  const auto zero = [&b](int from, int to) {
    for (int i = from; i < to; ++i)
      if (b[i] != 0) return false;
    return true;
  };
  if (zero(0, 12)) return v4_at(12);                                                                  // ::/96
  if (b[0] == 0x00 && b[1] == 0x64 && b[2] == 0xff && b[3] == 0x9b && zero(4, 12)) return v4_at(12);  // 64:ff9b::/96
  if (b[0] == 0x20 && b[1] == 0x02) return v4_at(2);                                                  // 2002::/16
  return std::nullopt;
}

bool is_public_address(const QHostAddress& raw) {
  QHostAddress a = raw;
  bool mapped = false;
  const quint32 v4 = a.toIPv4Address(&mapped);
  if (mapped) a = QHostAddress(v4);
  if (const auto inner = embedded_ipv4(a)) a = *inner;
  if (a.protocol() == QAbstractSocket::IPv4Protocol) {
    const quint32 ip = a.toIPv4Address();
    const auto in = [ip](quint32 net, int bits) { return (ip >> (32 - bits)) == (net >> (32 - bits)); };
    return !(in(0x00000000, 8) || in(0x0A000000, 8) || in(0x64400000, 10) || in(0x7F000000, 8) || in(0xA9FE0000, 16) ||
             in(0xAC100000, 12) || in(0xC0A80000, 16) || in(0xC0000000, 24) || in(0xC6120000, 15) || ip >= 0xE0000000);
  }
  // Reached only by IPv6 addresses without an embedded IPv4 one. Qt counts unique local addresses
  // (fc00::/7) as global, so they need their own test.
  return a.isGlobal() && !a.isLoopback() && !a.isLinkLocal() && !a.isUniqueLocalUnicast() && !a.isMulticast();
}

namespace {

// Replaces entities in a single pass over the input, so output is never decoded again: "&amp;lt;"
// becomes "&lt;", not "<". Runs of whitespace are collapsed at the end.
QString decode_entities(const QString& in) {
  static const QRegularExpression entityRe("&(#x[0-9a-fA-F]+|#[0-9]+|amp|lt|gt|quot|apos|nbsp);");
  static const QHash<QString, QString> named{{"amp", "&"},   {"lt", "<"},   {"gt", ">"},
                                             {"quot", "\""}, {"apos", "'"}, {"nbsp", " "}};
  QString out;
  qsizetype last = 0;
  for (auto it = entityRe.globalMatch(in); it.hasNext();) {
    const auto m = it.next();
    out += in.mid(last, m.capturedStart() - last);
    const QString e = m.captured(1);
    if (e.startsWith('#')) {
      bool ok = false;
      const uint code = e.startsWith("#x") ? e.mid(2).toUInt(&ok, 16) : e.mid(1).toUInt(&ok, 10);
      // Numbers that overflow, are zero or lie beyond the Unicode range are dropped from the text.
      // fromUcs4 is needed for code points above 0xFFFF, which take two QChars.
      if (ok && code > 0 && code <= 0x10FFFF) out += QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
    } else {
      out += named.value(e);
    }
    last = m.capturedEnd();
  }
  out += in.mid(last);
  return out.simplified();
}

QJsonObject parse_meta(const QByteArray& html, const QUrl& base) {
  const QString text = QString::fromUtf8(html);
  QHash<QString, QString> meta;
  static const QRegularExpression tagRe("<meta\\s[^>]*>", QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression attrRe(R"re((\w[\w:-]*)\s*=\s*("([^"]*)"|'([^']*)'))re");
  for (auto it = tagRe.globalMatch(text); it.hasNext();) {
    const QString tag = it.next().captured(0);
    QString key, content;
    for (auto a = attrRe.globalMatch(tag); a.hasNext();) {
      const auto m = a.next();
      const QString name = m.captured(1).toLower();
      // Group 3 is the double-quoted value and group 4 the single-quoted one; only one of them can
      // be filled.
      const QString value = m.captured(3).isEmpty() ? m.captured(4) : m.captured(3);
      if (name == "property" || name == "name")
        key = value.toLower();
      else if (name == "content")
        content = value;
    }
    // Stored after the whole tag is read, so content may stand before or after the name. The first
    // non-empty tag for a key wins over later repeats.
    if (!key.isEmpty() && !content.isEmpty() && !meta.contains(key)) meta.insert(key, decode_entities(content));
  }
  // Preference follows the order of the keys given, not their order in the page.
  auto first = [&](std::initializer_list<const char*> keys) {
    for (const char* k : keys)
      if (meta.contains(k)) return meta.value(k);
    return QString();
  };
  QString title = first({"og:title", "twitter:title"});
  if (title.isEmpty()) {
    static const QRegularExpression titleRe(
        "<title[^>]*>(.*?)</title>",
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    // meta values were decoded when stored; the title element is raw text and is decoded here.
    title = decode_entities(titleRe.match(text).captured(1));
  }
  QJsonObject out{{"url", base.toString()}};
  auto put = [&](const char* k, const QString& v, int max) {
    if (!v.isEmpty()) out.insert(k, v.left(max));
  };
  put("title", title, 300);
  put("description", first({"og:description", "twitter:description", "description"}), 600);
  put("siteName", first({"og:site_name", "application-name"}), 120);
  // Resolved before testing, so that "/img/cover.png" gains the page's scheme and host. An image
  // with another scheme, such as data:, is left out.
  const QUrl image = base.resolved(QUrl(first({"og:image", "og:image:url", "twitter:image"})));
  if (image.isValid() && (image.scheme() == "https" || image.scheme() == "http") && !image.host().isEmpty())
    out.insert("imageUrl", image.toString());
  return out;
}

// One preview fetch: checks each address it is sent to, follows a few redirects, reads a capped amount.
class PreviewJob : public QObject {
 public:
  PreviewJob(const Settings& s, std::shared_ptr<Deferred> d, QUrl url)
      : settings_(s), deferred_(std::move(d)), original_(url) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { finish_error("The page took too long to answer."); });
    // Started once and not per hop, so the limit spans name lookups, redirects and the download
    // together.
    timer_.start(settings_.linkPreviewTimeoutMs);
    step(std::move(url));
  }

 private:
  // Entry point for the first address and for each redirect target, so a page cannot redirect to a
  // scheme or host that would have been refused directly.
  void step(QUrl url) {
    if (url.scheme() != "http" && url.scheme() != "https") return finish_error("Only web addresses can be previewed.");
    QHostAddress literal;
    // A literal IP address needs no lookup but still passes the address check in fetch.
    if (literal.setAddress(url.host())) return fetch(url, {literal});
    QPointer<PreviewJob> self(this);
    QHostInfo::lookupHost(url.host(), this, [self, url](const QHostInfo& info) {
      if (!self) return;
      if (info.error() != QHostInfo::NoError || info.addresses().isEmpty())
        return self->finish_error("The host was not found.");
      self->fetch(url, info.addresses());
    });
  }

  void fetch(const QUrl& url, const QList<QHostAddress>& addresses) {
    // One non-public address among the results refuses the host, whichever one would have been
    // used.
    if (!settings_.linkPreviewAllowPrivate)
      for (const auto& a : addresses)
        if (!is_public_address(a)) return finish_error("Private addresses are not previewed.");
    // Connect to the very address checked above: a second lookup by the network stack could answer
    // differently (DNS rebinding). The name still goes in Host and in the certificate check.
    QHostAddress target = addresses.first();
    for (const auto& a : addresses)
      if (a.protocol() == QAbstractSocket::IPv4Protocol) {
        target = a;
        break;
      }
    QUrl direct = url;
    direct.setHost(target.toString());
    QNetworkRequest req(direct);
    // The URL now holds an IP address, so the original name is sent by hand, in its ASCII form,
    // with the port only when the link had one.
    req.setRawHeader("Host", url.port() == -1
                                 ? url.host(QUrl::FullyEncoded).toLatin1()
                                 : (url.host(QUrl::FullyEncoded) + ":" + QString::number(url.port())).toLatin1());
    req.setPeerVerifyName(url.host());
    // Qt must not follow redirects itself, since it would connect without going through step.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    req.setHeader(QNetworkRequest::UserAgentHeader, "ParlintLinkPreview/1.0");
    req.setRawHeader("Accept", "text/html,application/xhtml+xml");
    reply_ = nam_.get(req);
    connect(reply_, &QNetworkReply::readyRead, this, [this] {
      // Never reads past the cap. Reaching it aborts the reply, which leads to the finished
      // handler below with OperationCanceledError.
      body_ += reply_->read(settings_.linkPreviewMaxBytes - body_.size());
      if (body_.size() >= settings_.linkPreviewMaxBytes) reply_->abort();
    });
    connect(reply_, &QNetworkReply::finished, this, [this, url] {
      QNetworkReply* r = reply_;
      r->deleteLater();
      // Cleared before any exit below, so done does not abort a reply that has already ended.
      reply_ = nullptr;
      const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      if (status >= 300 && status < 400) {
        // Resolved against the named URL, not the one holding the IP address, so a relative
        // redirect keeps its host name.
        const QUrl next = url.resolved(r->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl());
        body_.clear();
        // Three redirects are followed; the fourth raises the counter to 4 and ends the job.
        if (++redirects_ > kMaxRedirects || !next.isValid()) return finish_error("Too many redirects.");
        return step(next);
      }
      // A status of 0 means no response arrived. A cancelled reply with a 2xx status is accepted,
      // because that is how a page cut at the cap ends.
      if (status < 200 || status >= 300 ||
          (r->error() != QNetworkReply::NoError && r->error() != QNetworkReply::OperationCanceledError))
        return finish_error("The page could not be loaded.");
      body_ += r->read(settings_.linkPreviewMaxBytes - body_.size());
      QJsonObject preview = parse_meta(body_, url);
      preview.insert("url", original_.toString());
      done(Reply::json(preview));
    });
  }

  void finish_error(const QString& message) { done(Reply::error(ApiError(422, "link_preview.unavailable", message))); }

  void done(const Reply& r) {
    if (finished_) return;
    // Set before abort, which can emit finished at once and come back here through finish_error;
    // the flag makes that second call return.
    finished_ = true;
    timer_.stop();
    if (reply_) reply_->abort();
    deferred_->finish(r);
    deleteLater();
  }

  Settings settings_;
  std::shared_ptr<Deferred> deferred_;
  QUrl original_;
  QNetworkAccessManager nam_;
  QNetworkReply* reply_ = nullptr;
  QByteArray body_;
  QTimer timer_;
  int redirects_ = 0;
  bool finished_ = false;
};

Reply resolve(Ctx& ctx) {
  const Body b = ctx.body();
  const QString raw = b.str("url");
  const QUrl url(raw, QUrl::StrictMode);
  // Refusals here are the caller's mistake and name the field, whereas problems found later by the
  // job are reported as 422.
  if (raw.size() > 2048 || !url.isValid() || (url.scheme() != "http" && url.scheme() != "https") ||
      url.host().isEmpty())
    invalid_field("url", "Only http and https addresses can be previewed.");
  new PreviewJob(ctx.app.settings, ctx.defer(), url);
  return Reply::later();
}

}  // namespace

void register_link_preview_routes(App& app) { app.router.add(Method::Post, "/link-previews/resolve", resolve); }
