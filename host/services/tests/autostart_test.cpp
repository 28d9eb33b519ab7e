/*
 * Drives Autostart against a real desktop entry in a temporary folder: it is written, altered from
 * outside and removed, and each step is checked through is_enabled() or the file itself. ScopedEnv
 * is declared after the QTemporaryDir it points at, so the variable gets its old value back before
 * the folder is deleted. The environment belongs to the whole process, so the redirection reaches
 * any code that reads the variable meanwhile.
 */
#include "parlint/services/autostart.h"
#include "http_server.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace parlint::services;

namespace {

// Points XDG_CONFIG_HOME at a temporary folder for one test.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const QByteArray& value)
      : name_(name), old_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name)) {
    qputenv(name, value);
  }
  ~ScopedEnv() {
    if (had_)
      qputenv(name_, old_);
    else
      qunsetenv(name_);
  }

 private:
  // Kept as a pointer, not a copy: the name must outlive the object, as a string literal does.
  const char* name_;
  QByteArray old_;
  // qgetenv gives an empty array for an unset variable and for an empty one alike; this flag tells
  // them apart on restore.
  bool had_;
};

TEST(Autostart, EnableWritesHiddenLaunchDisableRemoves) {
  QTemporaryDir config;
  ScopedEnv env("XDG_CONFIG_HOME", config.path().toUtf8());
  const Autostart autostart(DesktopApp{"com.dorn.parlint.beta", "Parlint", "/opt/Parlint Beta/parlint", ""});
  const QString entry = config.path() + "/autostart/com.dorn.parlint.beta.desktop";
  EXPECT_EQ(autostart.entry_path(), entry);

  ASSERT_TRUE(autostart.is_enabled().ok());
  EXPECT_FALSE(autostart.is_enabled().value());

  ASSERT_TRUE(autostart.enable().ok());
  QFile f(entry);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(f.readAll());
  EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
  EXPECT_TRUE(text.contains("\nExec=\"/opt/Parlint Beta/parlint\" \"--hidden\"\n")) << text.toStdString();
  EXPECT_TRUE(text.contains("\nType=Application\n"));
  EXPECT_TRUE(autostart.is_enabled().value());

  // Switched off from the desktop's own settings: reported off, and enabling again turns it on.
  f.close();
  // Appending leaves the entry in place, so is_enabled() has to judge by its content, not by its
  // existence.
  ASSERT_TRUE(f.open(QIODevice::Append));
  f.write("Hidden=true\n");
  f.close();
  EXPECT_FALSE(autostart.is_enabled().value());
  ASSERT_TRUE(autostart.enable().ok());
  EXPECT_TRUE(autostart.is_enabled().value());

  ASSERT_TRUE(autostart.disable().ok());
  EXPECT_FALSE(QFile::exists(entry));
  EXPECT_FALSE(autostart.is_enabled().value());
  EXPECT_TRUE(autostart.disable().ok());  // already off
}

TEST(Autostart, UnwritableConfigFails) {
  QTemporaryDir config;
  QFile blocker(config.path() + "/autostart");  // a file where the folder should be
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  ScopedEnv env("XDG_CONFIG_HOME", config.path().toUtf8());
  const Autostart autostart(DesktopApp{"com.dorn.parlint.beta", "Parlint", "/usr/bin/parlint", ""});
  EXPECT_EQ(autostart.enable().error(), "Otomatik başlatma açılamadı.");
}

}  // namespace
