#pragma once

#include "parlint/services/result.h"

#include <QDBusConnection>
#include <QHash>
#include <QJsonObject>
#include <QMutex>
#include <QObject>
#include <QStringList>

#include <optional>

namespace parlint::services {

struct NotificationAction {
  QString id;     // e.g. "open-notification"
  QString title;  // e.g. "Aç"
  bool foreground = false;
};

struct NotificationActionType {
  QString id;  // e.g. "parlint-notification-actions"
  QList<NotificationAction> actions;
};

struct NotificationRequest {
  QString title;
  QString body;
  QJsonObject extra;                    // handed back with an activation
  std::optional<QString> actionTypeId;  // a registered action type
};

// Desktop notifications over org.freedesktop.Notifications.
class DesktopNotifications : public QObject {
  Q_OBJECT
 public:
  explicit DesktopNotifications(QDBusConnection bus = QDBusConnection::sessionBus(),
                                QString appName = QStringLiteral("Parlint"),
                                QString desktopEntry = QStringLiteral("com.dorn.parlint.beta"),
                                QObject* parent = nullptr);

  // "granted" when a notification server is reachable, else "denied".
  QString permission_state() const;
  QString request_permission() const;  // nothing to ask on this desktop

  // Replaces the registered action types.
  void register_action_types(const QList<NotificationActionType>& types);

  // Shows a notification; its id on the server. Callable from any thread;
  // waits for the server's answer (at most a few seconds).
  Result<quint32> show(const NotificationRequest& request);

  // `&`, `<` and `>` as entities, for servers that read markup in bodies.
  static QString escape_body_markup(const QString& body);

 signals:
  // The user activated a notification: "default" (the notification itself)
  // or an action id such as "open-notification", with its extra data.
  void activated(const QString& actionId, const QJsonObject& extra);

 private slots:
  void onActionInvoked(uint id, const QString& actionKey);
  void onNotificationClosed(uint id, uint reason);

 private:
  QStringList capabilities();

  QDBusConnection bus_;
  QString appName_;
  QString desktopEntry_;
  QMutex mutex_;
  QHash<QString, NotificationActionType> actionTypes_;
  QHash<quint32, QJsonObject> shown_;  // extra data of the notifications on screen
  std::optional<QStringList> capabilities_;
};

}  // namespace parlint::services
