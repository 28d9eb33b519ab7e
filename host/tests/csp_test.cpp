/*
 * Builds Content-Security-Policy texts from service origins and compares them with exact strings,
 * whole or one directive at a time. The production policy is the baseline: the development policy
 * is tested as that text plus extra sources, and the upload relay as one origin added to it.
 * Because the comparisons are textual, the order of sources inside a directive counts. Origins
 * that do not fit as plain sources must raise std::invalid_argument, and placing the policy in a
 * page is covered at the end of that path.
 */
#include "csp.h"

#include <gtest/gtest.h>
#include <QStringList>
#include <stdexcept>

using namespace parlint;

namespace {

// Returns the whole directive, name included, or a null string if there is none. The space after
// the name keeps one name from matching a longer one that starts the same way.
QString directive(const QString& policy, const QString& name) {
  for (const QString& part : policy.split(QStringLiteral("; ")))
    if (part.startsWith(name + u' ')) return part;
  return {};
}

}  // namespace

TEST(ContentSecurityPolicy, ProductionForADomainCoversItsSubdomainsOverHttpsAndWss) {
  const QString policy = production_content_security_policy(
      {QStringLiteral("https://api.parlint.example"), QStringLiteral("https://parlint.example")});
  EXPECT_EQ(policy.toStdString(),
            "default-src 'self' data: blob:; base-uri 'self'; form-action 'self'; object-src 'none'; "
            "frame-ancestors 'none'; "
            "img-src 'self' data: blob: https://parlint.example https://*.parlint.example; "
            "media-src 'self' data: blob: https://parlint.example https://*.parlint.example; "
            "font-src 'self' data: https://parlint.example https://*.parlint.example; "
            "style-src 'self' 'unsafe-inline'; script-src 'self' 'wasm-unsafe-eval'; worker-src 'self' blob:; "
            "connect-src 'self' https://parlint.example https://*.parlint.example wss://parlint.example "
            "wss://*.parlint.example");
}

TEST(ContentSecurityPolicy, LoopbackServiceIsAllowedOverHttpAndWsWithItsPort) {
  // The same origin serves as API and web address and must be listed once. A loopback address gets
  // no wildcard entry, and http is paired with ws where https is paired with wss.
  const QString origin = QStringLiteral("http://127.0.0.1:8787");
  const QString policy = production_content_security_policy({origin, origin});
  EXPECT_EQ(directive(policy, QStringLiteral("connect-src")).toStdString(),
            "connect-src 'self' http://127.0.0.1:8787 ws://127.0.0.1:8787");
  EXPECT_EQ(directive(policy, QStringLiteral("img-src")).toStdString(),
            "img-src 'self' data: blob: http://127.0.0.1:8787");
  EXPECT_EQ(directive(policy, QStringLiteral("media-src")).toStdString(),
            "media-src 'self' data: blob: http://127.0.0.1:8787");
  EXPECT_EQ(directive(policy, QStringLiteral("font-src")).toStdString(), "font-src 'self' data: http://127.0.0.1:8787");
  EXPECT_FALSE(policy.contains(QStringLiteral("'unsafe-eval'")));
}

TEST(ContentSecurityPolicy, ApiOutsideTheWebDomainIsListedOnItsOwn) {
  // Here the API host is not below the web domain, so the wildcard cannot cover it. It gets its
  // own entry and wildcard, both with port 8443, in the https group and again in the wss group.
  const QString policy = production_content_security_policy(
      {QStringLiteral("https://chat-api.other.example:8443"), QStringLiteral("https://parlint.example")});
  EXPECT_EQ(directive(policy, QStringLiteral("connect-src")).toStdString(),
            "connect-src 'self' https://parlint.example https://*.parlint.example https://chat-api.other.example:8443 "
            "https://*.chat-api.other.example:8443 wss://parlint.example wss://*.parlint.example "
            "wss://chat-api.other.example:8443 wss://*.chat-api.other.example:8443");
}

TEST(ContentSecurityPolicy, DevelopmentAddsLocalSourcesAndEval) {
  const ServiceOrigins origins{QStringLiteral("https://api.parlint.example"),
                               QStringLiteral("https://parlint.example")};
  // Using the production text as the expected start means this test pins only what development
  // adds, and stays valid when the shared part changes.
  const QString prod = production_content_security_policy(origins);
  const QString dev = development_content_security_policy(origins);
  // Starts with a space because it is appended directly to a directive. The port is a wildcard, so
  // a development server may use any.
  const QString local =
      QStringLiteral(" http://localhost:* https://localhost:* http://127.0.0.1:* https://127.0.0.1:*");
  // Kept apart from the list above since only connect-src receives the socket schemes.
  const QString sockets = QStringLiteral(" ws://localhost:* wss://localhost:* ws://127.0.0.1:* wss://127.0.0.1:*");
  for (const char* name : {"img-src", "media-src", "font-src"})
    EXPECT_EQ(directive(dev, QLatin1String(name)), directive(prod, QLatin1String(name)) + local) << name;
  EXPECT_EQ(directive(dev, QStringLiteral("connect-src")),
            directive(prod, QStringLiteral("connect-src")) + local + sockets);
  EXPECT_EQ(directive(dev, QStringLiteral("script-src")).toStdString(),
            "script-src 'self' 'wasm-unsafe-eval' 'unsafe-eval'");
  // The remaining directives must be identical in both policies, so development does not loosen
  // them by accident.
  for (const char* name :
       {"default-src", "base-uri", "form-action", "object-src", "frame-ancestors", "style-src", "worker-src"})
    EXPECT_EQ(directive(dev, QLatin1String(name)), directive(prod, QLatin1String(name))) << name;
}

TEST(ContentSecurityPolicy, RejectsOriginsThatAreNotPlainHttpOrigins) {
  // An origin is written into the policy as it stands, so it may hold nothing beyond scheme, host
  // and port. A semicolon, for example, would end the directive and begin a new one; a path, a
  // query or credentials are refused as well.
  for (const char* bad : {"", "ftp://parlint.example", "https://parlint.example/api", "https://u:p@parlint.example",
                          "https://parlint.example;script-src *", "parlint.example", "https://parlint.example?x=1"}) {
    const QString origin = QString::fromLatin1(bad);
    // Each value is tried first as the API origin and then as the web origin, since both go into
    // the policy.
    EXPECT_THROW(production_content_security_policy({origin, QStringLiteral("https://parlint.example")}),
                 std::invalid_argument)
        << bad;
    EXPECT_THROW(production_content_security_policy({QStringLiteral("https://parlint.example"), origin}),
                 std::invalid_argument)
        << bad;
  }
}

TEST(ContentSecurityPolicy, MetaTagReplacesThePlaceholderAndLeavesOutFrameAncestors) {
  const QString policy = production_content_security_policy(
      {QStringLiteral("http://127.0.0.1:8787"), QStringLiteral("http://127.0.0.1:8787")});
  const QString page = QStringLiteral("<head>\n    <!--parlint:csp-->\n    <meta charset=\"UTF-8\" />");
  const auto out = insert_csp_meta(page, policy);
  ASSERT_TRUE(out);
  // The tag takes the exact place of the placeholder, with the indentation before it kept.
  EXPECT_TRUE(
      out->startsWith(QStringLiteral("<head>\n    <meta http-equiv=\"Content-Security-Policy\" content=\"default-src "
                                     "'self' data: blob:; base-uri 'self';")));
  EXPECT_FALSE(out->contains(QStringLiteral("parlint:csp")));
  // Browsers ignore frame-ancestors in a meta tag, so it is dropped from the tag. The directives
  // around it must survive the cut.
  EXPECT_FALSE(out->contains(QStringLiteral("frame-ancestors")));
  EXPECT_TRUE(out->contains(QStringLiteral("script-src 'self' 'wasm-unsafe-eval'; worker-src")));
  // A page without the placeholder gives no result at all, so the caller cannot mistake it for a
  // page that carries the policy.
  EXPECT_FALSE(insert_csp_meta(QStringLiteral("<head></head>"), policy).has_value());
  // The policy sits inside a double-quoted attribute, so a quote or angle bracket must be escaped
  // or it would end the value early.
  EXPECT_TRUE(
      csp_meta_tag(QStringLiteral("a \"b\" <c>")).contains(QStringLiteral("content=\"a &quot;b&quot; &lt;c&gt;\"")));
}

TEST(ContentSecurityPolicy, TheMediaServerIsReachableOverItsSocketAndItsConnectionCheck) {
  const QString origin = QStringLiteral("http://127.0.0.1:8787");
  const struct {
    const char* media;
    const char* connect;
  } cases[] = {
      {"ws://127.0.0.1:7880",
       "connect-src 'self' http://127.0.0.1:8787 ws://127.0.0.1:8787 ws://127.0.0.1:7880 "
       "http://127.0.0.1:7880"},
      {"wss://media.parlint.example/",
       "connect-src 'self' http://127.0.0.1:8787 ws://127.0.0.1:8787 "
       "wss://media.parlint.example wss://*.media.parlint.example "
       "https://media.parlint.example https://*.media.parlint.example"},
      {"", "connect-src 'self' http://127.0.0.1:8787 ws://127.0.0.1:8787"},
  };
  for (const auto& c : cases) {
    const QString policy = production_content_security_policy({origin, origin}, QString::fromUtf8(c.media));
    EXPECT_EQ(directive(policy, QStringLiteral("connect-src")).toStdString(), c.connect) << c.media;
  }
  // A wrong scheme, a query or text that is no address throws, just as for the service origins.
  for (const char* bad : {"ftp://media.example", "wss://media.example/room?x=1", "not an address"})
    EXPECT_THROW(production_content_security_policy({origin, origin}, QString::fromUtf8(bad)), std::invalid_argument)
        << bad;
}

TEST(ContentSecurityPolicy, TheUploadRelayIsAddedToConnectSourcesOnlyAndOnlyAsALoopbackOrigin) {
  const QString policy = production_content_security_policy(
      {QStringLiteral("https://api.parlint.example"), QStringLiteral("https://parlint.example")});
  // The relay's port is known only at run time, so its origin is added to a finished policy
  // instead of being passed in when the policy is built.
  const QString served = with_local_connect_origin(policy, QStringLiteral("http://127.0.0.1:40123"));
  EXPECT_EQ(directive(served, QStringLiteral("connect-src")),
            directive(policy, QStringLiteral("connect-src")) + QStringLiteral(" http://127.0.0.1:40123"));
  // Every other directive stays as it was.
  EXPECT_EQ(QString(served).replace(QStringLiteral(" http://127.0.0.1:40123"), QString()), policy);
  // Adding the same origin twice changes nothing, so the step may be repeated.
  EXPECT_EQ(with_local_connect_origin(served, QStringLiteral("http://127.0.0.1:40123")), served);
  for (const char* bad : {"http://127.0.0.1", "https://127.0.0.1:40123", "http://evil.example:40123",
                          "http://10.0.0.1:40123", "http://127.0.0.1:40123/x; script-src *", "not a url"})
    EXPECT_THROW(with_local_connect_origin(policy, QString::fromLatin1(bad)), std::invalid_argument) << bad;
}
