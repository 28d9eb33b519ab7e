#pragma once

#include "permissions.h"
#include "window_control.h"

#include <QPointer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>
#include <functional>

namespace parlint {

// True for URLs on the origin the client is served from.
bool is_same_origin(const QUrl& url, const QUrl& app_url);

// Media capture (microphone, camera, display) and notifications go to the app origin only;
// every other feature and every other origin is refused.
bool grants_feature(const QUrl& origin, QWebEnginePage::Feature feature, const QUrl& app_url);

// The page never leaves the app origin and opens no other windows; links leave
// through the host's external-link flow instead.
class AppPage : public QWebEnginePage {
  Q_OBJECT
 public:
  AppPage(QWebEngineProfile* profile, QUrl app_url, QObject* parent = nullptr);
  bool on_app_origin() const { return is_same_origin(url(), app_url_); }

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;
  QWebEnginePage* createWindow(WebWindowType type) override;

 private:
  void answer_permission(const QUrl& origin, Feature feature);
  void recover(RenderProcessTerminationStatus status, int exit_code);
  QUrl app_url_;
  QList<qint64> recoveries_;  // when the page was last loaded again after its process died (ms since epoch)
};

// Whether a page whose process just died is loaded again: not after a normal end, and not once it has died this
// often in the last minute (a page that dies at once would only spin).
bool should_recover(QWebEnginePage::RenderProcessTerminationStatus status, QList<qint64>& recoveries, qint64 now);

struct WindowEvents {
  std::function<void(const QString& name, const QJsonValue& payload)> emit_event;
};

// The frameless main window. Close requests send it away instead of closing; edge
// grips start a system resize since there is no native frame to grab.
class MainWindow : public QWidget {
  Q_OBJECT
 public:
  MainWindow(AppPage* page, TrayAvailability tray_available, bool developer_tools, QWidget* parent = nullptr);
  ~MainWindow() override;

  QWebEngineView& view() { return *view_; }
  void set_event_sink(std::function<void(const QString&, const QJsonValue&)> sink) { emit_event_ = std::move(sink); }
  // Window services of the page: "window:*" operations.
  void register_operations(PlatformOperations& operations);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Qt::Edges edges_at(const QPoint& global_pos) const;
  void emit_window_event(const QString& name, const QJsonValue& payload);

  QWebEngineView* view_;
  TrayAvailability tray_available_;
  std::function<void(const QString&, const QJsonValue&)> emit_event_;
  QPointer<QWidget> cursor_owner_;
  bool edge_cursor_ = false;
};

// Window size limits; the client's layout is designed for at least 900 × 600.
inline constexpr QSize main_window_size{1280, 800};
inline constexpr QSize main_window_minimum_size{900, 600};

}  // namespace parlint
