/*
 * Checks how parlint links are picked out of command lines and how the application registers
 * itself as the scheme's handler. The registration tests work on real files: XdgHomes redirects
 * the data and config folders, write_all prepares their content, and read_all fetches what
 * register_url_scheme left there. To show that a file was not written again, age() gives it a 2020
 * date and aged() looks whether the date survived. Helper commands go to a fake runner that
 * records them, so the desktop's own database is not touched.
 */
#include "parlint/services/deep_links.h"
#include "http_server.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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
  // Without a link the result holds no value at all, which a caller can tell from an empty list.
  EXPECT_FALSE(DeepLinks(QStringList{"/usr/bin/parlint", "--hidden"}).get_current().has_value());
  // The program path itself is never a link.
  EXPECT_FALSE(DeepLinks(QStringList{"parlint://invite/x"}).get_current().has_value());

  QSignalSpy spy(&links, &DeepLinks::new_urls);
  links.handle_arguments({"/usr/bin/parlint", "--hidden"});
  EXPECT_EQ(spy.count(), 0);
  links.handle_arguments({"/usr/bin/parlint", "parlint://invite/abc", "parlint://auth?code=1"});
  // Both links of one launch arrive in a single signal, in the order of the arguments; the launch
  // without links before it emitted none.
  ASSERT_EQ(spy.count(), 1);
  const QStringList urls = spy.at(0).at(0).toStringList();
  EXPECT_EQ(DeepLinks::event_payload(urls), (QJsonArray{"parlint://invite/abc", "parlint://auth?code=1"}));
  EXPECT_STREQ(kDeepLinkEvent, "deep-link://new-url");
}

// Two layers of escaping add up here. Inside quotes a double quote, dollar sign, backtick or
// backslash gets a backslash, and the desktop file's string rules then double each backslash. So
// one quote becomes two backslashes and a quote, and one backslash becomes four. A percent sign is
// doubled because a single one starts a field code such as %u.
TEST(DeepLinks, ExecArgumentQuoting) {
  const QList<QPair<QString, QString>> cases{
      {"/usr/bin/parlint", R"("/usr/bin/parlint")"},
      {"/opt/My App/parlint", R"("/opt/My App/parlint")"},
      {R"(/opt/a"b$c`d\e)", R"("/opt/a\\"b\\$c\\`d\\\\e")"},
      {"/opt/100%/parlint", R"("/opt/100%%/parlint")"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(desktop_exec_argument(in), out) << in.toStdString();
}

// A temporary XDG_DATA_HOME / XDG_CONFIG_HOME for one test.
struct XdgHomes {
  QTemporaryDir data, config;
  // Initialized before the constructor's body runs, so these hold the values from before the
  // redirection.
  QByteArray old_data = qgetenv("XDG_DATA_HOME"), old_config = qgetenv("XDG_CONFIG_HOME");
  XdgHomes() {
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  }
  ~XdgHomes() {
    qputenv("XDG_DATA_HOME", old_data);
    qputenv("XDG_CONFIG_HOME", old_config);
  }
  QString entry_path() const { return data.path() + "/applications/com.dorn.parlint.beta.desktop"; }
  QString list_path() const { return config.path() + "/mimeapps.list"; }
};

// A file that cannot be opened reads as empty text, so a missing file shows up as a failed
// comparison in the caller.
QString read_all(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Creates the parent folders first, since a fresh XdgHomes has none. A failed ASSERT leaves only
// this helper: the test is marked as failed but carries on.
void write_all(const QString& path, const QString& text) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(text.toUtf8());
}

// Marks a file as old, so that a later write shows in its time.
void age(const QString& path) {
  // Setting the time needs an open file, and ReadWrite opens it without truncating; WriteOnly
  // would empty the entry that the next registration is meant to find intact.
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  ASSERT_TRUE(f.setFileTime(QDateTime(QDate(2020, 1, 1), QTime(0, 0)), QFileDevice::FileModificationTime));
}
bool aged(const QString& path) { return QFileInfo(path).lastModified().date().year() == 2020; }

DesktopApp app_at(const QString& executable) { return DesktopApp{"com.dorn.parlint.beta", "Parlint", executable, {}}; }

TEST(DeepLinks, SchemeRegistrationWritesOnceAndRepairsWhatIsStale) {
  XdgHomes homes;
  QList<QStringList> ran;
  // Records program and arguments as one list and reports failure, so the test also shows that
  // registration succeeds without the database tool.
  const CommandRunner fake = [&](const QString& program, const QStringList& args) {
    ran << (QStringList{program} + args);
    return false;  // the database tool is missing here
  };
  // Another program's associations are kept.
  write_all(homes.list_path(), "[Default Applications]\ntext/html=browser.desktop;\n");

  // First start: the entry and the default handler are written.
  ASSERT_TRUE(register_url_scheme(app_at("/opt/parlint/parlint"), "parlint", fake).ok());
  const QString entry = read_all(homes.entry_path());
  EXPECT_TRUE(entry.contains("\nMimeType=x-scheme-handler/parlint;\n")) << entry.toStdString();
  EXPECT_TRUE(entry.contains("\nExec=\"/opt/parlint/parlint\" %u\n")) << entry.toStdString();
  // The new line joins the existing section, after the other program's association.
  EXPECT_EQ(read_all(homes.list_path()),
            "[Default Applications]\ntext/html=browser.desktop;\n"
            "x-scheme-handler/parlint=com.dorn.parlint.beta.desktop;\n");
  EXPECT_EQ(ran, (QList<QStringList>{{"update-desktop-database", homes.data.path() + "/applications"}}));

  // Second start: nothing is written and no helper runs.
  age(homes.entry_path());
  age(homes.list_path());
  // Forget the first start's command, so that the list shows only what the second start runs.
  ran.clear();
  ASSERT_TRUE(register_url_scheme(app_at("/opt/parlint/parlint"), "parlint", fake).ok());
  EXPECT_TRUE(aged(homes.entry_path()));
  EXPECT_TRUE(aged(homes.list_path()));
  EXPECT_TRUE(ran.isEmpty());

  // The application moved: our entry still names the old path and is rewritten; the handler
  // is already ours and stays untouched.
  ASSERT_TRUE(register_url_scheme(app_at("/home/me/parlint/build/host/parlint"), "parlint", fake).ok());
  // A rewrite gives the file the current time, so losing the 2020 date proves that it was written.
  EXPECT_FALSE(aged(homes.entry_path()));
  EXPECT_TRUE(read_all(homes.entry_path()).contains("\nExec=\"/home/me/parlint/build/host/parlint\" %u\n"));
  EXPECT_FALSE(read_all(homes.entry_path()).contains("/opt/parlint"));
  EXPECT_TRUE(aged(homes.list_path()));
  // Rewriting the entry alone is enough to run the helper again, once.
  EXPECT_EQ(ran.size(), 1);
}

TEST(DeepLinks, SchemeRegistrationMakesItselfTheDefaultHandler) {
  const QString ours = "x-scheme-handler/parlint=com.dorn.parlint.beta.desktop;";
  // Pairs of mimeapps.list before and after. With no file or no default section, the section is
  // added at the end, after a blank line if there is other text. A handler already listed for the
  // scheme stays, but behind ours: other.desktop becomes
  // com.dorn.parlint.beta.desktop;other.desktop. In a section that ends in a blank line, the new
  // line goes above the blank one.
  const QList<QPair<QString, QString>> cases{
      {"", "[Default Applications]\n" + ours + "\n"},
      {"[Added Associations]\ntext/plain=editor.desktop;\n",
       "[Added Associations]\ntext/plain=editor.desktop;\n\n[Default Applications]\n" + ours + "\n"},
      {"[Default Applications]\nx-scheme-handler/parlint=other.desktop;\n[Added Associations]\na=b;\n",
       "[Default Applications]\nx-scheme-handler/parlint=com.dorn.parlint.beta.desktop;other.desktop;\n"
       "[Added Associations]\na=b;\n"},
      {"[Default Applications]\ntext/html=browser.desktop;\n\n[Added Associations]\na=b;\n",
       "[Default Applications]\ntext/html=browser.desktop;\n" + ours + "\n\n[Added Associations]\na=b;\n"},
  };
  for (const auto& [before, after] : cases) {
    XdgHomes homes;
    // An empty text stands for a missing file, so the first case also covers creating it.
    if (!before.isEmpty()) write_all(homes.list_path(), before);
    // An empty runner is passed: registration has to succeed without one.
    ASSERT_TRUE(register_url_scheme(app_at("/opt/parlint/parlint"), "parlint", {}).ok());
    EXPECT_EQ(read_all(homes.list_path()), after) << before.toStdString();
  }
}

TEST(DeepLinks, SchemeRegistrationFailsWhenTheEntryCannotBeWritten) {
  XdgHomes homes;
  // A file where the applications folder should be.
  write_all(homes.data.path() + "/applications", "x");
  const Status r = register_url_scheme(app_at("/opt/parlint/parlint"), "parlint", {});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Bağlantı şeması kaydedilemedi.");
}

}  // namespace
