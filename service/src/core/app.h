#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "auth/login_throttle.h"
#include "core/http.h"
#include "core/kept_answers.h"
#include "core/settings.h"
#include "core/workers.h"

class Hub;
struct VoiceRooms;
class ApiServer;
struct AccessCache;

// Shared state of one running service; everything runs on the one event-loop thread.
struct App {
  Settings settings;
  QSqlDatabase db;
  QByteArray jwtSecret;
  QByteArray storageSecret;  // signs upload policies and object addresses
  Router router;             // under /api
  Router webRouter;          // on the web origin: downloads and object storage
  QString origin;            // origin of the absolute addresses handed out
  qint64 lastStorageSweep = 0;
  Hub* hub = nullptr;
  // Password hashing runs here, off the event loop: two threads, a bounded queue.
  Workers passwordWorkers{2, 64};
  LoginThrottle loginThrottle{settings.loginFailuresPerAccount, settings.loginFailuresPerAddress,
                              settings.loginWindowSeconds};
  std::shared_ptr<VoiceRooms> voice;    // who sits in which voice room (voice/)
  std::shared_ptr<AccessCache> access;  // who may do what in which channel, kept between requests (model/perms)
  // The time rules that expire (timeouts) read; tests move it forward.
  std::function<QDateTime()> clock = [] { return QDateTime::currentDateTimeUtc(); };

  // The user id of a valid access token, or empty.
  QString authenticate(const QString& token) const;
  // Every request brings its token: one already checked is known by its text until it expires or a user row changes.
  struct SignedIn {
    QString userId;
    qint64 expires = 0;
  };
  mutable KeptAnswers<SignedIn> signedIn{{"users"}, 10'000};
  // The user and refresh family of a valid access token whose family has not been signed out or revoked.
  struct Session {
    QString userId;
    QString family;  // empty for tokens made before sessions carried it
  };
  std::optional<Session> live_session(const QString& token) const;
  // A fresh access token and a new refresh token of a new family (or of `family`).
  QJsonObject issue_session(const QString& userId, const QString& family = {});
};

// Owns the database, the HTTP server and the hub.
class Service {
 public:
  explicit Service(Settings settings);
  ~Service();
  // Opens storage and starts listening; returns false with a reason.
  bool start(QString* error);
  quint16 port() const { return port_; }
  // Tells hub clients to reconnect elsewhere, then stops listening.
  void shutdown();
  App& app() { return *app_; }
  // Set when the demo seed ran on this start: username -> generated password.
  const QList<QPair<QString, QString>>& seededCredentials() const { return seeded_; }

 private:
  std::unique_ptr<App> app_;
  std::unique_ptr<Hub> hub_;
  std::unique_ptr<ApiServer> server_;
  quint16 port_ = 0;
  QString connectionName_;
  QList<QPair<QString, QString>> seeded_;
};

// Demo data for a fresh data directory; returns the generated credentials.
QList<QPair<QString, QString>> seed_demo(App& app);
