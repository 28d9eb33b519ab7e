// A desktop notification server for the end-to-end tests, on the session bus it is given.
// Prints one JSON line per notification shown ({"id", "summary", "body", "actions"}) and
// "ready" once it owns the name; a line "invoke ID ACTION" on stdin activates a notification.
// With --markup it says it reads markup in bodies, as many desktops' servers do.
#include <unistd.h>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QTextStream>
#include <cstdio>

// The class info fixes the D-Bus interface name under which the slots are exported. Without it Qt
// would derive a name from the class, and calls addressed to org.freedesktop.Notifications would
// find no matching interface.
class NotificationServer : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
 public:
  explicit NotificationServer(bool markup) : markup_(markup) {}

 public slots:
  QStringList GetCapabilities() {
    QStringList caps{QStringLiteral("actions"), QStringLiteral("body")};
    if (markup_) caps << QStringLiteral("body-markup");
    return caps;
  }
  uint Notify(const QString&, uint, const QString&, const QString& summary, const QString& body,
              const QStringList& actions, const QVariantMap&, int) {
    // The pre-increment makes the first id 1. The second argument is ignored, so a call that asks
    // to replace an earlier notification still gets a new id and its own JSON line.
    const uint id = ++last_;
    const QJsonObject line{{QStringLiteral("id"), static_cast<qint64>(id)},
                           {QStringLiteral("summary"), summary},
                           {QStringLiteral("body"), body},
                           {QStringLiteral("actions"), QJsonArray::fromStringList(actions)}};
    std::printf("%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
    // Output to a pipe is block buffered, so without the flush a test waiting for this line could
    // hang.
    std::fflush(stdout);
    return id;
  }
  void CloseNotification(uint) {}
  // Qt sends the return value as the first out argument and the reference parameters after it, so
  // the reply reads "e2e", "test", "1", "1.2".
  QString GetServerInformation(QString& vendor, QString& version, QString& spec_version) {
    vendor = QStringLiteral("test");
    version = QStringLiteral("1");
    spec_version = QStringLiteral("1.2");
    return QStringLiteral("e2e");
  }

 private:
  bool markup_;
  uint last_ = 0;
};

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QDBusConnection bus = QDBusConnection::sessionBus();
  NotificationServer server(app.arguments().contains(QStringLiteral("--markup")));
  // The object is registered before the name, so a client that sees the name appear can already
  // call it. Registration of the name fails when another server owns it.
  if (!bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server, QDBusConnection::ExportAllSlots) ||
      !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
    std::fprintf(stderr, "notification server: cannot take the name\n");
    return 1;
  }
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QTextStream in(stdin);
  QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
    const QString line = in.readLine();
    // A null line means end of input, so closing stdin stops the server. A blank line is not null,
    // splits into no parts and is ignored.
    if (line.isNull()) {
      app.quit();
      return;
    }
    const QStringList parts = line.split(u' ', Qt::SkipEmptyParts);
    if (parts.size() == 3 && parts[0] == QLatin1String("invoke")) {
      QDBusMessage signal =
          QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                     QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"));
      // "invoke 3 default" sends the unsigned id 3 and the string "default". The conversion
      // matters because the signal carries an unsigned integer first, not text.
      signal.setArguments({parts[1].toUInt(), parts[2]});
      bus.send(signal);
    }
  });
  std::printf("ready\n");
  std::fflush(stdout);
  return app.exec();
}

#include "notification_server.moc"
