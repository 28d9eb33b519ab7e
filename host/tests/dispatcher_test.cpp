/*
 * Follows a call from name lookup through argument decoding to the reply. Two tests use the
 * installed command table and fix its names and error texts; the other two register small commands
 * whose handlers expose the arguments they received or the thread they ran on. Most calls go
 * through the shared helper, which processes events until the reply comes. The worker pool test
 * dispatches by hand instead, because it needs two commands in flight at once.
 */
#include "dispatcher.h"
#include "commands.h"
#include "dispatch_helpers.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSemaphore>
#include <QThread>

using namespace parlint;
using parlint::test_support::call;
using parlint::test_support::json;

// The cases separate kinds of mistake that are easy to mix up. A null is a wrong type, not a
// missing key. Key names are case-sensitive, so isauthenticated leaves isAuthenticated missing. An
// array is refused even though its values would fit by position.
TEST(Dispatcher, ArgumentsAreCheckedBeforeTheCommandRuns) {
  // The real command table, with no tray: a call that got past decoding would fail with the tray text.
  HostState state;
  CommandDispatcher dispatcher;
  install_commands(dispatcher, state);
  const std::vector<std::pair<const char*, const char*>> cases = {
      {R"({"isAuthenticated":true,"presencePreference":null})",
       "invalid args `presencePreference` for command `sync_tray_menu_state`: expected a string, got null"},
      {R"({"isAuthenticated":true})",
       "invalid args `presencePreference` for command `sync_tray_menu_state`: missing required key presencePreference"},
      {R"({"isAuthenticated":"yes","presencePreference":"online"})",
       "invalid args `isAuthenticated` for command `sync_tray_menu_state`: expected a boolean, got a string"},
      {R"({"isauthenticated":true,"presencePreference":"online"})",
       "invalid args `isAuthenticated` for command `sync_tray_menu_state`: missing required key isAuthenticated"},
      {R"([true,"online"])",
       "invalid args for command `sync_tray_menu_state`: expected an object of named arguments, got an array"},
  };
  for (const auto& [args, message] : cases) {
    const CommandOutcome outcome = call(dispatcher, QStringLiteral("sync_tray_menu_state"), json(args));
    EXPECT_FALSE(outcome.ok) << args;
    // The full text is compared, since it names the argument, the command and the type that was
    // found.
    EXPECT_EQ(outcome.error.toStdString(), message) << args;
  }
  // Well-formed arguments reach the command, which has no tray here.
  const CommandOutcome reached = call(dispatcher, QStringLiteral("sync_tray_menu_state"),
                                      json(R"({"isAuthenticated":false,"presencePreference":"dnd"})"));
  // This text comes from the command itself, which shows that none of the cases above got that
  // far.
  EXPECT_EQ(reached.error.toStdString(), "Tray menüsü güncellenemedi.");
}

TEST(Dispatcher, NamesAreExactAndOnlyRealCommandsExist) {
  HostState state;
  CommandDispatcher dispatcher;
  install_commands(dispatcher, state);
  // The order is part of the comparison, and the expected list is alphabetical. Adding or removing
  // a command means changing this list too.
  EXPECT_EQ(dispatcher.names(),
            (QStringList{QStringLiteral("cancel_transfer"), QStringLiteral("check_for_app_update"),
                         QStringLiteral("download_attachment_to_path"), QStringLiteral("install_app_update"),
                         QStringLiteral("open_external_url"), QStringLiteral("open_upload_relay"),
                         QStringLiteral("sync_tray_menu_state"), QStringLiteral("upload_presigned_post")}));
  // Lookup neither folds case nor trims blanks: a trailing space is enough to miss, and the name
  // is repeated in the error unchanged.
  for (const char* name : {"Sync_Tray_Menu_State", "sync_tray_menu_state ", "open_external_URL", "open_url", ""}) {
    const CommandOutcome outcome = call(dispatcher, QString::fromLatin1(name), QJsonObject{});
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error, QStringLiteral("command %1 not found").arg(QLatin1String(name)));
  }
}

TEST(Dispatcher, DecodesEveryArgumentKind) {
  CommandDispatcher dispatcher;
  // Receives a copy of the decoded arguments, so they can be checked after the handler has
  // returned.
  Arguments seen;
  dispatcher.add({QStringLiteral("probe"),
                  {{QStringLiteral("url"), ArgKind::String},
                   {QStringLiteral("fields"), ArgKind::StringMap},
                   {QStringLiteral("fileBytes"), ArgKind::Bytes},
                   {QStringLiteral("size"), ArgKind::UnsignedInteger}},
                  Runs::MainThread,
                  [&](const Arguments& a) {
                    seen = a;
                    return CommandOutcome::success(QStringLiteral("done"));
                  }});
  // The key "extra" is not declared by the command and is ignored, not refused. The byte values
  // take in both ends of the range, 0 and 255.
  const CommandOutcome ok =
      call(dispatcher, QStringLiteral("probe"),
           json(R"({"url":"https://x","fields":{"key":"a/b"},"fileBytes":[0,127,255],"size":42,"extra":1})"));
  ASSERT_TRUE(ok.ok) << ok.error.toStdString();
  EXPECT_EQ(ok.value, QJsonValue(QStringLiteral("done")));
  EXPECT_EQ(seen.string_map(QStringLiteral("fields")).value(QStringLiteral("key")), QStringLiteral("a/b"));
  // The length is given because the first byte is zero; without it the text would be read as a C
  // string and end up empty.
  EXPECT_EQ(seen.bytes(QStringLiteral("fileBytes")), QByteArray("\x00\x7f\xff", 3));
  EXPECT_EQ(seen.unsigned_integer(QStringLiteral("size")), 42u);

  // Each case spoils one argument and leaves the others valid, so the error can come from that one
  // only. This byte kind takes an array alone: the base64 text AAEC is refused here, although
  // upload_presigned_post accepts base64 for its fileBytes.
  const std::vector<std::pair<const char*, const char*>> bad = {
      {R"({"url":"u","fields":{"k":1},"fileBytes":[],"size":1})",
       "`fields` for command `probe`: expected an object of strings"},
      {R"({"url":"u","fields":{},"fileBytes":[256],"size":1})",
       "`fileBytes` for command `probe`: expected an array of integers 0 to 255"},
      {R"({"url":"u","fields":{},"fileBytes":[1.5],"size":1})",
       "`fileBytes` for command `probe`: expected an array of integers 0 to 255"},
      {R"({"url":"u","fields":{},"fileBytes":[-1],"size":1})",
       "`fileBytes` for command `probe`: expected an array of integers 0 to 255"},
      {R"({"url":"u","fields":{},"fileBytes":"AAEC","size":1})",
       "`fileBytes` for command `probe`: expected an array of integers 0 to 255, got a string"},
      {R"({"url":"u","fields":{},"fileBytes":[],"size":-3})",
       "`size` for command `probe`: expected an unsigned integer, got a number"},
  };
  for (const auto& [args, fragment] : bad) {
    const CommandOutcome outcome = call(dispatcher, QStringLiteral("probe"), json(args));
    EXPECT_FALSE(outcome.ok) << args;
    // Only a part of the message is compared, as some cases leave out the words about what was
    // found.
    EXPECT_TRUE(outcome.error.contains(QString::fromUtf8(fragment))) << args << " -> " << outcome.error.toStdString();
  }
}

TEST(Dispatcher, AsynchronousCommandsRunOnTheWorkerPoolConcurrentlyAndReplyOnTheMainThread) {
  CommandDispatcher dispatcher;
  // Starts with no permits, so "first" blocks until "second" releases one.
  QSemaphore first_may_finish;
  // Atomic because a pool thread writes it and the main thread reads it.
  std::atomic<QThread*> ran_on{nullptr};
  // "first" can only finish after "second" ran: serialised calls would never complete.
  dispatcher.add({QStringLiteral("first"), {}, Runs::WorkerPool, [&](const Arguments&) {
                    ran_on = QThread::currentThread();
                    // Gives up after 5 seconds, so if the calls are serialised the test gets a
                    // clear failure text and does not hang.
                    if (!first_may_finish.tryAcquire(1, 5000))
                      return CommandOutcome::failure(QStringLiteral("waited in vain"));
                    return CommandOutcome::success(1);
                  }});
  dispatcher.add({QStringLiteral("second"), {}, Runs::WorkerPool, [&](const Arguments&) {
                    // Released before returning: "first" can go on as soon as "second" has started
                    // running, whichever reply is delivered earlier.
                    first_may_finish.release();
                    return CommandOutcome::failure(QStringLiteral("Türkçe hata"));
                  }});

  // Set by the reply callbacks. Those run on the main thread, as checked at the end, so plain
  // variables are enough.
  std::optional<CommandOutcome> first, second;
  QThread* first_reply_thread = nullptr;
  dispatcher.dispatch(QStringLiteral("first"), QJsonObject{}, [&](const CommandOutcome& o) {
    first = o;
    first_reply_thread = QThread::currentThread();
  });
  dispatcher.dispatch(QStringLiteral("second"), QJsonObject{}, [&](const CommandOutcome& o) { second = o; });
  // Replies are delivered while the main thread processes events, and it has not done so yet, so
  // this holds however fast the workers are.
  EXPECT_FALSE(first.has_value());  // started, not awaited
  QElapsedTimer timer;
  // The limit of 10 seconds is longer than the 5 second wait inside "first", so that command's own
  // failure text can still arrive and be reported.
  timer.start();
  while ((!first || !second) && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  // Both must be filled before they are dereferenced below.
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(first->ok) << first->error.toStdString();
  EXPECT_EQ(first->value, QJsonValue(1));
  EXPECT_FALSE(second->ok);
  // An error with non-ASCII letters has to cross from the worker unchanged.
  EXPECT_EQ(second->error, QStringLiteral("Türkçe hata"));
  // The two thread checks belong together: the work ran away from the main thread, while its reply
  // came back on it.
  EXPECT_NE(ran_on.load(), QThread::currentThread());
  EXPECT_EQ(first_reply_thread, QThread::currentThread());
}
