/*
 * Checks start-up decisions and the rules of the main window. The start-up part covers the hidden
 * argument, merging of Chromium flags, and detection of software renderers and GPU devices. The
 * window part covers which pages and permissions belong to the app's origin, when a dead page is
 * reloaded and what a close request does. Most cases are tables fed to plain functions; only the
 * last test opens a real window.
 */
#include "main_window.h"
#include "startup.h"
#include "window_control.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QWebEngineProfile>

using namespace parlint;

TEST(Startup, HiddenIsAnExactArgument) {
  // The argument may stand anywhere in the list but must match whole, including case. Nothing is
  // trimmed, so "--hidden " with a trailing space does not count.
  const std::vector<std::pair<QStringList, bool>> cases = {
      {{"/usr/bin/parlint"}, false},
      {{"/usr/bin/parlint", "--hidden"}, true},
      {{"/usr/bin/parlint", "--verbose", "--hidden"}, true},
      {{"/usr/bin/parlint", "--hidden=1"}, false},
      {{"/usr/bin/parlint", "--Hidden"}, false},
      {{"/usr/bin/parlint", "--hidden "}, false},
      {{"/usr/bin/parlint", "-hidden"}, false},
      {{"/usr/bin/parlint", "parlint://invite/abc"}, false},
  };
  for (const auto& [args, hidden] : cases) EXPECT_EQ(wants_hidden_start(args), hidden) << args.join(u' ').toStdString();
}

TEST(Startup, ChromiumFlagsAreMergedNotReplaced) {
  const QString trap = QStringLiteral("--disable-features=WebAssemblyTrapHandler");
  EXPECT_EQ(merge_chromium_flags(QString(), trap), trap);
  EXPECT_EQ(merge_chromium_flags(QStringLiteral("--use-fake-device-for-media-stream"), trap),
            QStringLiteral("--use-fake-device-for-media-stream ") + trap);
  // A flag that is already present is not added twice, and the extra spaces around "--a" collapse
  // to one.
  EXPECT_EQ(merge_chromium_flags(QStringLiteral("  --a  ") + trap, trap), QStringLiteral("--a ") + trap);
  // The user's own feature list keeps its entries and gains ours (a second switch would replace it).
  EXPECT_EQ(merge_chromium_flags(QStringLiteral("--disable-features=Foo,Bar --b"), trap),
            QStringLiteral("--disable-features=Foo,Bar,WebAssemblyTrapHandler --b"));
  // The enable list is a different switch, so it is left alone and the disable switch is appended.
  EXPECT_EQ(merge_chromium_flags(QStringLiteral("--enable-features=Foo"), trap),
            QStringLiteral("--enable-features=Foo ") + trap);
}

TEST(Startup, SoftwareRenderersAreTold) {
  // The AMD row names LLVM although it is real hardware, so that word alone must not mark a
  // renderer as software. An empty name is not treated as software either.
  const std::vector<std::pair<QByteArray, bool>> cases = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"Mesa softpipe", true},
      {"Google SwiftShader", true},
      {"Software Rasterizer", true},
      {"Mesa DRI swrast", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)", false},
      {"NVIDIA GeForce GTX 1650/PCIe/SSE2", false},
      {"", false},
  };
  for (const auto& [renderer, software] : cases)
    EXPECT_EQ(is_software_renderer(renderer), software) << renderer.toStdString();
}

TEST(Startup, GpuDevicesAreTold) {
  // Each case: the files under a device directory; whether they show a GPU.
  const std::vector<std::pair<QStringList, bool>> cases = {
      {{}, false},           {{"null", "shm/x"}, false}, {{"dri/by-path/pci-0000:00:02.0-card"}, false},
      {{"dri/card0"}, true}, {{"dri/renderD128"}, true}, {{"dri/card1", "dri/renderD129"}, true},
      {{"nvidiactl"}, true}, {{"nvidia0"}, false},
  };
  for (const auto& [files, gpu] : cases) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    for (const QString& file : files) {
      // Opening a file for writing does not create its directories, so "dri" has to be made first.
      // The entries are ordinary empty files, which means detection is tested by name and not by
      // device type.
      ASSERT_TRUE(QDir(root.path()).mkpath(QFileInfo(root.filePath(file)).path()));
      QFile made(root.filePath(file));
      ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(has_gpu_device(root.path()), gpu) << files.join(u' ').toStdString();
  }
}

TEST(Startup, SoftwareRenderingDrawsTheWindowWithoutOpenGlUnlessTheUserChose) {
  // The backend and both variables belong to the whole process, so they are saved here and put
  // back at the end for the tests that follow.
  const QString before = QQuickWindow::sceneGraphBackend();
  const QByteArray flagsBefore = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  const QByteArray backendBefore = qgetenv("QT_QUICK_BACKEND");
  // qgetenv returns an empty array both for an unset and for an empty variable, so whether it was
  // set has to be remembered separately.
  const bool backendWasSet = qEnvironmentVariableIsSet("QT_QUICK_BACKEND");
  for (const bool userChose : {false, true}) {
    // Clears what the previous round chose; otherwise "software" from the first round would still
    // be there when the second expects no choice.
    QQuickWindow::setSceneGraphBackend(QString());
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--a");
    if (userChose)
      qputenv("QT_QUICK_BACKEND", "rhi");
    else
      qunsetenv("QT_QUICK_BACKEND");
    use_software_rendering();
    EXPECT_EQ(QQuickWindow::sceneGraphBackend(), userChose ? QString() : QStringLiteral("software"));
    // The GPU switches are appended to the existing "--a" in both rounds: the user's Qt Quick
    // backend only affects how the window is drawn, not the Chromium flags.
    EXPECT_EQ(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), QByteArray("--a --disable-gpu --disable-gpu-compositing"));
  }
  QQuickWindow::setSceneGraphBackend(before);
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flagsBefore);
  if (backendWasSet)
    qputenv("QT_QUICK_BACKEND", backendBefore);
  else
    qunsetenv("QT_QUICK_BACKEND");
}

TEST(Startup, ConfigurationIsBuiltOnItsOwnThread) {
  QString error;
  const auto config = build_configuration_on_thread(error);
  // The test binary embeds no client, so a production build refuses to start without one.
  ASSERT_FALSE(config.has_value());
  EXPECT_EQ(error, QStringLiteral("the embedded client has no index.html"));
}

TEST(MainWindow, PageStaysOnTheAppOrigin) {
  const QUrl app(QStringLiteral("app://parlint/index.html"));
  const std::vector<std::pair<const char*, bool>> cases = {
      {"app://parlint/", true},
      {"app://parlint/channels/1?x=2#y", true},
      {"app://other/", false},
      {"http://127.0.0.1:8787/", false},
      {"file:///tmp/dropped.txt", false},
      {"https://parlint.example/", false},
      {"about:blank", false},
      {"app://parlint:99/", false},
  };
  for (const auto& [url, same] : cases) EXPECT_EQ(is_same_origin(QUrl(QString::fromLatin1(url)), app), same) << url;
}

TEST(MainWindow, CaptureAndNotificationsAreGrantedToTheAppOriginOnly) {
  using Page = QWebEnginePage;
  const QUrl app(QStringLiteral("app://parlint/index.html"));
  const std::vector<Page::Feature> granted = {Page::MediaAudioCapture,        Page::MediaVideoCapture,
                                              Page::MediaAudioVideoCapture,   Page::DesktopVideoCapture,
                                              Page::DesktopAudioVideoCapture, Page::Notifications};
  const std::vector<Page::Feature> never = {Page::Geolocation, Page::MouseLock};
  // An origin may come with or without the trailing slash. "null" and the empty string parse to
  // URLs without a scheme and must not match the app.
  const std::vector<std::pair<const char*, bool>> origins = {
      {"app://parlint", true},
      {"app://parlint/", true},
      {"app://other/", false},
      {"http://127.0.0.1:8787", false},
      {"https://parlint.example", false},
      {"data:text/html,x", false},
      {"null", false},
      {"", false},
  };
  // Every origin is tried with every feature, 8 times 8 checks, so the app's own origin is also
  // shown to be refused geolocation and mouse lock.
  for (const auto& [origin, app_origin] : origins) {
    const QUrl url(QString::fromLatin1(origin));
    for (const auto feature : granted)
      EXPECT_EQ(grants_feature(url, feature, app), app_origin) << origin << " " << feature;
    for (const auto feature : never) EXPECT_FALSE(grants_feature(url, feature, app)) << origin << " " << feature;
  }
}

TEST(MainWindow, APageWhoseProcessDiedIsLoadedAgainUnlessItKeepsDying) {
  using Status = QWebEnginePage::RenderProcessTerminationStatus;
  QList<qint64> recoveries;
  // A normal exit is not a crash, so it asks for no reload.
  EXPECT_FALSE(should_recover(QWebEnginePage::NormalTerminationStatus, recoveries, 0));
  // Three deaths in a minute are recovered, the fourth is not; a minute after the first, one more is.
  const std::vector<std::tuple<Status, qint64, bool>> deaths = {
      {QWebEnginePage::CrashedTerminationStatus, 1'000, true},
      {QWebEnginePage::KilledTerminationStatus, 2'000, true},
      {QWebEnginePage::AbnormalTerminationStatus, 3'000, true},
      {QWebEnginePage::CrashedTerminationStatus, 4'000, false},
      {QWebEnginePage::CrashedTerminationStatus, 61'000, true},
      {QWebEnginePage::CrashedTerminationStatus, 61'500, false},
  };
  // The list carries over between calls. At 61'000 the recovery at 1'000 is a full minute old and
  // drops out, leaving 2'000 and 3'000, so one more is allowed. At 61'500 the three at 2'000,
  // 3'000 and 61'000 are all still within the minute. The refused death at 4'000 is not counted,
  // or 61'000 would be refused too.
  for (const auto& [status, at, expected] : deaths) EXPECT_EQ(should_recover(status, recoveries, at), expected) << at;
}

TEST(MainWindow, CloseRequestHidesOrMinimisesAndNeverCloses) {
  EXPECT_EQ(away_action(true), AwayAction::Hide);
  EXPECT_EQ(away_action(false), AwayAction::Minimize);

  // Declared before the loop so that it outlives each window showing a page that uses it.
  QWebEngineProfile profile;
  for (const bool tray : {true, false}) {
    auto* page = new AppPage(&profile, QUrl(QStringLiteral("app://parlint/index.html")));
    // The callback tells the window whether a tray is there, which decides between hiding and
    // minimising.
    MainWindow window(
        page, [tray] { return tray; }, false);
    window.show();
    EXPECT_EQ(window.size(), QSize(1280, 800));
    EXPECT_EQ(window.minimumSize(), QSize(900, 600));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Parlint"));
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_FALSE(window.close());  // the close is refused
    // Without a tray the window is minimised, which Qt still reports as visible, so both checks
    // expect true. With a tray it is hidden and not minimised, leaving the tray icon as the way
    // back.
    EXPECT_EQ(window.isVisible(), !tray);
    EXPECT_EQ(window.isMinimized(), !tray);
  }
}
