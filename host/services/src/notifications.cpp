/*
 * Shows desktop notifications through the freedesktop D-Bus service and reports clicks on them.
 * Showing one first asks the server what it supports, shapes body and actions to fit, then stores
 * the caller's extra data under the id the server returns. The signal handlers use that id to find
 * the data again and to forget it once the notification closes. One mutex guards the action types,
 * the cached capabilities and the table of shown notifications; it is not held during D-Bus calls
 * or while a signal is emitted.
 */
#include "parlint/services/notifications.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QMutexLocker>

namespace parlint::services {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
constexpr int kCallTimeoutMs = 5000;

QDBusMessage call(const QString& method) { return QDBusMessage::createMethodCall(kService, kPath, kInterface, method); }

}  // namespace

DesktopNotifications::DesktopNotifications(QDBusConnection bus, QString appName, QString desktopEntry, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), appName_(std::move(appName)), desktopEntry_(std::move(desktopEntry)) {
  bus_.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
               SLOT(onActionInvoked(uint, QString)));
  bus_.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
               SLOT(onNotificationClosed(uint, uint)));
}

QString DesktopNotifications::permission_state() const {
  // The interface pointer is null on a connection that is not open, so it is tested before use.
  QDBusConnectionInterface* iface = bus_.interface();
  if (!bus_.isConnected() || !iface) return QStringLiteral("denied");
  if (iface->isServiceRegistered(kService).value()) return QStringLiteral("granted");
  // A server that is not running yet still counts when the bus can start it on demand.
  const QDBusReply<QStringList> activatable = iface->call(QStringLiteral("ListActivatableNames"));
  return activatable.isValid() && activatable.value().contains(kService) ? QStringLiteral("granted")
                                                                         : QStringLiteral("denied");
}

// There is no prompt to show here, so asking for permission just reports the present state.
QString DesktopNotifications::request_permission() const { return permission_state(); }

// Replaces the whole set, so types missing from the new list are gone; for a repeated id the last
// one wins.
void DesktopNotifications::register_action_types(const QList<NotificationActionType>& types) {
  QMutexLocker lock(&mutex_);
  actionTypes_.clear();
  for (const NotificationActionType& t : types) actionTypes_.insert(t.id, t);
}

QString DesktopNotifications::escape_body_markup(const QString& body) {
  QString out = body;
  // The ampersand has to go first: otherwise "<" would become "&lt;" and then "&amp;lt;". In this
  // order "a<b&c" gives "a&lt;b&amp;c".
  out.replace(u'&', QStringLiteral("&amp;"))
      .replace(u'<', QStringLiteral("&lt;"))
      .replace(u'>', QStringLiteral("&gt;"));
  return out;
}

QStringList DesktopNotifications::capabilities() {
  {
    QMutexLocker lock(&mutex_);
    if (capabilities_) return *capabilities_;
  }
  const QDBusMessage reply = bus_.call(call(QStringLiteral("GetCapabilities")), QDBus::Block, kCallTimeoutMs);
  // A failed query is not cached, so the next call asks again; a good answer is kept for the life
  // of the object.
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  const QStringList caps = reply.arguments().front().toStringList();
  QMutexLocker lock(&mutex_);
  capabilities_ = caps;
  return caps;
}

Result<quint32> DesktopNotifications::show(const NotificationRequest& request) {
  const QStringList caps = capabilities();
  // Escaped only for servers that interpret markup; others would show the entities literally.
  const QString body = caps.contains(QStringLiteral("body-markup")) ? escape_body_markup(request.body) : request.body;
  QStringList actions;
  if (caps.contains(QStringLiteral("actions"))) {
    QMutexLocker lock(&mutex_);
    // The iterator points into actionTypes_, so the lock is held until the actions have been
    // copied. An unknown type id is treated like none.
    const auto type = request.actionTypeId ? actionTypes_.constFind(*request.actionTypeId) : actionTypes_.cend();
    const bool typed = type != actionTypes_.cend();
    // A click on the notification itself is the default action (no button).
    actions << QStringLiteral("default") << QString();
    if (typed)
      for (const NotificationAction& a : type->actions) actions << a.id << a.title;
  }
  QVariantMap hints;
  hints.insert(QStringLiteral("desktop-entry"), desktopEntry_);
  // The specification wants a byte here, hence uchar and not int; 1 is normal urgency.
  hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(1)));

  QDBusMessage msg = call(QStringLiteral("Notify"));
  // The argument types form the D-Bus signature, so the casts matter. Id 0 asks for a new
  // notification instead of replacing one, and -1 leaves the display time to the server.
  msg << appName_ << uint(0) << QString() << request.title << body << actions << hints << int(-1);
  const QDBusMessage reply = bus_.call(msg, QDBus::Block, kCallTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
    return Failure{QStringLiteral("Bildirim gösterilemedi.")};
  const quint32 id = reply.arguments().front().toUInt();
  QMutexLocker lock(&mutex_);
  shown_.insert(id, request.extra);
  return id;
}

void DesktopNotifications::onActionInvoked(uint id, const QString& actionKey) {
  QJsonObject extra;
  {
    QMutexLocker lock(&mutex_);
    const auto it = shown_.constFind(id);
    if (it == shown_.cend()) return;  // another application's notification
    extra = *it;
  }
  // Emitted from a copy after the lock is released, so a connected slot may call show() without
  // deadlocking.
  emit activated(actionKey, extra);
}

// The server announces closings to every client; removing an id that is not in the table does
// nothing.
void DesktopNotifications::onNotificationClosed(uint id, uint) {
  QMutexLocker lock(&mutex_);
  shown_.remove(id);
}

}  // namespace parlint::services
