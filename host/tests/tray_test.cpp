/*
 * Drives the tray menu and icon without a real desktop tray, by triggering menu items and calling
 * the tray's handlers directly. Choices leave the tray as events through a callback, which the
 * fixture records. State comes back in through sync_tray_menu_state, which works on a copy of the
 * menu handles. The tests check both directions, as well as how clicks show or hide the window.
 */
#include "tray.h"
#include "commands.h"
#include "logging.h"

#include <gtest/gtest.h>
#include <QLoggingCategory>
#include <QWidget>

using namespace parlint;

namespace {

struct Emitted {
  QString name;
  QJsonValue payload;
};

// Member order matters: the tray uses the window and its callback writes to the event list, so
// both are built before it and destroyed after it. The callback captures this, so a fixture must
// not be copied or moved.
struct TrayFixture {
  QWidget window;
  std::vector<Emitted> emitted;
  Tray tray{&window,
            [this](const QString& n, const QJsonValue& p) {
              emitted.push_back({n, p});
            },
            QIcon(QStringLiteral(":/host/icons/32x32.png"))};

  // Joins the names of all marked items in presence_values order. Two marks would give a string
  // such as "online,dnd" and none an empty one, so comparing with a single name also proves that
  // exactly one is checked.
  std::string checked() const {
    std::string out;
    for (std::size_t i = 0; i < presence_values.size(); ++i)
      if (tray.state().presence[i]->isChecked()) out += (out.empty() ? "" : ",") + presence_values[i].toStdString();
    return out;
  }
  // True only when both the entry in the parent menu and the submenu itself are enabled.
  bool submenu_enabled() const {
    return tray.state().status_menu->menuAction()->isEnabled() && tray.state().status_menu->isEnabled();
  }
};

// Captures what the host's diagnostic log receives.
struct LogCapture {
  // Static because a Qt message handler is a plain function pointer and cannot capture the object.
  // All instances share the list, so the constructor empties it.
  static inline QStringList lines;
  QtMessageHandler previous;
  LogCapture() {
    lines.clear();
    // Turns the category's warnings on explicitly, so that logging rules set elsewhere do not
    // silence the messages under test.
    QLoggingCategory::setFilterRules(QStringLiteral("parlint.host.warning=true"));
    previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& ctx, const QString& msg) {
      // Messages from other categories are dropped here and not passed to the previous handler,
      // which keeps unrelated Qt warnings out of the comparison.
      if (QLatin1String(ctx.category) == QLatin1String("parlint.host")) lines << msg;
    });
  }
  ~LogCapture() {
    // The handler is global to the process, so it has to be put back before later tests log
    // anything.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
  }
};

}  // namespace

TEST(Tray, MenuStartsSignedOutWithOnlineChecked) {
  TrayFixture f;
  const QList<QAction*> top = f.tray.menu().actions();
  ASSERT_EQ(top.size(), 5);
  // Each row holds object name, label and enabled state. An empty object name means the name is
  // not checked.
  const std::vector<std::tuple<QString, QString, bool>> expected = {
      {QStringLiteral("show"), QStringLiteral("Parlint'i Göster"), true},
      {QString(), QStringLiteral("Durum değiştir"), false},
      {QString(), QString(), true},  // separator
      {QStringLiteral("logout"), QStringLiteral("Çıkış yap"), false},
      {QStringLiteral("quit"), QStringLiteral("Uygulamayı kapat"), true},
  };
  for (int i = 0; i < 5; ++i) {
    const auto& [id, label, enabled] = expected[i];
    EXPECT_EQ(top[i]->text(), label) << i;
    EXPECT_EQ(top[i]->isEnabled(), enabled) << i;
    EXPECT_TRUE(top[i]->shortcut().isEmpty()) << i;
    if (!id.isEmpty()) { EXPECT_EQ(top[i]->objectName(), id); }
  }
  EXPECT_TRUE(top[2]->isSeparator());
  EXPECT_EQ(top[1]->menu(), f.tray.state().status_menu.data());

  const QList<QAction*> status = f.tray.state().status_menu->actions();
  const QStringList labels = {QStringLiteral("Çevrim içi"), QStringLiteral("Dışarıda"), QStringLiteral("Meşgul"),
                              QStringLiteral("Çevrim dışı")};
  ASSERT_EQ(status.size(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(status[i]->objectName(), QStringLiteral("presence_") + presence_values[i]);
    EXPECT_EQ(status[i]->text(), labels[i]);
    EXPECT_TRUE(status[i]->isCheckable());
    // The presence items stay enabled even while signed out; it is the disabled parent entry that
    // keeps the user from reaching them.
    EXPECT_TRUE(status[i]->isEnabled());
  }
  EXPECT_EQ(f.checked(), "online");
  EXPECT_EQ(f.tray.icon().toolTip(), QStringLiteral("Parlint"));
  EXPECT_FALSE(f.tray.icon().icon().isNull());
  EXPECT_EQ(f.tray.icon().contextMenu(), &f.tray.menu());
}

TEST(Tray, SyncSetsEnabledStatesAndExactlyOnePresenceMark) {
  TrayFixture f;
  LogCapture log;
  const std::optional<TrayMenuState> state = f.tray.state();
  struct Case {
    bool authenticated;
    const char* presence;
    const char* checked;
    const char* warning;
  };
  // The rows run in order on one menu, so each starts from the mark the row before it left.
  // "invisible" follows "offline", for example, and must move the mark to online. An unknown value
  // is logged but still succeeds, and the match is case-sensitive, so "DND" is unknown.
  const std::vector<Case> cases = {
      {false, "dnd", "dnd", nullptr},
      {true, "idle", "idle", nullptr},
      {true, "offline", "offline", nullptr},
      {true, "invisible", "online", "unknown presence preference received: \"invisible\""},
      {false, "", "online", "unknown presence preference received: \"\""},
      {true, "DND", "online", "unknown presence preference received: \"DND\""},
      {true, "online", "online", nullptr},
  };
  for (const Case& c : cases) {
    log.lines.clear();
    // The state is a copy taken before the loop, yet changes made through it show up in the
    // fixture's menu because it refers to the same items.
    const CommandOutcome outcome = sync_tray_menu_state(state, c.authenticated, QString::fromLatin1(c.presence));
    EXPECT_TRUE(outcome.ok) << c.presence;
    EXPECT_EQ(outcome.value, QJsonValue(QJsonValue::Null));
    EXPECT_EQ(f.checked(), c.checked) << c.presence;
    EXPECT_EQ(f.submenu_enabled(), c.authenticated) << c.presence;
    EXPECT_EQ(f.tray.item(QStringLiteral("logout"))->isEnabled(), c.authenticated) << c.presence;
    EXPECT_TRUE(f.tray.item(QStringLiteral("show"))->isEnabled());
    EXPECT_TRUE(f.tray.item(QStringLiteral("quit"))->isEnabled());
    EXPECT_EQ(log.lines, c.warning ? QStringList{QString::fromLatin1(c.warning)} : QStringList{}) << c.presence;
  }
}

TEST(Tray, SyncFailsWithTheTrayMessageWhenTheMenuIsGone) {
  EXPECT_EQ(sync_tray_menu_state(std::nullopt, true, QStringLiteral("online")).error,
            QStringLiteral("Tray menüsü güncellenemedi."));
  // The copied state outlives the tray, so its handles refer to items that are already destroyed.
  // Sync has to notice this and report the same error as for a missing state.
  std::optional<TrayMenuState> state;
  {
    TrayFixture f;
    state = f.tray.state();
  }
  const CommandOutcome outcome = sync_tray_menu_state(state, true, QStringLiteral("online"));
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.error, QStringLiteral("Tray menüsü güncellenemedi."));
}

TEST(Tray, MenuItemsReportChoicesWithoutChangingTheSession) {
  TrayFixture f;
  // The platform may toggle a check item on its own; the handler leaves exactly one checked.
  f.tray.item(QStringLiteral("presence_online"))->setChecked(false);
  f.tray.item(QStringLiteral("presence_dnd"))->trigger();
  EXPECT_EQ(f.checked(), "dnd");
  f.tray.item(QStringLiteral("presence_dnd"))->trigger();  // already checked: stays, event again
  EXPECT_EQ(f.checked(), "dnd");
  // Called directly because the item is disabled while signed out, and triggering a disabled
  // action does nothing.
  f.tray.handle_menu_item(QStringLiteral("logout"));
  // Neither "presence_invisible" nor "Show" is a known id, so these two calls emit nothing. The
  // three events expected below are the two dnd choices and the logout.
  f.tray.handle_menu_item(QStringLiteral("presence_invisible"));
  f.tray.handle_menu_item(QStringLiteral("Show"));

  ASSERT_EQ(f.emitted.size(), 3u);
  for (const Emitted& e : f.emitted) EXPECT_EQ(e.name, QStringLiteral("parlint://tray-action"));
  EXPECT_EQ(f.emitted[0].payload, QJsonValue(QJsonObject{{"kind", "setPresence"}, {"presence", "dnd"}}));
  EXPECT_EQ(f.emitted[1].payload, f.emitted[0].payload);
  const QJsonObject logout = f.emitted[2].payload.toObject();
  EXPECT_EQ(logout.value(QStringLiteral("kind")), QJsonValue(QStringLiteral("logout")));
  // The presence key must be present with a null value, not left out.
  ASSERT_TRUE(logout.contains(QStringLiteral("presence")));
  EXPECT_TRUE(logout.value(QStringLiteral("presence")).isNull());
  // Log out does not touch the menu; the client's next sync does.
  EXPECT_FALSE(f.tray.item(QStringLiteral("logout"))->isEnabled());
  EXPECT_EQ(f.checked(), "dnd");
}

TEST(Tray, ShowItemAndLeftClickBringTheWindowBackOrHideIt) {
  TrayFixture f;
  f.window.hide();
  f.tray.item(QStringLiteral("show"))->trigger();
  EXPECT_TRUE(f.window.isVisible());

  f.tray.handle_activation(QSystemTrayIcon::Trigger);
  EXPECT_FALSE(f.window.isVisible());
  // Other activation reasons, such as the one that opens the context menu, must not toggle the
  // window.
  for (auto ignored : {QSystemTrayIcon::Context, QSystemTrayIcon::MiddleClick}) f.tray.handle_activation(ignored);
  EXPECT_FALSE(f.window.isVisible());
  f.tray.handle_activation(QSystemTrayIcon::Trigger);
  EXPECT_TRUE(f.window.isVisible());
  // Two quick clicks arrive as Trigger then DoubleClick: show, then hide again.
  f.tray.handle_activation(QSystemTrayIcon::DoubleClick);
  EXPECT_FALSE(f.window.isVisible());
  f.tray.handle_activation(QSystemTrayIcon::Trigger);
  EXPECT_TRUE(f.window.isVisible());

  f.window.showMinimized();
  f.tray.item(QStringLiteral("show"))->trigger();
  // Qt counts a minimised window as visible, so checking visibility alone would pass even if the
  // window had not been restored.
  EXPECT_FALSE(f.window.isMinimized());
  EXPECT_TRUE(f.window.isVisible());
}

// A left click (or the second of two quick clicks) on the icon, by the window's state before it.
struct ClickCase {
  const char* name;
  // A plain function pointer is enough because the lambdas in the table capture nothing.
  void (*prepare)(QWidget&);
  bool visible_after;
};

class TrayClick : public ::testing::TestWithParam<std::tuple<ClickCase, QSystemTrayIcon::ActivationReason>> {};

TEST_P(TrayClick, HidesAWindowInFrontAndBringsAnyOtherBack) {
  const auto& [state, reason] = GetParam();
  TrayFixture f;
  state.prepare(f.window);
  f.tray.handle_activation(reason);
  EXPECT_EQ(f.window.isVisible(), state.visible_after) << state.name;
  if (state.visible_after) { EXPECT_FALSE(f.window.isMinimized()) << state.name; }
}

// A window in front is hidden and any other is brought back. The last case sets both conditions at
// once, minimised and hidden, so showing the window without also clearing the minimised state
// would fail.
const ClickCase window_states[] = {
    {"Shown", [](QWidget& w) { w.show(); }, false},
    {"Maximised", [](QWidget& w) { w.showMaximized(); }, false},
    {"Hidden", [](QWidget& w) { w.hide(); }, true},
    {"Minimised", [](QWidget& w) { w.showMinimized(); }, true},
    {"MinimisedThenClosedToTheTray",
     [](QWidget& w) {
       w.showMinimized();
       w.hide();
     },
     true},
};

// Five window states times two activation reasons give ten tests, and the expected visibility
// depends on the state alone.
INSTANTIATE_TEST_SUITE_P(WindowStates, TrayClick,
                         ::testing::Combine(::testing::ValuesIn(window_states),
                                            ::testing::Values(QSystemTrayIcon::Trigger, QSystemTrayIcon::DoubleClick)),
                         [](const auto& info) {
                           // The suffix keeps names unique across both reasons, as GoogleTest
                           // requires, giving for example "Hidden_Click" and
                           // "Hidden_SecondQuickClick".
                           const bool first = std::get<1>(info.param) == QSystemTrayIcon::Trigger;
                           return std::string(std::get<0>(info.param).name) + (first ? "_Click" : "_SecondQuickClick");
                         });

// With a null window, both ways of showing it must return without touching it, and neither reports
// an event.
TEST(Tray, WithoutAWindowShowAndClickDoNothing) {
  std::vector<Emitted> emitted;
  Tray tray(
      nullptr,
      [&](const QString& n, const QJsonValue& p) {
        emitted.push_back({n, p});
      },
      QIcon());
  tray.handle_menu_item(QStringLiteral("show"));
  tray.handle_activation(QSystemTrayIcon::Trigger);
  EXPECT_TRUE(emitted.empty());
}
