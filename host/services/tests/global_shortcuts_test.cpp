/*
 * Tests the shortcut grammar and then the X11 backend with real key events. The fixture starts one
 * Xvfb server for the whole suite, xdotool types into it, and waitFor runs the event loop until
 * the callbacks have filled the list a test compares. Since the tests share that server, keyboard
 * state and grabs left by one would reach the next. Both Xvfb and xdotool must be installed; the
 * grammar and no-display tests need neither.
 */
#include "parlint/services/global_shortcuts.h"
#include "http_server.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

// Last: Xlib's macros clash with names in the headers above.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#undef Status

using namespace parlint::services;
using parlint::test::waitFor;

namespace {

TEST(ShortcutText, Grammar) {
  const QList<QPair<QString, QString>> valid{
      {"CommandOrControl+Shift+K", "CommandOrControl+Shift+K"},
      {"Alt+Shift+V", "Alt+Shift+V"},
      {"CommandOrControl+Alt+Shift+F12", "CommandOrControl+Alt+Shift+F12"},
      {"Space", "Space"},
      {"Shift+Escape", "Shift+Escape"},
      {"CommandOrControl+PageDown", "CommandOrControl+PageDown"},
      {"7", "7"},
  };
  for (const auto& [in, canonical] : valid) {
    const auto combo = parse_shortcut(in);
    ASSERT_TRUE(combo) << in.toStdString();
    EXPECT_EQ(combo->text(), canonical);
  }
  // Modifiers come first, in a fixed order and once each, and exactly one key ends the text:
  // Shift+CommandOrControl+K breaks the order, Shift+Shift+K repeats, CommandOrControl alone has
  // no key. Key names are case-sensitive, so Alt+k fails where Alt+Shift+V passes, and F0 and F36
  // lie outside the accepted function keys.
  for (const char* bad : {"", "Shift+", "Shift+CommandOrControl+K", "Ctrl+K", "Shift+Shift+K", "Alt+k", "F0", "F36",
                          "Alt+[", "CommandOrControl", "K+Shift", "MediaPlay"})
    EXPECT_FALSE(parse_shortcut(bad)) << bad;
}

// A private X server for the test suite.
class GlobalShortcutsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    xvfb_ = new QProcess;
    // With -displayfd 1 the server picks a free display itself and prints its number on standard
    // output once it is ready, so parallel runs do not collide.
    xvfb_->start("Xvfb", {"-displayfd", "1", "-noreset", "-nolisten", "tcp", "-screen", "0", "640x480x24"});
    ASSERT_TRUE(xvfb_->waitForStarted());
    ASSERT_TRUE(waitFor([] { return xvfb_->canReadLine(); }, 20000)) << "Xvfb did not report its display";
    // The printed line holds only the number: 99 and a line break become :99.
    display_ = ":" + QString::fromUtf8(xvfb_->readLine()).trimmed();
    // -noreset: the server must not restart when the last client leaves.
    // Quick auto-repeat so holding a key repeats soon.
    Display* d = XOpenDisplay(display_.toLocal8Bit().constData());
    ASSERT_NE(d, nullptr);
    // The first repeat comes after 100 ms and the next ones every 20 ms, so three repeats take
    // about 140 ms of holding.
    XkbSetAutoRepeatRate(d, XkbUseCoreKbd, 100, 20);
    XAutoRepeatOn(d);
    XSync(d, False);
    XCloseDisplay(d);
  }
  static void TearDownTestSuite() {
    xvfb_->terminate();
    xvfb_->waitForFinished();
    delete xvfb_;
  }

  // Sets DISPLAY for the child process only. The wait for xdotool blocks without running this
  // thread's event loop, so callers follow up with waitFor to see the effect.
  static void xdotool(const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display_);
    p.setProcessEnvironment(env);
    p.start("xdotool", args);
    ASSERT_TRUE(p.waitForFinished(10000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  }

  static inline QProcess* xvfb_ = nullptr;
  static inline QString display_;
};

TEST_F(GlobalShortcutsTest, PressAndReleaseAreReportedOnceEach) {
  auto shortcuts = GlobalShortcuts::for_x11_display(display_);
  ASSERT_EQ(shortcuts->backend_name(), "x11");
  QStringList seen;
  const auto record = [&](const QString& text, ShortcutState s) { seen << text + " " + shortcut_state_name(s); };
  ASSERT_TRUE(shortcuts->register_shortcut("CommandOrControl+Shift+K", record).ok());

  // Press and release are sent by separate calls, so the press has to be reported while the keys
  // are still down.
  xdotool({"keydown", "ctrl+shift+k"});
  ASSERT_TRUE(waitFor([&] { return seen.size() >= 1; }));
  xdotool({"keyup", "ctrl+shift+k"});
  ASSERT_TRUE(waitFor([&] { return seen.size() >= 2; }));
  EXPECT_EQ(seen, (QStringList{"CommandOrControl+Shift+K Pressed", "CommandOrControl+Shift+K Released"}));

  // Held long enough to repeat: still one press and one release.
  seen.clear();
  // The counter is not reset between presses, so the test measures its growth from here.
  const int repeatsBefore = shortcuts->suppressed_repeats();
  xdotool({"keydown", "ctrl+shift+k"});
  ASSERT_TRUE(waitFor([&] { return shortcuts->suppressed_repeats() >= repeatsBefore + 3; }))
      << "the X server never repeated the held key";
  xdotool({"keyup", "ctrl+shift+k"});
  ASSERT_TRUE(waitFor([&] { return seen.size() >= 2; }));
  EXPECT_EQ(seen, (QStringList{"CommandOrControl+Shift+K Pressed", "CommandOrControl+Shift+K Released"}));

  // With Caps Lock on the combination still counts.
  seen.clear();
  // Caps Lock adds a modifier bit to each key event, and an X11 key grab matches only the exact
  // modifiers it was made with. The last Caps_Lock below switches it off again for what follows on
  // the shared server.
  xdotool({"key", "Caps_Lock"});
  xdotool({"key", "ctrl+shift+k"});
  xdotool({"key", "Caps_Lock"});
  ASSERT_TRUE(waitFor([&] { return seen.size() >= 2; }));
  EXPECT_EQ(seen, (QStringList{"CommandOrControl+Shift+K Pressed", "CommandOrControl+Shift+K Released"}));

  // After unregistering nothing more arrives; a second shortcut marks the point
  // by which the first one's events would have been delivered.
  seen.clear();
  ASSERT_TRUE(shortcuts->unregister_shortcut("CommandOrControl+Shift+K").ok());
  ASSERT_TRUE(shortcuts->register_shortcut("CommandOrControl+Shift+L", record).ok());
  xdotool({"key", "ctrl+shift+k"});
  xdotool({"key", "ctrl+shift+l"});
  ASSERT_TRUE(waitFor([&] { return seen.size() >= 2; }));
  EXPECT_EQ(seen, (QStringList{"CommandOrControl+Shift+L Pressed", "CommandOrControl+Shift+L Released"}));
}

TEST_F(GlobalShortcutsTest, CombinationHeldElsewhereIsRefused) {
  // A second connection plays the other application: X11 grabs belong to the client that made
  // them.
  Display* other = XOpenDisplay(display_.toLocal8Bit().constData());
  ASSERT_NE(other, nullptr);
  XGrabKey(other, XKeysymToKeycode(other, XK_j), ControlMask | ShiftMask, DefaultRootWindow(other), True, GrabModeAsync,
           GrabModeAsync);
  // Requests wait in Xlib's buffer; the sync makes sure the server holds this grab before the next
  // client asks for the same keys.
  XSync(other, False);

  auto shortcuts = GlobalShortcuts::for_x11_display(display_);
  const Status refused = shortcuts->register_shortcut("CommandOrControl+Shift+J", {});
  EXPECT_EQ(refused.error(), "Kısayol kaydedilemedi: başka bir uygulama bu kombinasyonu kullanıyor.");
  EXPECT_FALSE(shortcuts->is_registered("CommandOrControl+Shift+J"));
  // A refusal does not spoil the object: a free combination can still be registered.
  EXPECT_TRUE(shortcuts->register_shortcut("CommandOrControl+Shift+M", {}).ok());

  // Released by the other application: now it can be had.
  XCloseDisplay(other);
  // The server drops the grab when it notices the closed connection, which may take a moment, so
  // the registration is tried until it succeeds.
  ASSERT_TRUE(waitFor([&] { return shortcuts->register_shortcut("CommandOrControl+Shift+J", {}).ok(); }));
}

TEST(GlobalShortcutsRefusal, NoDisplay) {
  auto shortcuts = GlobalShortcuts::for_x11_display(":9999");
  EXPECT_EQ(shortcuts->backend_name(), "none");
  EXPECT_EQ(shortcuts->register_shortcut("CommandOrControl+Shift+K", {}).error(),
            "Bu masaüstünde global kısayollar kullanılamıyor.");
  // The text is checked before the backend, so a malformed shortcut gets its own error even where
  // no shortcut could work.
  EXPECT_EQ(shortcuts->register_shortcut("Ctrl+K", {}).error(), "Geçersiz kısayol: Ctrl+K");
}

}  // namespace
