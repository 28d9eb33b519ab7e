/*
 * Drives a HostBridge through its two entry points, invoke for commands and call for platform
 * operations, and finds the answers by call id among the recorded reply signals. Each bridge test
 * builds its own Fixture, so handlers and recorded signals start fresh. The tests cover refusal
 * texts, the origin check, the JSON of events and operations that run off the GUI thread. The
 * allowlist is also tested directly, without a bridge.
 */
#include "bridge.h"
#include "commands.h"
#include "permissions.h"
#include "tray.h"

#include <gtest/gtest.h>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

using namespace parlint;

namespace {

// Members are declared in dependency order: the bridge is built from the dispatcher and operations
// above it, and both spies need a finished bridge to connect to. Destruction runs in reverse, so
// the spies go first.
struct Fixture {
  HostState state;
  CommandDispatcher dispatcher;
  PlatformOperations operations;
  HostBridge bridge{dispatcher, operations};
  QSignalSpy replies{&bridge, &HostBridge::reply};
  // The signal, not QObject::event, which the class also makes visible.
  QSignalSpy events{&bridge, qOverload<const QString&, const QString&>(&HostBridge::event)};

  Fixture() {
    install_commands(dispatcher, state);
    // The one operation registered for every test. Its false value reaches the reply as the JSON
    // text "false", next to a success flag of true.
    operations.add(QStringLiteral("window:is_visible"),
                   [](const QJsonObject&) { return CommandOutcome::success(false); });
  }

  // (ok, text) of the reply to `id`; all calls here answer synchronously.
  std::pair<bool, std::string> reply_to(int id) {
    // A reply holds the call id, the success flag and the text, in that order. The first match
    // wins, so a test must not reuse an id.
    for (const QList<QVariant>& r : replies)
      if (r.at(0).toInt() == id) return {r.at(1).toBool(), r.at(2).toString().toStdString()};
    // A missing reply turns into a failure with its own text, so the comparison in the test
    // reports it plainly.
    return {false, "<no reply>"};
  }
};

}  // namespace

TEST(Bridge, CommandsAndPlatformOperationsAnswerByCallId) {
  Fixture f;
  f.bridge.invoke(7, QStringLiteral("no_such_command"), QStringLiteral("{}"));
  f.bridge.invoke(8, QStringLiteral("sync_tray_menu_state"), QStringLiteral("{not json"));
  f.bridge.call(9, QStringLiteral("window:is_visible"), QStringLiteral("{}"));
  f.bridge.call(10, QStringLiteral("window:set_always_on_top"), QStringLiteral("{\"alwaysOnTop\":true}"));
  f.bridge.call(11, QStringLiteral("window:minimize"), QStringLiteral("{}"));
  f.bridge.call(12, QStringLiteral("notification:notify"), QStringLiteral("{}"));
  // The arguments are not JSON here, yet the expected answer is the allowlist refusal, so the
  // operation name is judged before the arguments can matter.
  f.bridge.call(13, QStringLiteral("shell:open"), QString());

  EXPECT_EQ(f.reply_to(7), std::make_pair(false, std::string("command no_such_command not found")));
  EXPECT_EQ(f.reply_to(8),
            std::make_pair(false, std::string("invalid args for command `sync_tray_menu_state`: not valid JSON")));
  EXPECT_EQ(f.reply_to(9), std::make_pair(true, std::string("false")));
  EXPECT_EQ(f.reply_to(10),
            std::make_pair(false, std::string("window:set_always_on_top not allowed on window \"main\"")));
  // Granted but not built yet: a different refusal.
  EXPECT_EQ(f.reply_to(11), std::make_pair(false, std::string("window:minimize is not available in this build")));
  EXPECT_EQ(f.reply_to(12), std::make_pair(false, std::string("notification:notify is not available in this build")));
  EXPECT_EQ(f.reply_to(13), std::make_pair(false, std::string("shell:open not allowed on window \"main\"")));
}

TEST(Bridge, RefusesEverythingWhileThePageIsOffTheAppOrigin) {
  Fixture f;
  bool on_app_origin = false;
  // The check captures the flag by reference and is asked again for later calls, so flipping the
  // flag below opens the same bridge without setting it up anew.
  f.bridge.set_origin_check([&] { return on_app_origin; });
  f.bridge.call(1, QStringLiteral("window:is_visible"), QStringLiteral("{}"));
  f.bridge.invoke(2, QStringLiteral("sync_tray_menu_state"), QStringLiteral("{}"));
  EXPECT_EQ(f.reply_to(1),
            std::make_pair(false, std::string("window:is_visible refused: the page is not on the app origin")));
  EXPECT_FALSE(f.reply_to(2).first);
  on_app_origin = true;
  f.bridge.call(3, QStringLiteral("window:is_visible"), QStringLiteral("{}"));
  EXPECT_EQ(f.reply_to(3), std::make_pair(true, std::string("false")));
}

TEST(Bridge, EventPayloadsKeepEveryFieldAndLogoutCarriesNullPresence) {
  Fixture f;
  f.bridge.emit_event(tray_action_event, tray_action_payload(QStringLiteral("logout"), std::nullopt));
  f.bridge.emit_event(tray_action_event, tray_action_payload(QStringLiteral("setPresence"), QStringLiteral("dnd")));
  ASSERT_EQ(f.events.size(), 2);
  EXPECT_EQ(f.events.at(0).at(0).toString(), QStringLiteral("parlint://tray-action"));
  // Compared as exact text: a missing presence must appear as null, not as a dropped key.
  EXPECT_EQ(f.events.at(0).at(1).toString().toStdString(), R"({"kind":"logout","presence":null})");
  EXPECT_EQ(f.events.at(1).at(1).toString().toStdString(), R"({"kind":"setPresence","presence":"dnd"})");
}

TEST(Permissions, TheAllowlistGrantsOnlyTheListedOperations) {
  // Window operations are granted one by one, so set_size is refused although minimize passes,
  // while an arbitrary notification name is granted. A name without an operation part, or one that
  // looks like a pattern, matches nothing.
  const std::vector<std::pair<const char*, bool>> cases = {
      {"window:minimize", true},
      {"window:start_dragging", true},
      {"window:toggle_maximize", true},
      {"window:is_always_on_top", true},
      {"window:set_always_on_top", false},
      {"window:set_size", false},
      {"window:destroy", false},
      {"notification:notify", true},
      {"notification:anything", true},
      {"autostart:enable", true},
      {"deep_link:get_current", true},
      {"deep_link:register", false},
      {"global_shortcut:register", true},
      {"shell:open", false},
      {"fs:read_file", false},
      {"window", false},
      {":*", false},
      {"event:emit_to", true},
  };
  for (const auto& [operation, allowed] : cases)
    EXPECT_EQ(is_operation_allowed(QString::fromLatin1(operation)), allowed) << operation;
}

TEST(Bridge, BackgroundOperationsRunOffTheGuiThreadAndStillPassTheAllowlist) {
  Fixture f;
  // Written on the worker thread and read only after both replies have arrived, which is why it
  // needs no lock.
  QThread* ran_on = nullptr;
  f.operations.add_background(QStringLiteral("notification:notify"), [&ran_on](const QJsonObject& args) {
    ran_on = QThread::currentThread();
    return CommandOutcome::success(args.value(QStringLiteral("title")));
  });
  // Registering a handler grants nothing: this one exists, but the call is still refused by the
  // allowlist.
  f.operations.add_background(QStringLiteral("shell:execute"),
                              [](const QJsonObject&) { return CommandOutcome::success(); });
  f.bridge.call(1, QStringLiteral("notification:notify"), QStringLiteral(R"({"title":"Merhaba"})"));
  f.bridge.call(2, QStringLiteral("shell:execute"), QStringLiteral("{}"));
  // qWaitFor keeps processing events while it waits, up to 5 seconds, so an answer coming from
  // another thread can be delivered here.
  ASSERT_TRUE(QTest::qWaitFor([&] { return f.replies.size() == 2; }, 5000));
  // The reply text is JSON, so a string result keeps its quotes.
  EXPECT_EQ(f.reply_to(1), (std::pair<bool, std::string>{true, "\"Merhaba\""}));
  EXPECT_EQ(f.reply_to(2), (std::pair<bool, std::string>{false, "shell:execute not allowed on window \"main\""}));
  EXPECT_NE(ran_on, QThread::currentThread());
}
