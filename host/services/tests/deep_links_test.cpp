#include "parlint/services/deep_links.h"
#include "http_server.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace parlint::services;

namespace {

TEST(DeepLinks, LinksFromArgumentsAndLaterLaunches) {
  const QStringList args{
      "/usr/bin/parlint", "--hidden", "parlint://auth?code=abc", "https://example.test/x", "PARLINT://invite/xyz",
      "parlint:",         "notaurl",  "parlintx://invite/a"};
  DeepLinks links(args);
  // Every link of the scheme is handed on; reading it is the client's job.
  EXPECT_EQ(links.get_current(), (QStringList{"parlint://auth?code=abc", "PARLINT://invite/xyz", "parlint:"}));
  EXPECT_FALSE(DeepLinks(QStringList{"/usr/bin/parlint", "--hidden"}).get_current().has_value());
  // The program path itself is never a link.
  EXPECT_FALSE(DeepLinks(QStringList{"parlint://invite/x"}).get_current().has_value());

  QSignalSpy spy(&links, &DeepLinks::new_urls);
  links.handle_arguments({"/usr/bin/parlint", "--hidden"});
  EXPECT_EQ(spy.count(), 0);
  links.handle_arguments({"/usr/bin/parlint", "parlint://invite/abc", "parlint://auth?code=1"});
  ASSERT_EQ(spy.count(), 1);
  const QStringList urls = spy.at(0).at(0).toStringList();
  EXPECT_EQ(DeepLinks::event_payload(urls), (QJsonArray{"parlint://invite/abc", "parlint://auth?code=1"}));
  EXPECT_STREQ(kDeepLinkEvent, "deep-link://new-url");
}

TEST(DeepLinks, ExecArgumentQuoting) {
  const QList<QPair<QString, QString>> cases{
      {"/usr/bin/parlint", R"("/usr/bin/parlint")"},
      {"/opt/My App/parlint", R"("/opt/My App/parlint")"},
      {R"(/opt/a"b$c`d\e)", R"("/opt/a\\"b\\$c\\`d\\\\e")"},
      {"/opt/100%/parlint", R"("/opt/100%%/parlint")"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(desktop_exec_argument(in), out) << in.toStdString();
}

TEST(DeepLinks, SchemeRegistrationWritesEntryAndRunsHelpers) {
  QTemporaryDir data;
  const QByteArray old = qgetenv("XDG_DATA_HOME");
  qputenv("XDG_DATA_HOME", data.path().toUtf8());
  QList<QStringList> ran;
  const CommandRunner fake = [&](const QString& program, const QStringList& args) {
    ran << (QStringList{program} + args);
    return program == "xdg-mime";  // the database tool is missing here
  };
  const Status r = register_url_scheme(
      DesktopApp{"com.dorn.parlint.beta", "Parlint", "/opt/parlint/parlint", "parlint"}, "parlint", fake);
  qputenv("XDG_DATA_HOME", old);
  ASSERT_TRUE(r.ok());
  QFile f(data.path() + "/applications/com.dorn.parlint.beta.desktop");
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(f.readAll());
  EXPECT_TRUE(text.contains("\nMimeType=x-scheme-handler/parlint;\n")) << text.toStdString();
  EXPECT_TRUE(text.contains("\nExec=\"/opt/parlint/parlint\" %u\n")) << text.toStdString();
  EXPECT_EQ(ran,
            (QList<QStringList>{{"xdg-mime", "default", "com.dorn.parlint.beta.desktop", "x-scheme-handler/parlint"},
                                {"update-desktop-database", data.path() + "/applications"}}));
}

}  // namespace
