/*
 * Tests link previews from the HTTP endpoint down to the address check, using small web servers on
 * loopback in place of real sites. Because those servers live on a private address, the same setup
 * shows the default refusal and, once linkPreviewAllowPrivate is set, a successful fetch. A table
 * test covers is_public_address directly, and the last test also checks which image addresses a
 * posted message may carry.
 */
#include <QTcpServer>
#include <QTcpSocket>

#include "link_previews/link_previews.h"
#include "test_support.h"

namespace {

// A tiny web site on loopback: /page has preview tags, /moved redirects there, /big is larger than the cap.
class TinySite : public QObject {
 public:
  TinySite() {
    // Port 0 lets the system choose a free port, which url() reads back.
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      // One newConnection signal can stand for several waiting sockets, hence the loop.
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        connect(s, &QTcpSocket::readyRead, s, [s] {
          const QByteArray req = s->readAll();
          // The request line "GET /moved HTTP/1.1" split at spaces has the path at index 1.
          const QByteArray path = req.split(' ').value(1);
          QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n";
          QByteArray body;
          if (path == "/moved") {
            // The Location is relative on purpose, so the service has to resolve it against the
            // address it asked for.
            head = "HTTP/1.1 302 Found\r\nLocation: /page\r\nConnection: close\r\n";
          } else if (path == "/big") {
            // The title comes first, so it lies within the part read before the cap cuts the
            // download off.
            body = "<html><head><title>Big &amp; slow</title></head><body>" + QByteArray(4 * 1024 * 1024, 'x');
          } else {
            body = R"(<html><head><meta property="og:title" content="Tom &amp; Jerry&#39;s page">
                     <meta name="description" content="A short description">
                     <meta property="og:site_name" content="Cartoons">
                     <meta property="og:image" content="/img/cover.png"></head></html>)";
          }
          s->write(head + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
          // Closes only after the pending bytes are written, so the large body is not cut short by
          // the site itself.
          s->disconnectFromHost();
        });
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      }
    });
  }
  QString url(const char* path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
  }

 private:
  QTcpServer server_;
};

}  // namespace

using LinkPreviewTest = ServiceFixture;

// The site really listens, so the first 422 comes from the address check and not from a dead host.
// The 400 cases fail earlier, when the request's scheme is checked, before a fetch is started.
TEST_F(LinkPreviewTest, PrivateAddressesAndOtherSchemesAreRefusedByDefault) {
  TinySite site;
  const User u = registerUser("previewer");
  struct Case {
    QString url;
    int status;
    const char* code;
  } cases[] = {
      {site.url("/page"), 422, "link_preview.unavailable"},
      {"http://localhost:1/page", 422, "link_preview.unavailable"},
      {"http://10.1.2.3/", 422, "link_preview.unavailable"},
      {"http://[::1]/", 422, "link_preview.unavailable"},
      {"file:///etc/passwd", 400, "request.validation_failed"},
      {"javascript:alert(1)", 400, "request.validation_failed"},
      {"ftp://example.test/x", 400, "request.validation_failed"},
  };
  for (const auto& c : cases) {
    const HttpResult r = call("POST", "/link-previews/resolve", {{"url", c.url}}, u.token);
    EXPECT_EQ(r.status, c.status) << c.url.toStdString() << " " << r.raw.toStdString();
    EXPECT_EQ(r.code(), c.code) << c.url.toStdString();
  }
}

TEST_F(LinkPreviewTest, ReadsMetaTagsFollowsRedirectsAndCapsTheSize) {
  Settings s;
  s.linkPreviewAllowPrivate = true;
  start(s);
  TinySite site;
  const User u = registerUser("previewer");
  const HttpResult page = call("POST", "/link-previews/resolve", {{"url", site.url("/moved")}}, u.token);
  ASSERT_EQ(page.status, 200) << page.raw.toStdString();
  // The preview keeps the address the user sent, not the one the redirect led to, while the
  // relative image path comes back absolute.
  EXPECT_EQ(page.obj().value("url").toString(), site.url("/moved"));
  EXPECT_EQ(page.obj().value("title").toString(), "Tom & Jerry's page");
  EXPECT_EQ(page.obj().value("description").toString(), "A short description");
  EXPECT_EQ(page.obj().value("siteName").toString(), "Cartoons");
  EXPECT_EQ(page.obj().value("imageUrl").toString(), site.url("/img/cover.png"));

  // Reaching the cap aborts the download, yet the answer must still be a 200 built from the bytes
  // already read.
  const HttpResult big = call("POST", "/link-previews/resolve", {{"url", site.url("/big")}}, u.token);
  ASSERT_EQ(big.status, 200) << big.raw.left(200).toStdString();
  EXPECT_EQ(big.obj().value("title").toString(), "Big & slow");
}

TEST(LinkPreviewAddresses, PrivateHostsAreRefusedInEveryFormThatReachesThem) {
  struct Case {
    const char* address;
    bool isPublic;
  } cases[] = {
      {"93.184.216.34", true},
      {"2606:2800:220:1:248:1893:25c8:1946", true},
      {"10.0.0.1", false},
      {"127.0.0.1", false},
      {"169.254.169.254", false},
      {"::1", false},
      {"::", false},
      {"fe80::1", false},
      {"fd00::1", false},
      {"::ffff:10.0.0.1", false},  // IPv4-mapped
      {"::10.0.0.1", false},       // IPv4-compatible
      {"::127.0.0.1", false},
      {"::93.184.216.34", true},
      {"64:ff9b::a9fe:a9fe", false},  // NAT64 of 169.254.169.254
      {"64:ff9b::7f00:1", false},
      {"64:ff9b::5db8:d822", true},
      {"2002:c0a8:0101::1", false},  // 6to4 of 192.168.1.1
      {"2002:7f00:0001::", false},
      {"2002:5db8:d822::1", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_public_address(QHostAddress(QString::fromLatin1(c.address))), c.isPublic) << c.address;
}

TEST_F(LinkPreviewTest, PreviewsFetchTheCheckedAddressAndMessagesKeepOnlyWebImages) {
  Settings s;
  s.linkPreviewAllowPrivate = true;
  start(s);
  // The site answers whatever it is asked and remembers the Host it was asked for.
  QTcpServer site;
  // Listens on IPv4 loopback only. The name localhost may also resolve to ::1, so the fetch below
  // depends on the service preferring an IPv4 address.
  ASSERT_TRUE(site.listen(QHostAddress::LocalHost, 0));
  QByteArray seenHost;
  QObject::connect(&site, &QTcpServer::newConnection, [&] {
    QTcpSocket* sock = site.nextPendingConnection();
    QObject::connect(sock, &QTcpSocket::readyRead, sock, [&seenHost, sock] {
      // mid(5) cuts off "host:", and trimmed() removes the space and the carriage return left by
      // splitting at '\n'.
      for (const QByteArray& line : sock->readAll().split('\n'))
        if (line.toLower().startsWith("host:")) seenHost = line.mid(5).trimmed();
      const QByteArray body = "<title>named</title>";
      sock->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: " +
                  QByteArray::number(body.size()) + "\r\n\r\n" + body);
      sock->disconnectFromHost();
    });
  });
  const User u = registerUser("previewer");
  const QString named = QStringLiteral("http://localhost:%1/page").arg(site.serverPort());
  const HttpResult page = call("POST", "/link-previews/resolve", {{"url", named}}, u.token);
  ASSERT_EQ(page.status, 200) << page.raw.toStdString();
  EXPECT_EQ(page.obj().value("title").toString(), "named");
  // The connection goes to the checked address, but the site must still see the name and port from
  // the link.
  EXPECT_EQ(seenHost, QStringLiteral("localhost:%1").arg(site.serverPort()).toLatin1());

  const auto [serverId, channelId] = makeServer(u);
  // Here the client supplies the preview itself, so the image address has to be checked on posting
  // too; the error names the offending field.
  for (const char* image : {"javascript:alert(1)", "data:image/svg+xml,<svg/onload=alert(1)>", "file:///etc/passwd"}) {
    const HttpResult r = call("POST", "/channels/" + channelId + "/messages",
                              {{"content", "see https://a.test"},
                               {"linkPreview", QJsonObject{{"url", "https://a.test"}, {"imageUrl", image}}}},
                              u.token);
    EXPECT_EQ(r.status, 400) << image << r.raw.toStdString();
    EXPECT_EQ(r.obj().value("metadata").toObject().value("field").toString(), "linkPreview");
  }
  const HttpResult ok =
      call("POST", "/channels/" + channelId + "/messages",
           {{"content", "see https://a.test"},
            {"linkPreview", QJsonObject{{"url", "https://a.test"}, {"imageUrl", "https://a.test/i.png"}}}},
           u.token);
  ASSERT_EQ(ok.status, 201) << ok.raw.toStdString();
  // An https image passes and is stored unchanged.
  EXPECT_EQ(ok.obj().value("linkPreview").toObject().value("imageUrl").toString(), "https://a.test/i.png");
}
