// Global shortcuts on Wayland through the desktop portal: the compositor
// owns the key combinations and reports activations over D-Bus.
#include "global_shortcuts_backend.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QTimer>

namespace {

// One entry of the list sent with BindShortcuts: the id that comes back in the activation signals,
// and a map of named options.
struct PortalShortcut {
  QString id;
  QVariantMap properties;
};

// Writes the entry as the D-Bus structure (sa{sv}). The field order has to match the reader below,
// because D-Bus structures carry no field names.
QDBusArgument& operator<<(QDBusArgument& a, const PortalShortcut& s) {
  a.beginStructure();
  a << s.id << s.properties;
  a.endStructure();
  return a;
}

const QDBusArgument& operator>>(const QDBusArgument& a, PortalShortcut& s) {
  a.beginStructure();
  a >> s.id >> s.properties;
  a.endStructure();
  return a;
}

}  // namespace

// Has to stand at global scope, since the macro specialises a Qt template; that is why the unnamed
// namespace is closed before it and opened again afterwards.
Q_DECLARE_METATYPE(PortalShortcut)

namespace parlint::services {
namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
constexpr int kResponseTimeoutMs = 120000;  // the desktop may ask the user first

// Builds the preferred trigger: modifiers in a fixed order, then the key under its XKB name. Keys
// missing from the table keep their spelling and a single letter goes to lower case, so
// Control+Shift+K gives "CTRL+SHIFT+k" and Alt+PageUp gives "ALT+Page_Up".
QString trigger(const ParsedShortcut& combo) {
  static const QHash<QString, QString> names{{"Space", "space"},
                                             {"Enter", "Return"},
                                             {"Backspace", "BackSpace"},
                                             {"PageUp", "Page_Up"},
                                             {"PageDown", "Page_Down"}};
  QStringList parts;
  if (combo.control) parts << QStringLiteral("CTRL");
  if (combo.alt) parts << QStringLiteral("ALT");
  if (combo.shift) parts << QStringLiteral("SHIFT");
  QString key = names.value(combo.key, combo.key);
  if (key.size() == 1) key = key.toLower();
  parts << key;
  return parts.join(u'+');
}

// The token ends up as the last element of an object path, where only letters, digits and
// underscores are allowed; a plain word followed by a decimal number meets that.
QString token() { return QStringLiteral("parlint%1").arg(QRandomGenerator::global()->generate()); }

// Hands one D-Bus signal to a function.
class Relay : public QObject {
  Q_OBJECT
 public:
  explicit Relay(std::function<void(const QDBusMessage&)> f) : f_(std::move(f)) {}
 public slots:
  void receive(const QDBusMessage& m) { f_(m); }

 private:
  std::function<void(const QDBusMessage&)> f_;
};

class PortalBackend final : public ShortcutBackend {
  Q_OBJECT
 public:
  explicit PortalBackend(QDBusConnection bus) : bus_(std::move(bus)) {
    // Both types must be registered before bind() puts the list into a message, as Qt could not
    // marshal it otherwise.
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
    bus_.connect(kService, kPath, kInterface, QStringLiteral("Activated"), this, SLOT(onActivated(QDBusMessage)));
    bus_.connect(kService, kPath, kInterface, QStringLiteral("Deactivated"), this, SLOT(onDeactivated(QDBusMessage)));
  }
  ~PortalBackend() override { closeSession(); }

  QString name() const override { return QStringLiteral("portal"); }

  // Binds the whole set again with the new entry added; an id already present gets its combination
  // replaced. bind() closes the old session first, so after a failure the previous set has to be
  // bound anew. shortcuts_ changes only on success.
  Status grab(int id, const ParsedShortcut& combo) override {
    auto wanted = shortcuts_;
    wanted.insert(id, combo);
    if (!bind(wanted)) {
      bind(shortcuts_);  // keep what was registered before
      return Failure{QStringLiteral("Kısayol kaydedilemedi.")};
    }
    shortcuts_ = wanted;
    return Done{};
  }

  // An unknown id causes no D-Bus traffic. Removing the last entry hands bind() an empty set,
  // which just closes the session.
  void release(int id) override {
    if (!shortcuts_.remove(id)) return;
    bind(shortcuts_);
  }

 private slots:
  void onActivated(const QDBusMessage& m) { report(m, true); }
  void onDeactivated(const QDBusMessage& m) { report(m, false); }

 private:
  void report(const QDBusMessage& m, bool pressed) {
    const QList<QVariant> args = m.arguments();
    if (args.size() < 2 || args[0].value<QDBusObjectPath>().path() != session_) return;
    // The prefix is nine characters long, so "shortcut-12" yields 12. Text without a number yields
    // 0, and ids not in shortcuts_ are dropped by the next line.
    const int id = args[1].toString().mid(9).toInt();  // "shortcut-<id>"
    if (shortcuts_.contains(id) && onEvent) onEvent(id, pressed);
  }

  // Sends a portal request and waits for its Response; true on success.
  bool request(QDBusMessage call, const QString& handleToken, QVariantMap* results) {
    // The path of the request object is worked out in advance from the connection's unique name:
    // ":1.42" becomes "1_42", so the token parlint7 gives a path ending in request/1_42/parlint7.
    QString sender = bus_.baseService().mid(1);
    sender.replace(u'.', u'_');
    const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, handleToken);
    QEventLoop loop;
    // Counts as failure until a Response overwrites it, so a failed call or a timeout also returns
    // false.
    uint response = 2;
    Relay relay([&](const QDBusMessage& m) {
      const QList<QVariant> a = m.arguments();
      if (a.size() >= 2) {
        response = a[0].toUInt();
        if (results) *results = qdbus_cast<QVariantMap>(a[1]);
      }
      loop.quit();
    });
    // Subscribed before the call goes out, because the Response may follow the reply at once and
    // would otherwise be missed.
    bus_.connect(kService, path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"), &relay,
                 SLOT(receive(QDBusMessage)));
    // The reply only acknowledges the request, hence the short limit; the outcome arrives later as
    // the Response signal. The local loop waits for it and keeps handling other events meanwhile,
    // so this object's slots can run during the wait.
    const QDBusMessage reply = bus_.call(call, QDBus::Block, 10000);
    if (reply.type() == QDBusMessage::ReplyMessage) {
      // With the loop as context object, a timer still pending after an early Response is dropped
      // when the loop is destroyed.
      QTimer::singleShot(kResponseTimeoutMs, &loop, &QEventLoop::quit);
      loop.exec();
    }
    bus_.disconnect(kService, path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"),
                    &relay, SLOT(receive(QDBusMessage)));
    return response == 0;
  }

  // Does nothing without a session. The result of Close is ignored and session_ is cleared either
  // way, so a second call has no effect.
  void closeSession() {
    if (session_.isEmpty()) return;
    bus_.call(QDBusMessage::createMethodCall(kService, session_, QStringLiteral("org.freedesktop.portal.Session"),
                                             QStringLiteral("Close")),
              QDBus::Block, 5000);
    session_.clear();
  }

  // The portal binds a session's shortcuts once: a change opens a new session.
  bool bind(const QHash<int, ParsedShortcut>& shortcuts) {
    closeSession();
    if (shortcuts.isEmpty()) return true;
    const QString handle = token(), sessionToken = token();
    QDBusMessage create = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("CreateSession"));
    create << QVariantMap{{QStringLiteral("handle_token"), handle},
                          {QStringLiteral("session_handle_token"), sessionToken}};
    QVariantMap results;
    if (!request(create, handle, &results)) return false;
    // A string in the portal's description; some send an object path.
    const QVariant handleValue = results.value(QStringLiteral("session_handle"));
    session_ = handleValue.canConvert<QDBusObjectPath>() && handleValue.userType() == qMetaTypeId<QDBusObjectPath>()
                   ? handleValue.value<QDBusObjectPath>().path()
                   : handleValue.toString();
    if (session_.isEmpty()) return false;

    QList<PortalShortcut> list;
    for (auto it = shortcuts.cbegin(); it != shortcuts.cend(); ++it)
      list << PortalShortcut{QStringLiteral("shortcut-%1").arg(it.key()),
                             {{QStringLiteral("description"), QStringLiteral("Bas-konuş")},
                              {QStringLiteral("preferred_trigger"), trigger(it.value())}}};
    // A fresh token per request, since it names the path on which request() listens; it must be
    // the same one that goes into the options below.
    const QString bindHandle = token();
    QDBusMessage bindCall =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("BindShortcuts"));
    bindCall << QVariant::fromValue(QDBusObjectPath(session_)) << QVariant::fromValue(list) << QString()
             << QVariantMap{{QStringLiteral("handle_token"), bindHandle}};
    // If this fails, session_ stays set, and the next bind() or the destructor closes that
    // session.
    return request(bindCall, bindHandle, nullptr);
  }

  QDBusConnection bus_;
  QString session_;
  QHash<int, ParsedShortcut> shortcuts_;
};

}  // namespace

std::unique_ptr<ShortcutBackend> make_portal_shortcut_backend(QDBusConnection bus, QString* error) {
  if (!bus.isConnected()) {
    if (error) *error = QStringLiteral("no session bus");
    return nullptr;
  }
  // Reading the version property is only a probe: an error reply means the interface cannot be
  // used, and the number itself is ignored.
  QDBusMessage get = QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                    QStringLiteral("Get"));
  get << kInterface << QStringLiteral("version");
  const QDBusMessage reply = bus.call(get, QDBus::Block, 3000);
  if (reply.type() != QDBusMessage::ReplyMessage) {
    if (error) *error = QStringLiteral("the desktop portal offers no global shortcuts");
    return nullptr;
  }
  return std::make_unique<PortalBackend>(std::move(bus));
}

}  // namespace parlint::services

#include "global_shortcuts_portal.moc"
