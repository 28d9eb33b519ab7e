#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// Runtime settings, from the command line or PARLINT_SERVICE_* environment variables.
struct Settings {
  quint16 port = 8787;
  QString dataDir;
  QString webRoot;
  QString releasesDir;   // empty: <dataDir>/releases
  QString publicOrigin;  // origin put in the addresses the service hands out; empty: http://127.0.0.1:PORT
  int accessTokenTtlSeconds = 900;
  int refreshTokenTtlSeconds = 30 * 24 * 3600;
  int handoffTtlSeconds = 120;
  qint64 maxBodyBytes = 1024 * 1024;
  bool linkPreviewAllowPrivate = false;
  int linkPreviewTimeoutMs = 4000;
  qint64 linkPreviewMaxBytes = 512 * 1024;
  bool seedDemo = false;
  // Argon2id cost; tests lower it so registering many users stays quick.
  bool fastPasswordHashing = false;
  // Failed sign-ins allowed per account and per address within the window before attempts wait.
  int loginFailuresPerAccount = 10;
  int loginFailuresPerAddress = 50;
  int loginWindowSeconds = 900;
  // The LiveKit media server voice joins are sent to; its API key and secret sign the join tokens.
  QString livekitUrl = "ws://127.0.0.1:7880";
  QString livekitApiKey = "parlint-local";
  QByteArray livekitApiSecret;  // empty: a random one per run, so no media server accepts the tokens
};

QString settings_usage();
// Parses arguments over environment defaults; returns an error text on bad input.
std::optional<QString> parse_settings(const QStringList& args, Settings& out, bool& wantHelp);
QString default_data_dir();
