/*
 * Runs the portal backend of GlobalShortcuts against a fake portal on a private bus. Registering
 * or unregistering a shortcut leads to a BindShortcuts call, which the portal records and answers;
 * the test reads the record to learn the session and the ids, then sends activation signals for
 * them. Each fixture test has its own bus, portal and thread, and the portal's mutex covers the
 * state that both threads use. The last test leaves the bus without a portal.
 */
#include "http_server.h"
#include "parlint/services/global_shortcuts.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QThread>

#include <gtest/gtest.h>

using namespace parlint::services;
using parlint::test::waitFor;

namespace {

const QString kPortalPath = "/org/freedesktop/portal/desktop";

// The desktop portal's global-shortcut requests as a Wayland desktop answers them.
class FakePortal : public QDBusVirtualObject {
 public:
  // One BindShortcuts call with its whole set of shortcuts, kept even when the answer is a
  // refusal.
  struct Bind {
    QString session;
    // A QMap sorts by id, so values() follows the ids and not the order in which the shortcuts
    // were sent.
    QMap<QString, QString> triggers;  // shortcut id -> preferred trigger
  };
  QMutex mutex;
  QList<Bind> binds;
  QStringList closed;
  uint bindResponse = 0;  // 0 accepted, 1 refused by the user

  QString introspect(const QString&) const override { return {}; }

  // Returning false makes QtDBus answer with an error for an unknown method. The lock is held for
  // the whole call, so a test never sees half a record.
  bool handleMessage(const QDBusMessage& m, const QDBusConnection& c) override {
    QMutexLocker lock(&mutex);
    // Object paths allow neither ':' nor '.', so the sender ":1.42" becomes "1_42".
    const QString sender = QString(m.service()).mid(1).replace('.', '_');
    const QVariantList args = m.arguments();
    if (m.member() == "Get") {
      // Whatever property is asked for, the answer is 1, wrapped in a variant as Properties.Get
      // requires.
      c.send(m.createReply(QVariant::fromValue(QDBusVariant(uint(1)))));
    } else if (m.member() == "CreateSession") {
      // A map argument arrives still marshalled, hence qdbus_cast and not a plain conversion.
      const QVariantMap options = qdbus_cast<QVariantMap>(args[0]);
      const QString session = kPortalPath + "/session/" + sender + "/" + options["session_handle_token"].toString();
      respond(c, m, sender, options["handle_token"].toString(), 0, {{"session_handle", session}});
    } else if (m.member() == "BindShortcuts") {
      Bind bind{args[0].value<QDBusObjectPath>().path(), {}};
      const QDBusArgument list = args[1].value<QDBusArgument>();
      // The argument is read as a stream: each begin needs its matching end, and the id comes
      // before its properties.
      list.beginArray();
      while (!list.atEnd()) {
        QString id;
        QVariantMap props;
        list.beginStructure();
        list >> id >> props;
        list.endStructure();
        bind.triggers.insert(id, props["preferred_trigger"].toString());
      }
      list.endArray();
      // Recorded before the answer goes out, so a client that has its response can rely on
      // lastBind() finding this call.
      binds << bind;
      const QVariantMap options = qdbus_cast<QVariantMap>(args[3]);
      respond(c, m, sender, options["handle_token"].toString(), bindResponse, {});
    } else if (m.member() == "Close") {
      closed << m.path();
      c.send(m.createReply());
    } else {
      return false;
    }
    return true;
  }

 private:
  // Answers in the portal's two steps: the method reply names a request object, then a Response
  // signal on that path carries the outcome. With sender "1_42" and token "t" the path ends in
  // /request/1_42/t. The signal follows at once, so a client has to listen on that path before it
  // calls.
  static void respond(const QDBusConnection& c, const QDBusMessage& call, const QString& sender, const QString& token,
                      uint response, const QVariantMap& results) {
    const QString request = kPortalPath + "/request/" + sender + "/" + token;
    c.send(call.createReply(QVariant::fromValue(QDBusObjectPath(request))));
    QDBusMessage signal = QDBusMessage::createSignal(request, "org.freedesktop.portal.Request", "Response");
    signal << response << results;
    c.send(signal);
  }
};

class PortalShortcutsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(bus_.address.isEmpty());
    portal_.moveToThread(&thread_);
    thread_.start();
    QDBusConnection conn = QDBusConnection::connectToBus(bus_.address, "fake-portal");
    // SubPath also routes calls on the session paths below kPortalPath here, which is how Close
    // arrives.
    ASSERT_TRUE(conn.registerVirtualObject(kPortalPath, &portal_, QDBusConnection::SubPath));
    ASSERT_TRUE(conn.registerService("org.freedesktop.portal.Desktop"));
  }
  void TearDown() override {
    // Both names must be free again, or the next test would get these connections to a bus that is
    // gone.
    QDBusConnection::disconnectFromBus("fake-portal");
    QDBusConnection::disconnectFromBus("portal-client");
    thread_.quit();
    thread_.wait();
  }
  QDBusConnection client() { return QDBusConnection::connectToBus(bus_.address, "portal-client"); }
  // Needs at least one earlier bind; the copy stays valid while the portal goes on recording.
  FakePortal::Bind lastBind() {
    QMutexLocker lock(&portal_.mutex);
    return portal_.binds.back();
  }
  void activate(const QString& session, const QString& id, bool pressed) {
    QDBusMessage m = QDBusMessage::createSignal(kPortalPath, "org.freedesktop.portal.GlobalShortcuts",
                                                pressed ? "Activated" : "Deactivated");
    m << QVariant::fromValue(QDBusObjectPath(session)) << id << qulonglong(1) << QVariantMap();
    QDBusConnection(QStringLiteral("fake-portal")).send(m);
  }

  parlint::test::PrivateBus bus_;
  FakePortal portal_;
  QThread thread_;
};

TEST_F(PortalShortcutsTest, BindsThroughThePortalAndReportsActivations) {
  auto shortcuts = GlobalShortcuts::for_portal(client());
  ASSERT_EQ(shortcuts->backend_name(), "portal");
  QStringList seen;
  // Appends without a lock, so it relies on being called in the thread that runs waitFor.
  const auto record = [&](const QString& text, ShortcutState s) { seen << text + " " + shortcut_state_name(s); };

  ASSERT_TRUE(shortcuts->register_shortcut("CommandOrControl+Shift+K", record).ok());
  const FakePortal::Bind first = lastBind();
  ASSERT_EQ(first.triggers.size(), 1);
  EXPECT_EQ(first.triggers.first(), "CTRL+SHIFT+k");
  // The client chooses the ids, so the test takes this one from the record.
  const QString kId = first.triggers.firstKey();

  ASSERT_TRUE(shortcuts->register_shortcut("Alt+PageUp", record).ok());
  const FakePortal::Bind second = lastBind();
  // The second registration binds both shortcuts again in a new session, and the first session is
  // closed.
  EXPECT_EQ(QStringList(second.triggers.values()), (QStringList{"CTRL+SHIFT+k", "ALT+Page_Up"}));
  EXPECT_NE(second.session, first.session);
  {
    QMutexLocker lock(&portal_.mutex);
    EXPECT_EQ(portal_.closed, QStringList{first.session});
  }

  activate(first.session, kId, true);  // the closed session: ignored
  // Had the closed session's press been reported, two "Pressed" entries would come first and the
  // comparison below would fail.
  activate(second.session, kId, true);
  activate(second.session, kId, false);
  ASSERT_TRUE(waitFor([&] { return seen.size() >= 2; }));
  EXPECT_EQ(seen, (QStringList{"CommandOrControl+Shift+K Pressed", "CommandOrControl+Shift+K Released"}));

  seen.clear();
  // Unregistering binds the remaining shortcut again in yet another session.
  ASSERT_TRUE(shortcuts->unregister_shortcut("CommandOrControl+Shift+K").ok());
  const FakePortal::Bind third = lastBind();
  EXPECT_EQ(QStringList(third.triggers.values()), QStringList{"ALT+Page_Up"});
  const QString pageUpId = third.triggers.firstKey();
  activate(third.session, kId, true);  // no longer bound
  activate(third.session, pageUpId, true);
  ASSERT_TRUE(waitFor([&] { return !seen.isEmpty(); }));
  EXPECT_EQ(seen, QStringList{"Alt+PageUp Pressed"});
}

TEST_F(PortalShortcutsTest, RefusedBindingFailsAndKeepsTheOthers) {
  auto shortcuts = GlobalShortcuts::for_portal(client());
  ASSERT_TRUE(shortcuts->register_shortcut("Alt+Shift+V", {}).ok());
  {
    QMutexLocker lock(&portal_.mutex);
    // Set only after the first shortcut is accepted, so just the next bind is refused.
    portal_.bindResponse = 1;
  }
  EXPECT_EQ(shortcuts->register_shortcut("CommandOrControl+K", {}).error(), "Kısayol kaydedilemedi.");
  EXPECT_FALSE(shortcuts->is_registered("CommandOrControl+K"));
  EXPECT_TRUE(shortcuts->is_registered("Alt+Shift+V"));
}

TEST(PortalShortcutsRefusal, NoPortal) {
  parlint::test::PrivateBus bus;
  // The bus works but nobody owns the portal's name, so the backend is "none" and registering
  // returns an error.
  auto shortcuts = GlobalShortcuts::for_portal(QDBusConnection::connectToBus(bus.address, "no-portal"));
  EXPECT_EQ(shortcuts->backend_name(), "none");
  EXPECT_EQ(shortcuts->register_shortcut("Alt+Shift+V", {}).error(),
            "Bu masaüstünde global kısayollar kullanılamıyor.");
  QDBusConnection::disconnectFromBus("no-portal");
}

}  // namespace
