/*
 * Runs commands from the real table through call, which processes events until a reply arrives,
 * and checks the value or error text it brings. Opening a browser and choosing a save path are
 * replaced by callbacks that record the request and give a prepared answer. Arguments go in as
 * JSON values, so decoding is covered along with the commands. The browser command line and the
 * updater configuration are also tested by direct calls; those tests change process-wide
 * environment variables and unset them at the end.
 */
#include "commands.h"
#include "dispatch_helpers.h"
#include "dispatcher.h"
#include "external_links.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>

using namespace parlint;
using parlint::test_support::call;
using parlint::test_support::json;

namespace {

// The real command table with a browser that only records what it was given.
struct Host {
  // Held by both callbacks while they touch the records, so they may run on a worker thread. Tests
  // read the records only after the reply is in.
  QMutex mutex;
  QStringList opened;
  // The answer the fake browser gives; false plays a browser that could not be started, though the
  // address is still recorded.
  bool browser_starts = true;
  int dialogs = 0;
  HostState state;
  CommandDispatcher dispatcher;

  // The relay is borrowed, not owned, so it must outlive the host. Without one the pointer stays
  // null, which is the case of a relay that did not start.
  explicit Host(services::UploadRelay* relay = nullptr) {
    state.upload_relay = relay;
    state.open_browser = [this](const QString& url) {
      const QMutexLocker lock(&mutex);
      opened << url;
      return browser_starts;
    };
    state.choose_save_path = [this](const QString&) -> services::Result<std::optional<QString>> {
      const QMutexLocker lock(&mutex);
      ++dialogs;
      // A successful result around an empty optional: the dialog itself worked, but the user
      // picked no path. A failure would be a different outcome.
      return std::optional<QString>();
    };
    state.updater_config = [] { return build_updater_config(QStringLiteral("http://127.0.0.1:9"), QString()); };
    // Done last, so the commands are installed only once the hooks in state are in place.
    install_commands(dispatcher, state);
  }
};

}  // namespace

TEST(ExternalLinks, OnlyAbsoluteHttpAddressesReachTheBrowser) {
  Host host;
  const QString invalid = QStringLiteral("Geçersiz bağlantı.");
  const QString scheme = QStringLiteral("Yalnızca http veya https bağlantıları açılabilir.");
  // The expected texts fix the order of the checks. A mailto address has no host but gets the
  // scheme text, so the scheme is judged before the host; http:no-host has a good scheme and then
  // fails as invalid. An address with no scheme at all is invalid too.
  const std::vector<std::pair<const char*, QString>> refused = {
      {"", invalid},
      {"/relative/path", invalid},
      {"example.com/page", invalid},
      {"http:no-host", invalid},
      {"https:///only-path", invalid},
      {"file:///etc/passwd", scheme},
      {"javascript:alert(1)", scheme},
      {"data:text/html,<script>alert(1)</script>", scheme},
      {"mailto:someone@example.com", scheme},
      {"ftp://example.com/file", scheme},
      {"parlint://invite/abc", scheme},
  };
  for (const auto& [url, message] : refused) {
    const CommandOutcome outcome = call(host.dispatcher, QStringLiteral("open_external_url"),
                                        QJsonObject{{QStringLiteral("url"), QString::fromUtf8(url)}});
    EXPECT_FALSE(outcome.ok) << url;
    EXPECT_EQ(outcome.error, message) << url;
  }
  // Checked once after the whole list, so a refused address that still reached the browser shows
  // up by name.
  EXPECT_TRUE(host.opened.isEmpty()) << host.opened.join(u' ').toStdString();

  // The browser gets the normalised address, not the text passed in. The scheme and host are
  // lower-cased and an empty path becomes a slash; a space turns into %20 and ş into its two UTF-8
  // bytes, %C5%9F. An explicit port is kept.
  const std::vector<std::pair<const char*, const char*>> accepted = {
      {"HTTPS://Example.COM", "https://example.com/"},
      {"http://example.com/a b?q=1&r=ş#top", "http://example.com/a%20b?q=1&r=%C5%9F#top"},
      {"https://127.0.0.1:8443/x", "https://127.0.0.1:8443/x"},
  };
  for (const auto& [url, expected] : accepted) {
    const CommandOutcome outcome = call(host.dispatcher, QStringLiteral("open_external_url"),
                                        QJsonObject{{QStringLiteral("url"), QString::fromUtf8(url)}});
    EXPECT_TRUE(outcome.ok) << url << ": " << outcome.error.toStdString();
    EXPECT_TRUE(outcome.value.isNull());
    ASSERT_FALSE(host.opened.isEmpty()) << url;
    // Taking the entry out empties the list again, so the check above proves that each address was
    // opened by its own call.
    EXPECT_EQ(host.opened.takeLast().toStdString(), expected);
  }

  host.browser_starts = false;
  const CommandOutcome failed =
      call(host.dispatcher, QStringLiteral("open_external_url"), json(R"({"url":"https://example.com"})"));
  EXPECT_EQ(failed.error.toStdString(), "Varsayılan tarayıcı başlatılamadı.");
}

TEST(ExternalLinks, BrowserCommandIsAnArgumentListWithTheUrlLast) {
  // Quotes group words: "exit 1" stays one argument and loses its quotes, while the other parts
  // are split at spaces.
  qputenv("PARLINT_BROWSER_COMMAND", R"(/bin/sh -c "exit 1" --)");
  EXPECT_EQ(browser_command(), (QStringList{"/bin/sh", "-c", "exit 1", "--"}));
  // A value of blanks only counts as not set and falls back to xdg-open, rather than giving an
  // empty command.
  qputenv("PARLINT_BROWSER_COMMAND", "  ");
  EXPECT_EQ(browser_command(), QStringList{"xdg-open"});
  // The environment belongs to the whole process, so it is cleared before other tests run; the
  // next line also covers the unset case.
  qunsetenv("PARLINT_BROWSER_COMMAND");
  EXPECT_EQ(browser_command(), QStringList{"xdg-open"});
}

// The first two uploads carry the same three bytes in both accepted forms, since the base64 text
// AAH/ decodes to 0, 1, 255. Getting the ftp refusal for both shows that decoding succeeded. The
// later cases fail in decoding, and their text names the argument at fault: 256 does not fit a
// byte, and the number 1 is not a string field.
TEST(TransferCommands, ArgumentsAreDecodedBeforeTheTransferStarts) {
  Host host;
  // An ftp address gets past decoding and is refused by the command itself, before any request.
  const std::vector<std::pair<const char*, const char*>> uploads = {
      {R"({"url":"ftp://x/up","fields":{"key":"k"},"fileName":"a.png","fileBytes":[0,1,255]})",
       "Yalnızca http veya https yükleme bağlantıları desteklenir."},
      {R"({"url":"ftp://x/up","fields":{},"fileName":"a.png","fileBytes":"AAH/"})",
       "Yalnızca http veya https yükleme bağlantıları desteklenir."},
      {R"({"url":"ftp://x/up","fields":{},"fileName":"a.png","fileBytes":""})",
       "Yalnızca http veya https yükleme bağlantıları desteklenir."},
      {R"({"url":"not a url","fields":{},"fileName":"a.png","fileBytes":[]})", "Geçersiz yükleme bağlantısı."},
      {R"({"url":"http://x/up","fields":{},"fileName":"a.png","fileBytes":"not base64!"})",
       "invalid args `fileBytes` for command `upload_presigned_post`: expected an array of integers 0 to 255 or a "
       "base64 string, got a string"},
      {R"({"url":"http://x/up","fields":{},"fileName":"a.png","fileBytes":[1,256]})",
       "invalid args `fileBytes` for command `upload_presigned_post`: expected an array of integers 0 to 255 or a "
       "base64 string, got an array with other values"},
      {R"({"url":"http://x/up","fields":{"n":1},"fileName":"a.png","fileBytes":[]})",
       "invalid args `fields` for command `upload_presigned_post`: expected an object of strings, got an object with "
       "other values"},
      {R"({"url":"http://x/up","fields":{},"fileBytes":[]})",
       "invalid args `fileName` for command `upload_presigned_post`: missing required key fileName"},
  };
  for (const auto& [args, message] : uploads)
    EXPECT_EQ(call(host.dispatcher, QStringLiteral("upload_presigned_post"), json(args)).error.toStdString(), message)
        << args;

  const std::vector<std::pair<const char*, const char*>> downloads = {
      {R"({"url":"ftp://x/f","fileName":"f.txt"})", "Yalnızca http veya https dosyaları indirilebilir."},
      {R"({"url":"","fileName":"f.txt"})", "Geçersiz dosya bağlantısı."},
      {R"({"url":"http://x/f"})",
       "invalid args `fileName` for command `download_attachment_to_path`: missing required key fileName"},
  };
  for (const auto& [args, message] : downloads)
    EXPECT_EQ(call(host.dispatcher, QStringLiteral("download_attachment_to_path"), json(args)).error.toStdString(),
              message)
        << args;
  // None of the refused downloads got as far as asking for a save path.
  EXPECT_EQ(host.dialogs, 0);

  // A cancelled dialog is a null result and nothing is fetched (the address could not be reached anyway).
  const CommandOutcome cancelled = call(host.dispatcher, QStringLiteral("download_attachment_to_path"),
                                        json(R"({"url":"http://127.0.0.1:9/f","fileName":"CON.txt"})"));
  // Cancelling counts as success with a null value, so the caller can tell it from an error. The
  // dialog count proves that this call did reach the save dialog.
  EXPECT_TRUE(cancelled.ok) << cancelled.error.toStdString();
  EXPECT_TRUE(cancelled.value.isNull());
  EXPECT_EQ(host.dialogs, 1);
}

TEST(TransferCommands, TheUploadRelayHandsOutOneUseAddressesForCheckedUploadsOnly) {
  // Declared before the host, which keeps a pointer to it, so it is destroyed after the host. It
  // has to be listening before an address can be handed out.
  services::UploadRelay relay(QStringLiteral("app://parlint"));
  ASSERT_TRUE(relay.listen());
  Host host(&relay);
  const auto open = [&](const char* args) {
    return call(host.dispatcher, QStringLiteral("open_upload_relay"), json(args));
  };
  const std::vector<std::pair<const char*, const char*>> refused = {
      {R"({"url":"ftp://x/up","fields":{},"fileName":"a.png","size":3})",
       "Yalnızca http veya https yükleme bağlantıları desteklenir."},
      {R"({"url":"up","fields":{},"fileName":"a.png","size":3})", "Geçersiz yükleme bağlantısı."},
      {R"({"url":"http://x/up","fields":{"Content-Type":"no type"},"fileName":"a.png","size":3})",
       "Dosya türü yükleme isteğine eklenemedi."},
      {R"({"url":"http://x/up","fields":{},"fileName":"a.png","size":-1})",
       "invalid args `size` for command `open_upload_relay`: expected an unsigned integer, got a number"},
  };
  // The upload is checked when the relay address is requested, not when the bytes arrive, so a bad
  // field or size never yields an address.
  for (const auto& [args, message] : refused) EXPECT_EQ(open(args).error.toStdString(), message) << args;

  const CommandOutcome first =
      open(R"({"url":"http://x/up","fields":{},"fileName":"a.png","size":3,"transferId":"t"})");
  // The same upload without a transferId, which is therefore optional. Asking again must give a
  // new address rather than repeat the first.
  const CommandOutcome second = open(R"({"url":"http://x/up","fields":{},"fileName":"a.png","size":3})");
  // Stops the test here on failure, since the values below are addresses only when both calls
  // succeeded.
  ASSERT_TRUE(first.ok && second.ok);
  const QUrl a(first.value.toString()), b(second.value.toString());
  // Removing the path leaves scheme, host and port, which must be the relay's own origin and not
  // the upload target's.
  EXPECT_EQ(a.adjusted(QUrl::RemovePath).toString(), relay.origin());
  EXPECT_TRUE(a.path().startsWith(QStringLiteral("/upload/")));
  EXPECT_NE(a, b);
  // The 8 subtracted characters are "/upload/". At 6 bits a character, 43 characters hold 258
  // bits, the shortest length that fits 256, while 42 would hold only 252.
  EXPECT_GE(a.path().size() - 8, 43);  // 256 bits of token

  // A host whose relay could not start refuses every upload with the storage message.
  Host without;
  EXPECT_EQ(call(without.dispatcher, QStringLiteral("open_upload_relay"),
                 json(R"({"url":"http://x/up","fields":{},"fileName":"a.png","size":3})"))
                .error.toStdString(),
            "Dosya depolama servisine güvenli bağlantı kurulamadı.");
}

TEST(UpdaterCommands, BuildWithoutPublicKeyFailsClearly) {
  Host host;
  // Both commands share the configuration step, so they must fail with the same text.
  for (const char* command : {"check_for_app_update", "install_app_update"})
    EXPECT_EQ(call(host.dispatcher, QString::fromLatin1(command), QJsonObject{}).error.toStdString(),
              "Updater yapılandırması okunamadı.")
        << command;
  // The key comes from the build (or a test run's override, decided at start-up), never from
  // the environment of a later call.
  qputenv("PARLINT_UPDATER_PUBKEY", "RWQ-from-environment");
  // The variable set above must have no effect on the result. The blanks around the given key are
  // trimmed.
  EXPECT_EQ(build_updater_config(QStringLiteral("https://example.com/"), QStringLiteral(" RWQbuild ")).publicKey,
            "RWQbuild");
  EXPECT_EQ(build_updater_config(QStringLiteral("https://example.com/"), QString()).publicKey, "");
  // The base address ends in a slash and the result has just one before "downloads", so the parts
  // are joined without doubling it.
  EXPECT_EQ(build_updater_config(QStringLiteral("https://example.com/"), QString()).endpoints,
            QStringList{"https://example.com/downloads/desktop/latest.json"});
  qunsetenv("PARLINT_UPDATER_PUBKEY");
}
