// The keyring store against a real gnome-keyring on a private session bus, under its own X
// display: unlocked, locked and missing keyrings, and nothing secret in the log.
#include "parlint/services/secret_store.h"
#include "http_server.h"

#include <gtest/gtest.h>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QTemporaryDir>

using namespace parlint::services;
using parlint::test::waitFor;

namespace {

// Guards log_lines and the list behind it, since Qt may log from more than one thread.
QMutex log_mutex;
// Null outside a test, which makes capture() drop the message.
QStringList* log_lines = nullptr;

// A message handler is a plain function without a user pointer, hence the globals. Lines are kept
// as "category message" and not passed on to the earlier handler.
void capture(QtMsgType, const QMessageLogContext& context, const QString& message) {
  const QMutexLocker lock(&log_mutex);
  if (log_lines) log_lines->append(QString::fromUtf8(context.category ? context.category : "") + u' ' + message);
}

// A process kept for the test, read line by line from its standard output.
std::unique_ptr<QProcess> start(const QString& program, const QStringList& args, const QProcessEnvironment& env) {
  // Returns without waiting for the program to start; callers notice a failed start when the
  // expected output never comes.
  auto p = std::make_unique<QProcess>();
  p->setProcessEnvironment(env);
  p->start(program, args);
  return p;
}

// Asks politely, kills after five seconds, then waits again so the process is reaped. On a process
// that has already ended these calls do nothing, so the test may stop the keyring itself before
// TearDown does.
void stop(QProcess& p) {
  p.terminate();
  if (!p.waitForFinished(5000)) p.kill();
  p.waitForFinished();
}

// Builds the environment from the bottom up: directories, display, bus, then this process's own
// variables and the log capture. The keyring is left to the test, because its absence is one of
// the checked states.
class SecretStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home_.isValid());
    env_ = QProcessEnvironment::systemEnvironment();
    for (const char* dir : {"data", "config", "cache", "run"}) QDir(home_.path()).mkpath(QString::fromLatin1(dir));
    // The runtime directory must be open to its owner only.
    QFile::setPermissions(home_.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env_.insert("HOME", home_.path());
    env_.insert("XDG_DATA_HOME", home_.filePath("data"));
    env_.insert("XDG_CONFIG_HOME", home_.filePath("config"));
    env_.insert("XDG_CACHE_HOME", home_.filePath("cache"));
    env_.insert("XDG_RUNTIME_DIR", home_.filePath("run"));

    // A display, so that a prompt (which must never come) would have somewhere to appear.
    xvfb_ = start("Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "640x480x24"}, env_);
    ASSERT_TRUE(waitFor([this] { return xvfb_->canReadLine(); }, 20000)) << "Xvfb did not report its display";
    // With -displayfd the X server picks a free display and prints its number once it is ready:
    // "5" and a line break become ":5".
    env_.insert("DISPLAY", ":" + QString::fromUtf8(xvfb_->readLine()).trimmed());

    // A session bus that activates nothing: a keyring is there only while the test runs one.
    const QString config = home_.filePath("bus.conf");
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>)");
    // Closing flushes the text to disk before the daemon is told to read it.
    file.close();
    // --nofork keeps the daemon a direct child, so stop() reaches it; its first output line is the
    // address.
    bus_ = start("dbus-daemon", {"--config-file=" + config, "--print-address=1", "--nofork"}, env_);
    ASSERT_TRUE(waitFor([this] { return bus_->canReadLine(); })) << "no bus";
    address_ = QString::fromUtf8(bus_->readLine()).trimmed();
    env_.insert("DBUS_SESSION_BUS_ADDRESS", address_);
    // The store under test reads the session bus of this process.
    for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "XDG_RUNTIME_DIR", "XDG_DATA_HOME", "HOME"})
      saved_.append({name, qgetenv(name)});
    // The old values are all saved before the first is overwritten. Each of these names was
    // inserted into env_ above.
    for (const auto& [name, _] : saved_) qputenv(name, env_.value(QString::fromLatin1(name)).toUtf8());

    lines_.clear();
    // The list is in place before the handler that writes to it is installed.
    log_lines = &lines_;
    previous_handler_ = qInstallMessageHandler(capture);
  }

  // GoogleTest runs this even after SetUp fails, so each process may be null. The handler comes
  // off before its list is detached, and the programs stop in reverse order of need: keyring, bus,
  // display.
  void TearDown() override {
    qInstallMessageHandler(previous_handler_);
    log_lines = nullptr;
    if (keyring_) stop(*keyring_);
    if (bus_) stop(*bus_);
    if (xvfb_) stop(*xvfb_);
    for (const auto& [name, value] : saved_) {
      // qgetenv returns a null array for an unset variable, which is different from one set to
      // nothing, so the two are restored differently.
      if (value.isNull())
        qunsetenv(name);
      else
        qputenv(name, value);
    }
  }

  // gnome-keyring with its login keyring created and unlocked by `password`.
  void start_keyring(const QByteArray& password) {
    keyring_ = start("gnome-keyring-daemon", {"--foreground", "--components=secrets", "--unlock"}, env_);
    ASSERT_TRUE(keyring_->waitForStarted());
    keyring_->write(password);
    // The daemon reads the password up to the end of its input, so it would wait on without this.
    keyring_->closeWriteChannel();
    const QDBusConnection bus = QDBusConnection::connectToBus(address_, QStringLiteral("keyring-probe"));
    QDBusObjectPath login;
    // Polls because the daemon needs time: until it owns its name the call returns an error, and
    // the path "/" means that no collection has the alias yet. Both count as not ready.
    ASSERT_TRUE(waitFor([&] {
      QDBusMessage read = QDBusMessage::createMethodCall("org.freedesktop.secrets", "/org/freedesktop/secrets",
                                                         "org.freedesktop.Secret.Service", "ReadAlias");
      read << QStringLiteral("default");
      const QDBusMessage reply = bus.call(read, QDBus::Block, 1000);
      if (reply.type() != QDBusMessage::ReplyMessage) return false;
      login = reply.arguments().value(0).value<QDBusObjectPath>();
      return login.path() != QStringLiteral("/");
    })) << "the keyring has no login collection";
    // As a desktop session leaves it: the login keyring is the default one.
    QDBusMessage alias = QDBusMessage::createMethodCall("org.freedesktop.secrets", "/org/freedesktop/secrets",
                                                        "org.freedesktop.Secret.Service", "SetAlias");
    alias << QStringLiteral("default") << QVariant::fromValue(login);
    ASSERT_EQ(bus.call(alias).type(), QDBusMessage::ReplyMessage);
  }

  // Needs a running keyring whose default alias is set. Lock takes a list of paths, so the alias
  // is first resolved to its collection.
  void lock_default_collection() {
    const QDBusConnection bus = QDBusConnection::connectToBus(address_, QStringLiteral("keyring-probe"));
    QDBusMessage read = QDBusMessage::createMethodCall("org.freedesktop.secrets", "/org/freedesktop/secrets",
                                                       "org.freedesktop.Secret.Service", "ReadAlias");
    read << QStringLiteral("default");
    const QDBusObjectPath collection = bus.call(read).arguments().value(0).value<QDBusObjectPath>();
    QDBusMessage lock = QDBusMessage::createMethodCall("org.freedesktop.secrets", "/org/freedesktop/secrets",
                                                       "org.freedesktop.Secret.Service", "Lock");
    lock << QVariant::fromValue(QList<QDBusObjectPath>{collection});
    ASSERT_EQ(bus.call(lock).type(), QDBusMessage::ReplyMessage);
  }

  QString joined_log() {
    // Messages may still be arriving from other threads while the list is joined.
    const QMutexLocker lock(&log_mutex);
    return lines_.join(u'\n');
  }

  // Declared first and so destroyed last, after the processes that keep files in it.
  QTemporaryDir home_;
  QProcessEnvironment env_;
  QString address_;
  std::unique_ptr<QProcess> xvfb_, bus_, keyring_;
  // The names are string literals, so keeping bare pointers is enough.
  QList<std::pair<const char*, QByteArray>> saved_;
  QStringList lines_;
  QtMessageHandler previous_handler_ = nullptr;
};

}  // namespace

TEST_F(SecretStoreTest, KeepsTheTokenOnlyWhileAnUnlockedKeyringAnswersAndNeverLogsIt) {
  // One store object lives through all the phases, so it has to notice a keyring that appears,
  // locks and goes away after it was made.
  const auto store = make_secret_service_store(QStringLiteral("com.dorn.parlint.test"));
  // Both tokens begin with "rt-", so one search of the log covers either of them.
  const QString token = QStringLiteral("rt-4f1c9e-very-secret-refresh-token");
  const QString second = QStringLiteral("rt-8a77d0-the-rotated-refresh-token");
  QElapsedTimer clock;
  clock.start();

  // No keyring on the bus yet: every call fails plainly (the client keeps its own storage then).
  EXPECT_EQ(store->store(QStringLiteral("refreshToken"), token).error(), kSecretStoreUnavailable);
  EXPECT_EQ(store->load(QStringLiteral("refreshToken")).error(), kSecretStoreUnavailable);
  EXPECT_EQ(store->clear(QStringLiteral("refreshToken")).error(), kSecretStoreUnavailable);

  // Unlocked: store, replace, load, clear; clearing twice is fine.
  start_keyring("keyring-password");
  ASSERT_TRUE(store->store(QStringLiteral("refreshToken"), token).ok());
  auto loaded = store->load(QStringLiteral("refreshToken"));
  ASSERT_TRUE(loaded.ok()) << loaded.error().toStdString();
  EXPECT_EQ(loaded.value(), std::optional<QString>(token));
  ASSERT_TRUE(store->store(QStringLiteral("refreshToken"), second).ok());
  EXPECT_EQ(store->load(QStringLiteral("refreshToken")).value(), std::optional<QString>(second));
  // An unknown key is a success without a value, which keeps "nothing saved" apart from "could not
  // look".
  EXPECT_EQ(store->load(QStringLiteral("other")).value(), std::nullopt);
  ASSERT_TRUE(store->clear(QStringLiteral("refreshToken")).ok());
  EXPECT_EQ(store->load(QStringLiteral("refreshToken")).value(), std::nullopt);
  EXPECT_TRUE(store->clear(QStringLiteral("refreshToken")).ok());

  // Locked: refused at once, never a prompt (which would wait for a user forever).
  ASSERT_TRUE(store->store(QStringLiteral("refreshToken"), token).ok());
  // A token was stored again just before this, so the refusals below come from the lock and not
  // from an empty keyring.
  lock_default_collection();
  EXPECT_EQ(store->store(QStringLiteral("refreshToken"), second).error(), kSecretStoreLocked);
  EXPECT_EQ(store->load(QStringLiteral("refreshToken")).error(), kSecretStoreLocked);
  EXPECT_EQ(store->clear(QStringLiteral("refreshToken")).error(), kSecretStoreLocked);

  // The keyring goes away.
  stop(*keyring_);
  // Once the keyring is gone, the error is the same as before it was started.
  EXPECT_EQ(store->load(QStringLiteral("refreshToken")).error(), kSecretStoreUnavailable);
  // Bounds all phases together: a call left waiting on a prompt would run past it.
  EXPECT_LT(clock.elapsed(), 60000);

  const QString log = joined_log();
  // Shows that the capture works; without it the next check would also pass on an empty log.
  EXPECT_TRUE(log.contains(QStringLiteral("secret store failed"))) << log.toStdString();
  EXPECT_FALSE(log.contains(QStringLiteral("rt-"))) << log.toStdString();
}
