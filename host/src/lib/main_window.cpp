/*
 * Shows the client's page in a frameless window and answers the client's window operations.
 * AppPage keeps the page on the app's origin, decides permission requests and reloads when the
 * page's process dies. MainWindow hosts it in a web view and watches the whole application's input
 * through an event filter, which supplies the resize edges a frameless window lacks and swallows
 * zoom gestures. State flows both ways: register_operations lets the client query and steer the
 * window, while changeEvent and resizeEvent push changes out through emit_event_.
 */
#include "main_window.h"

#include "identity.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDateTime>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPalette>
#include <QScreen>
#include <QStyleHints>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>

namespace parlint {

bool is_same_origin(const QUrl& url, const QUrl& app_url) {
  // port() is -1 when the URL names none, so a written default port and an omitted one count as
  // different origins.
  return url.scheme() == app_url.scheme() && url.host() == app_url.host() && url.port() == app_url.port();
}

AppPage::AppPage(QWebEngineProfile* profile, QUrl app_url, QObject* parent)
    : QWebEnginePage(profile, parent), app_url_(std::move(app_url)) {
  connect(this, &QWebEnginePage::featurePermissionRequested, this, &AppPage::answer_permission);
  connect(this, &QWebEnginePage::renderProcessTerminated, this, &AppPage::recover);
}

// Sliding window: at most three recoveries in 60 seconds, with their times kept in recoveries.
// After grants at 0, 10 and 20 s, a crash at 30 s is refused and not recorded; at 60 s the first
// entry is 60,000 ms old and drops out, so a crash then is granted. A normal end is not recovered
// and leaves the list alone.
bool should_recover(QWebEnginePage::RenderProcessTerminationStatus status, QList<qint64>& recoveries, qint64 now) {
  if (status == QWebEnginePage::NormalTerminationStatus) return false;
  constexpr qint64 window_ms = 60'000;
  constexpr qsizetype most_in_window = 3;
  recoveries.removeIf([now](qint64 at) { return now - at >= window_ms; });
  if (recoveries.size() >= most_in_window) return false;
  recoveries.append(now);
  return true;
}

void AppPage::recover(RenderProcessTerminationStatus status, int exit_code) {
  // Without this the window would stay blank until the app is restarted; the client signs in again from what it
  // stored, as after any start.
  const bool again = should_recover(status, recoveries_, QDateTime::currentMSecsSinceEpoch());
  qWarning().noquote() << QStringLiteral("the page's process ended (status %1, code %2); %3")
                              .arg(int(status))
                              .arg(exit_code)
                              .arg(again ? "loading the app again" : "not loading it again: it ended too often");
  // Loaded from the event loop, not from inside the engine's report.
  if (again) QTimer::singleShot(0, this, [this] { setUrl(on_app_origin() ? url() : app_url_); });
}

bool AppPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool is_main_frame) {
  // about:blank in a sub-frame has no host and fails this test, which is why the local schemes are
  // looked at separately below.
  if (is_same_origin(url, app_url_)) return true;
  // Local documents of sub-frames stay possible (the policy decides on them); the page itself never leaves.
  const QString scheme = url.scheme();
  return !is_main_frame &&
         (scheme == QStringLiteral("about") || scheme == QStringLiteral("data") || scheme == QStringLiteral("blob"));
}

// A null page tells the engine to open no window, so window.open and links that ask for a new one
// get none.
QWebEnginePage* AppPage::createWindow(WebWindowType) { return nullptr; }

bool grants_feature(const QUrl& origin, QWebEnginePage::Feature feature, const QUrl& app_url) {
  switch (feature) {
    case QWebEnginePage::MediaAudioCapture:
    case QWebEnginePage::MediaVideoCapture:
    case QWebEnginePage::MediaAudioVideoCapture:
    // The engine has no source picker before 6.7: a grant captures a whole screen.
    case QWebEnginePage::DesktopVideoCapture:
    case QWebEnginePage::DesktopAudioVideoCapture:
    case QWebEnginePage::Notifications:
      return is_same_origin(origin, app_url);
    default:
      return false;
  }
}

void AppPage::answer_permission(const QUrl& origin, Feature feature) {
  const bool grant = grants_feature(origin, feature, app_url_);
  // Every request gets an answer: an unanswered media request never settles in the page.
  setFeaturePermission(origin, feature, grant ? PermissionGrantedByUser : PermissionDeniedByUser);
}

MainWindow::MainWindow(AppPage* page, TrayAvailability tray_available, bool developer_tools, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      view_(new QWebEngineView(this)),
      tray_available_(std::move(tray_available)) {
  setObjectName(main_window_label);
  setWindowTitle(product_name);
  resize(main_window_size);
  setMinimumSize(main_window_minimum_size);
  setAttribute(Qt::WA_DeleteOnClose, false);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(view_);
  // The view owns the page from here on, so the page goes when the view does.
  page->setParent(view_);
  view_->setPage(page);
  if (!developer_tools) view_->setContextMenuPolicy(Qt::NoContextMenu);

  // Installed on the application because the web view's inner widgets receive the mouse, wheel and
  // key events, not this window.
  qApp->installEventFilter(this);
}

// Taken off before the members and child widgets are destroyed, so no late event runs eventFilter
// on a half-gone window. The QApplication must still exist.
MainWindow::~MainWindow() { qApp->removeEventFilter(this); }

void MainWindow::closeEvent(QCloseEvent* event) {
  // Closing never ends the process; only the tray's Quit and the platform's quit do.
  event->ignore();
  send_window_away(this, tray_available_());
}

void MainWindow::emit_window_event(const QString& name, const QJsonValue& payload) {
  if (emit_event_) emit_event_(name, payload);
}

void MainWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Sent here as well because minimising need not change the size. Maximising can therefore report
  // twice, once from here and once from resizeEvent.
  if (event->type() == QEvent::WindowStateChange)
    emit_window_event(QStringLiteral("window://resized"), QJsonObject{{QStringLiteral("width"), width()},
                                                                      {QStringLiteral("height"), height()},
                                                                      {QStringLiteral("maximized"), isMaximized()},
                                                                      {QStringLiteral("minimized"), isMinimized()}});
  else if (event->type() == QEvent::ActivationChange)
    emit_window_event(QStringLiteral("window://focus-changed"),
                      QJsonObject{{QStringLiteral("focused"), isActiveWindow()}});
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  emit_window_event(QStringLiteral("window://resized"), QJsonObject{{QStringLiteral("width"), width()},
                                                                    {QStringLiteral("height"), height()},
                                                                    {QStringLiteral("maximized"), isMaximized()},
                                                                    {QStringLiteral("minimized"), isMinimized()}});
}

// Edges within 6 pixels of the frame, two at a corner. QRect's right() is left + width - 1, so a
// frame at x 100 and 800 wide ends at 899: 100 to 105 is the left grip and 894 to 899 the right
// one. Maximised or full-screen windows have none, which leaves the screen's border to the page.
Qt::Edges MainWindow::edges_at(const QPoint& global_pos) const {
  constexpr int grip = 6;
  if (isMaximized() || isFullScreen()) return {};
  const QRect r = frameGeometry();
  Qt::Edges edges;
  if (global_pos.x() < r.left() + grip) edges |= Qt::LeftEdge;
  if (global_pos.x() > r.right() - grip) edges |= Qt::RightEdge;
  if (global_pos.y() < r.top() + grip) edges |= Qt::TopEdge;
  if (global_pos.y() > r.bottom() - grip) edges |= Qt::BottomEdge;
  return edges;
}

// Top-left and bottom-right lie on one diagonal, the other two corners on the other. An empty set
// would give the vertical cursor, so the caller tests edges first.
static Qt::CursorShape cursor_for(Qt::Edges edges) {
  const bool h = edges & (Qt::LeftEdge | Qt::RightEdge);
  const bool v = edges & (Qt::TopEdge | Qt::BottomEdge);
  if (h && v)
    return (edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge)) ? Qt::SizeFDiagCursor
                                                                                                : Qt::SizeBDiagCursor;
  return h ? Qt::SizeHorCursor : Qt::SizeVerCursor;
}

static bool is_zoom_gesture(QEvent* event) {
  // The web view's own zoom (Ctrl + wheel, Ctrl + plus/minus/0) is off: the client lays itself out.
  if (event->type() == QEvent::Wheel) return static_cast<QWheelEvent*>(event)->modifiers() & Qt::ControlModifier;
  // Qt sends ShortcutOverride ahead of the key press, so both have to be caught.
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  if (!(key->modifiers() & Qt::ControlModifier)) return false;
  switch (key->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
    case Qt::Key_0:
      return true;
    default:
      return key->matches(QKeySequence::ZoomIn) || key->matches(QKeySequence::ZoomOut);
  }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  const auto type = event->type();
  if (type != QEvent::MouseMove && type != QEvent::MouseButtonPress && type != QEvent::Wheel &&
      type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
    return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  // Other top-level windows keep their input. Mouse events also pass through the QWindow, which is
  // no QWidget, so they are acted on only where they reach a widget.
  if (!widget || widget->window() != this || !widget->isVisible()) return false;
  if (type == QEvent::Wheel || type == QEvent::KeyPress || type == QEvent::ShortcutOverride)
    return is_zoom_gesture(event);
  auto* mouse = static_cast<QMouseEvent*>(event);
  const Qt::Edges edges = edges_at(mouse->globalPosition().toPoint());

  // Only with no button held: a drag that began in the page, such as a text selection, must still
  // reach it at the edge.
  if (type == QEvent::MouseMove && mouse->buttons() == Qt::NoButton) {
    if (edges) {
      if (!edge_cursor_ || cursor_owner_ != widget) {
        cursor_owner_ = widget;
        edge_cursor_ = true;
      }
      widget->setCursor(cursor_for(edges));
      return true;  // the page would put its own cursor back
    }
    if (edge_cursor_ && cursor_owner_) {
      cursor_owner_->unsetCursor();
      edge_cursor_ = false;
    }
    return false;
  }
  // When the system takes over the resize, the press is swallowed; if it refuses, false lets the
  // press through to the page. windowHandle() is null until the native window exists.
  if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton && edges && windowHandle())
    return windowHandle()->startSystemResize(edges);
  return false;
}

// Handlers capture `this`, so the window has to live as long as they can be called. Sizes and
// positions are in Qt's device-independent pixels: 800 wide at scale_factor 1.5 is 1200 device
// pixels.
void MainWindow::register_operations(PlatformOperations& operations) {
  using Args = const QJsonObject&;
  auto ok = [](QJsonValue v = QJsonValue::Null) { return CommandOutcome::success(std::move(v)); };
  auto size_of = [](const QSize& s) {
    return QJsonObject{{QStringLiteral("width"), s.width()}, {QStringLiteral("height"), s.height()}};
  };
  auto point_of = [](const QPoint& p) {
    return QJsonObject{{QStringLiteral("x"), p.x()}, {QStringLiteral("y"), p.y()}};
  };
  auto monitor_of = [](const QScreen* screen) -> QJsonValue {
    // Null for a point that lies on no screen, for example in a gap between monitors of different
    // heights.
    if (!screen) return QJsonValue::Null;
    const QRect g = screen->geometry();
    return QJsonObject{
        {QStringLiteral("name"), screen->name()},
        {QStringLiteral("position"), QJsonObject{{QStringLiteral("x"), g.x()}, {QStringLiteral("y"), g.y()}}},
        {QStringLiteral("size"),
         QJsonObject{{QStringLiteral("width"), g.width()}, {QStringLiteral("height"), g.height()}}},
        {QStringLiteral("scaleFactor"), screen->devicePixelRatio()}};
  };

  // The constant answers describe a window that is created frameless and resized by eventFilter.
  const std::initializer_list<std::pair<const char*, std::function<bool()>>> flags = {
      {"is_visible", [this] { return isVisible(); }},
      {"is_focused", [this] { return isActiveWindow(); }},
      {"is_minimized", [this] { return isMinimized(); }},
      {"is_maximized", [this] { return isMaximized(); }},
      {"is_fullscreen", [this] { return isFullScreen(); }},
      {"is_decorated", [] { return false; }},
      {"is_resizable", [] { return true; }},
      {"is_maximizable", [] { return true; }},
      {"is_minimizable", [] { return true; }},
      {"is_closable", [] { return true; }},
      {"is_enabled", [this] { return isEnabled(); }},
      {"is_always_on_top", [this] { return bool(windowFlags() & Qt::WindowStaysOnTopHint); }},
  };
  // `read` is copied into each handler, since the list ends with this function.
  for (const auto& [name, read] : flags)
    operations.add(QStringLiteral("window:") + QLatin1String(name),
                   [read = read](Args) { return CommandOutcome::success(read()); });

  operations.add(QStringLiteral("window:inner_size"), [this, ok, size_of](Args) { return ok(size_of(size())); });
  operations.add(QStringLiteral("window:outer_size"),
                 [this, ok, size_of](Args) { return ok(size_of(frameGeometry().size())); });
  operations.add(QStringLiteral("window:inner_position"),
                 [this, ok, point_of](Args) { return ok(point_of(geometry().topLeft())); });
  operations.add(QStringLiteral("window:outer_position"),
                 [this, ok, point_of](Args) { return ok(point_of(frameGeometry().topLeft())); });
  operations.add(QStringLiteral("window:scale_factor"), [this, ok](Args) { return ok(devicePixelRatioF()); });
  operations.add(QStringLiteral("window:title"), [this, ok](Args) { return ok(windowTitle()); });
  operations.add(QStringLiteral("window:theme"), [ok](Args) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    const bool dark = QGuiApplication::styleHints()->colorScheme() == Qt::ColorScheme::Dark;
#else
        // Before 6.5 the window background decides: lightness runs from 0 to 255, and the darker
        // half counts as dark.
        const bool dark = QGuiApplication::palette().window().color().lightness() < 128;
#endif
    return ok(dark ? QStringLiteral("dark") : QStringLiteral("light"));
  });
  operations.add(QStringLiteral("window:cursor_position"),
                 [ok, point_of](Args) { return ok(point_of(QCursor::pos())); });
  operations.add(QStringLiteral("window:current_monitor"),
                 [this, ok, monitor_of](Args) { return ok(monitor_of(screen())); });
  operations.add(QStringLiteral("window:primary_monitor"),
                 [ok, monitor_of](Args) { return ok(monitor_of(QGuiApplication::primaryScreen())); });
  operations.add(QStringLiteral("window:available_monitors"), [ok, monitor_of](Args) {
    QJsonArray list;
    for (const QScreen* s : QGuiApplication::screens()) list.append(monitor_of(s));
    return ok(list);
  });
  operations.add(QStringLiteral("window:monitor_from_point"), [ok, monitor_of](Args a) {
    return ok(monitor_of(
        QGuiApplication::screenAt(QPoint(a.value(QStringLiteral("x")).toInt(), a.value(QStringLiteral("y")).toInt()))));
  });

  operations.add(QStringLiteral("window:minimize"), [this, ok](Args) {
    showMinimized();
    return ok();
  });
  operations.add(QStringLiteral("window:unminimize"), [this, ok](Args) {
    // Clears just this flag, so a window that was maximised before comes back maximised;
    // showNormal() would lose that.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    return ok();
  });
  operations.add(QStringLiteral("window:toggle_maximize"), [this, ok](Args) {
    isMaximized() ? showNormal() : showMaximized();
    return ok();
  });
  operations.add(QStringLiteral("window:close"), [this, ok](Args) {
    close();
    return ok();
  });
  operations.add(QStringLiteral("window:show"), [this, ok](Args) {
    show();
    return ok();
  });
  operations.add(QStringLiteral("window:set_focus"), [this, ok](Args) {
    raise();
    activateWindow();
    return ok();
  });
  operations.add(QStringLiteral("window:request_user_attention"), [this, ok](Args) {
    // No duration is given, so the alert lasts until the window is activated; an active window
    // shows none.
    QApplication::alert(this);
    return ok();
  });
  operations.add(QStringLiteral("window:start_dragging"), [this, ok](Args) {
    // Must arrive while the button is still down; the window manager takes it from there.
    if (!windowHandle() || !windowHandle()->startSystemMove())
      return CommandOutcome::failure(
          QStringLiteral("window:start_dragging: the window system refused to move the window"));
    return ok();
  });
}

}  // namespace parlint
