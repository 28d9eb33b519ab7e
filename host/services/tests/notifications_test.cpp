/*
 * Drives DesktopNotifications over a private bus where a fake server owns the
 * org.freedesktop.Notifications name. One bus, server and server thread serve the whole suite, so
 * recorded calls pile up across tests. Tests that talk to the server set its capabilities first,
 * then build the client object, show notifications and compare what Notify recorded. Activations
 * travel the other way: the test sends signals on the server's connection and spins its event loop
 * until the client object reports them.
 */
#include "parlint/services/notifications.h"
#include "http_server.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QMutex>
#include <QProcess>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

using namespace parlint::services;
using parlint::test::waitFor;

namespace {

struct NotifyCall {
  QString appName, summary, body;
  QStringList actions;
  QVariantMap hints;
};

// A notification server on the private bus; answers from its own thread.
class FakeNotificationServer : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
 public:
  QStringList caps;
  QList<NotifyCall> calls;
  // Guards caps and calls: the slots run on the server's thread while tests write and read both
  // from their own.
  mutable QMutex mutex;

 public slots:
  QStringList GetCapabilities() {
    QMutexLocker l(&mutex);
    return caps;
  }
  // The parameter types form the D-Bus signature, so the ones not recorded must stay in the list.
  // Ids follow the number of calls so far: the first is 101, the next 102, and none repeats
  // because calls is never emptied.
  uint Notify(const QString& appName, uint, const QString&, const QString& summary, const QString& body,
              const QStringList& actions, const QVariantMap& hints, int) {
    QMutexLocker l(&mutex);
    calls << NotifyCall{appName, summary, body, actions, hints};
    return uint(100 + calls.size());
  }
  void CloseNotification(uint) {}
  // QtDBus sends the returned string first and then each non-const reference argument, so the
  // reply holds four strings.
  QString GetServerInformation(QString& vendor, QString& version, QString& specVersion) {
    vendor = "test";
    version = "1";
    specVersion = "1.2";
    return "fake";
  }
};

class NotificationsTest : public ::testing::Test {
 protected:
  // The server moves to its thread before it is registered, because QtDBus delivers calls in the
  // thread an object lives in; a test thread blocked in a call can then still get its answer. The
  // object is exported before the name is claimed, so whoever sees the name finds the object.
  static void SetUpTestSuite() {
    bus_ = new parlint::test::PrivateBus;
    address_ = bus_->address;
    ASSERT_FALSE(address_.isEmpty());
    thread_ = new QThread;
    server_ = new FakeNotificationServer;
    server_->moveToThread(thread_);
    thread_->start();
    QDBusConnection conn = QDBusConnection::connectToBus(address_, "fake-server");
    ASSERT_TRUE(conn.isConnected());
    ASSERT_TRUE(conn.registerObject("/org/freedesktop/Notifications", server_, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(conn.registerService("org.freedesktop.Notifications"));
  }
  // Connections go first so no further call is queued; the thread must have ended before the
  // server living in it is deleted, and the bus goes last.
  static void TearDownTestSuite() {
    QDBusConnection::disconnectFromBus("fake-server");
    QDBusConnection::disconnectFromBus("client");
    thread_->quit();
    thread_->wait();
    delete server_;
    delete thread_;
    delete bus_;
  }
  // A name already in use gives back the existing connection, so the tests share one client
  // connection.
  static QDBusConnection client() { return QDBusConnection::connectToBus(address_, "client"); }
  static void setCaps(const QStringList& caps) {
    QMutexLocker l(&server_->mutex);
    server_->caps = caps;
  }
  // Returns a copy made under the lock. At least one Notify must have been recorded, as back() on
  // an empty list is undefined.
  static NotifyCall lastCall() {
    QMutexLocker l(&server_->mutex);
    return server_->calls.back();
  }
  static void emitSignal(const QString& name, const QVariantList& args) {
    QDBusMessage m =
        QDBusMessage::createSignal("/org/freedesktop/Notifications", "org.freedesktop.Notifications", name);
    m.setArguments(args);
    // Looks up the open connection by name, so the signal comes from the owner of the service
    // name.
    QDBusConnection(QStringLiteral("fake-server")).send(m);
  }

  static inline parlint::test::PrivateBus* bus_ = nullptr;
  static inline QString address_;
  static inline QThread* thread_ = nullptr;
  static inline FakeNotificationServer* server_ = nullptr;
};

TEST_F(NotificationsTest, NotifyCarriesTitleBodyHintsAndActions) {
  const QJsonObject extra{{"kind", "notification"}, {"notificationId", "n-1"}, {"serverId", "s-1"}};
  struct Case {
    const char* name;
    QStringList caps;
    std::optional<QString> actionType;
    QString body;
    QStringList actions;
  };
  // The first case offers an action type to a server without "actions" and expects none sent. The
  // second has no action type and still gets the "default" entry. Actions are flat id and label
  // pairs, so the third yields four strings.
  const QList<Case> cases{
      {"plain server", {"body"}, "parlint-notification-actions", "#genel: a < b && c > d", {}},
      {"markup server escapes",
       {"body", "body-markup", "actions"},
       std::nullopt,
       "#genel: a &lt; b &amp;&amp; c &gt; d",
       {"default", ""}},
      {"action type",
       {"body", "actions"},
       "parlint-notification-actions",
       "#genel: a < b && c > d",
       {"default", "", "open-notification", "Aç"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setCaps(c.caps);
    // Built after setCaps and anew for each case, so nothing learned about the previous server
    // carries over.
    DesktopNotifications notifications(client());
    EXPECT_EQ(notifications.permission_state(), "granted");
    notifications.register_action_types({{"parlint-notification-actions", {{"open-notification", "Aç", true}}}});
    const auto shown = notifications.show({"Pilot · Dev", "#genel: a < b && c > d", extra, c.actionType});
    ASSERT_TRUE(shown.ok()) << shown.error().toStdString();
    const NotifyCall call = lastCall();
    EXPECT_EQ(call.appName, "Parlint");
    EXPECT_EQ(call.summary, "Pilot · Dev");
    EXPECT_EQ(call.body, c.body);
    EXPECT_EQ(call.actions, c.actions);
    EXPECT_EQ(call.hints.value("desktop-entry").toString(), "com.dorn.parlint.beta");
    EXPECT_EQ(call.hints.value("urgency").toInt(), 1);
  }
}

TEST_F(NotificationsTest, ActivationReportsTheExtraData) {
  setCaps({"body", "actions"});
  DesktopNotifications notifications(client());
  notifications.register_action_types({{"parlint-notification-actions", {{"open-notification", "Aç", true}}}});
  QSignalSpy spy(&notifications, &DesktopNotifications::activated);
  const QJsonObject first{{"kind", "notification"}, {"notificationId", "n-1"}};
  const QJsonObject second{{"kind", "notification"}, {"notificationId", "n-2"}, {"channelId", "c-9"}};
  const auto a = notifications.show({"A", "a", first, "parlint-notification-actions"});
  const auto b = notifications.show({"B", "b", second, "parlint-notification-actions"});
  ASSERT_TRUE(a.ok() && b.ok());

  emitSignal("ActionInvoked", {uint(999), QString("default")});  // another application's notification
  emitSignal("ActionInvoked", {b.value(), QString("open-notification")});
  // Closing A must drop its extra data, while B stays known after its first action.
  emitSignal("NotificationClosed", {a.value(), uint(2)});
  emitSignal("ActionInvoked", {a.value(), QString("default")});  // closed: forgotten
  emitSignal("ActionInvoked", {b.value(), QString("default")});
  // Signals of one sender arrive in order: a wrongly reported one shows up among the two.
  ASSERT_TRUE(waitFor([&] { return spy.count() >= 2; }));
  ASSERT_EQ(spy.count(), 2);
  EXPECT_EQ(spy.at(0).at(0).toString(), "open-notification");
  EXPECT_EQ(spy.at(0).at(1).toJsonObject(), second);
  EXPECT_EQ(spy.at(1).at(0).toString(), "default");
  // Were A still remembered, its "default" would sit at index 1 with n-1 and fail here.
  EXPECT_EQ(spy.at(1).at(1).toJsonObject(), second);
}

TEST_F(NotificationsTest, NoServerMeansDenied) {
  // The separate name matters: "client" could return the live connection of the earlier tests.
  DesktopNotifications notifications(QDBusConnection::connectToBus(QString("unix:path=/nonexistent/bus"), "nobus"));
  EXPECT_EQ(notifications.permission_state(), "denied");
  EXPECT_FALSE(notifications.show({"t", "b", {}, std::nullopt}).ok());
}

}  // namespace

#include "notifications_test.moc"
