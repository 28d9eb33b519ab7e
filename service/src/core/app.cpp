/*
 * Starts and stops one running service, and issues and checks its sessions. Service::start builds
 * things in the order they depend on each other: data directory and secrets, database, hub,
 * routes, optional demo data and finally the listener. A session is a signed access token plus a
 * refresh token, tied by a family id that is the sid claim in the first and the family column of
 * the second's row. authenticate answers from a cache where it can, while live_session goes to the
 * database each time and also asks whether the family is still alive.
 */
#include "core/app.h"

#include "core/body_guard.h"
#include "uploads/storage.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QSqlDatabase>
#include <QTcpServer>
#include <QUuid>

#include "core/crypto.h"
#include "core/db.h"
#include "core/hub.h"
#include "core/server.h"
#include "model/notify.h"
#include "routes.h"
#include "voice/voice.h"

// refresh has to come before find, so that answers kept from before a change to the users table
// are not used. Refresh families are not looked at here; live_session does that.
QString App::authenticate(const QString& token) const {
  const qint64 now = now_seconds();
  signedIn.refresh(db);
  // A kept token that has run out is answered with an empty id at once. The bound matches
  // verify_jwt: a token with exp 1000 passes at 999 and not at 1000.
  if (const SignedIn* kept = signedIn.find(token)) return kept->expires > now ? kept->userId : QString();
  const auto claims = crypto::verify_jwt(token, jwtSecret, now);
  if (!claims) return {};
  const QString sub = claims->value("sub").toString();
  Sql s(db, "SELECT 1 FROM users WHERE id = ?");
  s.bind(sub).exec();
  if (!s.next()) return {};
  // Only tokens that passed every check are kept; a refused one is verified anew each time.
  signedIn.insert(token, {sub, static_cast<qint64>(claims->value("exp").toDouble())});
  return sub;
}

std::optional<App::Session> App::live_session(const QString& token) const {
  const auto claims = crypto::verify_jwt(token, jwtSecret, now_seconds());
  if (!claims) return std::nullopt;
  Session s{claims->value("sub").toString(), claims->value("sid").toString()};
  Sql u(db, "SELECT 1 FROM users WHERE id = ?");
  u.bind(s.userId).exec();
  if (!u.next()) return std::nullopt;
  if (!s.family.isEmpty()) {
    // Signing out and a reused refresh token end the family: its access tokens open no new hub connection.
    Sql f(db, "SELECT 1 FROM refresh_tokens WHERE family = ? AND used_at IS NULL AND expires_at > ? LIMIT 1");
    // One unused, unexpired row is enough to keep the family alive; rows with used_at set do not
    // count.
    f.bind(s.family, now_seconds()).exec();
    if (!f.next()) return std::nullopt;
  }
  return s;
}

// This only adds a row: it neither looks up userId nor marks an earlier refresh token of the
// family as used.
QJsonObject App::issue_session(const QString& userId, const QString& family) {
  const qint64 now = now_seconds();
  const QString sid = family.isEmpty() ? crypto::random_token(16) : family;
  const QJsonObject claims{{"sub", userId},
                           {"sid", sid},
                           {"iat", now},
                           {"exp", now + settings.accessTokenTtlSeconds},
                           {"jti", crypto::random_token(12)}};
  const QString refresh = crypto::random_token(32);
  Sql s(db, "INSERT INTO refresh_tokens (token_hash, user_id, family, created_at, expires_at) VALUES (?, ?, ?, ?, ?)");
  // Only the hash is stored, so the returned object is the one place the plain refresh token
  // appears. created_at is ISO text, but expires_at is in epoch seconds because live_session
  // compares it with now_seconds().
  s.bind(crypto::sha256_hex(refresh), userId, sid, now_iso(), now + settings.refreshTokenTtlSeconds).exec();
  return QJsonObject{{"accessToken", crypto::sign_jwt(claims, jwtSecret)}, {"refreshToken", refresh}};
}

namespace {

// Signing secrets are made on first run and kept beside the database, readable by the owner only.
bool load_secret(const QString& dir, const QString& name, QByteArray* secret, QString* error) {
  QFile f(dir + "/" + name);
  if (f.exists()) {
    if (!f.open(QIODevice::ReadOnly)) {
      *error = "cannot read " + f.fileName();
      return false;
    }
    *secret = QByteArray::fromHex(f.readAll().trimmed());
    // 64 hex digits give the 32 bytes. fromHex skips other characters instead of failing, so the
    // length is what gets tested.
    if (secret->size() >= 32) return true;
    *error = f.fileName() + " is damaged; remove it to make a new one (signed addresses and sessions end)";
    return false;
  }
  *secret = crypto::random_bytes(32);
  // NewOnly fails if the file has appeared since exists() was asked, so a secret written in
  // between is not replaced.
  if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
    *error = "cannot create " + f.fileName();
    return false;
  }
  f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  f.write(secret->toHex());
  return f.flush();
}

}  // namespace

Service::Service(Settings settings) : app_(std::make_unique<App>()) {
  app_->settings = std::move(settings);
  // Qt registers database connections by name for the whole process, so a random name keeps two
  // services in one process apart.
  connectionName_ = "parlint-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The order matters: the server was given references to the hub and the App, and the hub one to
// the App, so each goes before what it refers to. The App's database handle is dropped before
// close_database, as Qt expects no handle in use when a connection is removed.
Service::~Service() {
  server_.reset();
  hub_.reset();
  app_->db = QSqlDatabase();
  app_.reset();
  close_database(connectionName_);
}

bool Service::start(QString* error) {
  if (!crypto::init()) {
    *error = "libsodium could not be initialised";
    return false;
  }
  const QString dir = app_->settings.dataDir;
  if (!QDir().mkpath(dir)) {
    *error = "cannot create the data directory " + dir;
    return false;
  }
  QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  if (!load_secret(dir, "jwt-secret", &app_->jwtSecret, error)) return false;
  if (!load_secret(dir, "storage-secret", &app_->storageSecret, error)) return false;
  // The App built its throttle from default settings, before the constructor moved the real ones
  // in, so it is made again here.
  app_->loginThrottle = LoginThrottle(app_->settings.loginFailuresPerAccount, app_->settings.loginFailuresPerAddress,
                                      app_->settings.loginWindowSeconds);
  if (app_->settings.releasesDir.isEmpty()) app_->settings.releasesDir = dir + "/releases";
  if (!open_database(dir + "/service.sqlite3", connectionName_, error)) return false;
  app_->db = QSqlDatabase::database(connectionName_, false);

  hub_ = std::make_unique<Hub>(*app_);
  app_->hub = hub_.get();
  App* app = app_.get();
  app_->voice = std::make_shared<VoiceRooms>();
  // Without its own secret the service signs join tokens no media server accepts: joins fail clearly.
  if (app_->settings.livekitApiSecret.isEmpty()) app_->settings.livekitApiSecret = crypto::random_token(32).toLatin1();
  // The plain app pointer stays valid because the destructor ends hub_ before app_. The two try
  // blocks are separate so that a failed presence notice does not leave the user sitting in a
  // voice room.
  hub_->onPresenceEdge = [app](const QString& userId, bool online) {
    try {
      emit_presence(*app, userId);
    } catch (const std::exception&) {}
    // The client is gone (closed, crashed, offline): so is its place in a voice room.
    try {
      if (!online) voice_drop_user(*app, userId);
    } catch (const std::exception&) {}
  };

  register_routes(*app_);

  // Seeding comes before the listener exists, so no request can arrive while the data is half
  // written.
  if (app_->settings.seedDemo) {
    try {
      seeded_ = seed_demo(*app_);
    } catch (const std::exception& e) {
      *error = QStringLiteral("demo seed failed: %1").arg(e.what());
      return false;
    }
  }

  server_ = std::make_unique<ApiServer>(*app_, *hub_);
  hub_->attach(*server_);
  // Our own listener sees each request's size before the HTTP server buffers its body.
  const qint64 apiLimit = app_->settings.maxBodyBytes;
  auto* listener = new BodyGuard(
      [apiLimit](const QString& path) { return path == kStorageUploadPath ? max_upload_body_bytes() : apiLimit; },
      origin_allowed, server_.get());
  // Clients open connections in bursts (a page load, many clients reconnecting at once); Qt's default backlog of 50
  // makes the kernel drop the rest, which clients see as connect timeouts seconds later.
  listener->setListenBacklogSize(1024);
  // With port 0 configured the system picks a free one, hence the read back from serverPort; a
  // port_ of 0 then only means that listening failed.
  port_ = listener->listen(QHostAddress::LocalHost, app_->settings.port) ? listener->serverPort() : 0;
  if (port_ != 0) server_->bind(listener);
  if (port_ == 0) {
    *error = QStringLiteral("cannot listen on 127.0.0.1:%1").arg(app_->settings.port);
    return false;
  }
  // Set after listening because the fallback address needs the port that was really bound.
  app_->origin = app_->settings.publicOrigin.isEmpty() ? QStringLiteral("http://127.0.0.1:%1").arg(port_)
                                                       : app_->settings.publicOrigin;
  return true;
}

// The null checks allow a call after a start that failed early. Only the listeners close here; the
// objects live on until the destructor.
void Service::shutdown() {
  if (hub_) hub_->close_all(true);
  if (server_)
    for (QTcpServer* s : server_->servers()) s->close();
}
