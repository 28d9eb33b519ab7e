/*
 * Handles registration, login, token refresh, logout and the one-time codes that carry a browser
 * sign-in to the desktop app. Handlers check their input first and leave through fail() or
 * invalid_field(), whose exceptions become error replies. Register and login then pass the slow
 * password work to a worker pool and finish in a callback, while the others answer directly. The
 * successful sign-in paths end in session_for. Refresh tokens of one sign-in share a family, and
 * ending a session means ending that family.
 */
#include <QHttpServerRequest>
#include <QRegularExpression>
#include <QUuid>

#include "core/app.h"
#include "core/crypto.h"
#include "core/db.h"
#include "core/hub.h"
#include "legal/legal.h"
#include "model/records.h"
#include "routes.h"

namespace {

// Only do_refresh passes a family, which keeps the new refresh token tied to the one it replaces;
// the other callers leave it empty.
QJsonObject session_for(App& app, const QString& userId, const QString& family = {}) {
  QJsonObject s = app.issue_session(userId, family);
  s.insert("user", session_user_json(app, userId));
  return s;
}

// The password is not trimmed, unlike the other text fields, so spaces at its ends count. Lengths
// are in UTF-16 units, so an emoji outside the basic plane counts as two. The final dereference
// relies on invalid_field never returning.
QString checked_password(const Body& b) {
  const auto pw = b.optStr("password");
  if (!pw || pw->isEmpty()) invalid_field("password", "A password is required.", "auth.credential_required");
  if (pw->size() < 8) invalid_field("password", "The password must be at least 8 characters long.");
  if (pw->size() > 256) invalid_field("password", "The password must be at most 256 characters long.");
  return *pw;
}

// The name and the address may belong to two different accounts, so the query can return two rows
// and all are looked at. Each row says which of the two matched. The name is compared as given, so
// the caller must have lowercased it.
void require_free_name(App& app, const QString& username, const QString& email) {
  Sql taken(app.db,
            "SELECT username = ?, lower(email) = lower(?) FROM users WHERE username = ? OR lower(email) = lower(?)");
  taken.bind(username, email, username, email).exec();
  while (taken.next()) {
    if (taken.b(0)) fail(409, "auth.username_taken", "This username is taken.");
    if (taken.b(1)) fail(409, "auth.email_taken", "This e-mail address is already registered.");
  }
}

// Runs `work` on the password workers and answers with what `then` makes of its result (or the error it throws).
void off_the_loop(Ctx& ctx, std::function<QVariant()> work, std::function<Reply(const QVariant&)> then) {
  // Tested before defer(), so a full pool is answered as an ordinary 503 while the request is
  // still in the normal flow.
  if (!ctx.app.passwordWorkers.has_room())
    fail(503, "request.busy", "The service is busy. Try again shortly.", QJsonObject{{"retryAfterSeconds", 1}});
  std::shared_ptr<Deferred> deferred = ctx.defer();
  // The pool calls back on the thread that called run(), so `then` can use the database and the
  // throttle like any handler. The handler itself returned long ago, so errors thrown here have to
  // be turned into replies here. The captured pointer keeps the deferred reply alive until
  // finish().
  ctx.app.passwordWorkers.run(std::move(work), [deferred, then = std::move(then)](const QVariant& result) {
    Reply reply;
    try {
      reply = then(result);
    } catch (const ApiError& e) { reply = Reply::error(e); } catch (const std::exception&) {
      reply = Reply::error(ApiError(500, "request.internal_error", "The service could not complete the request."));
    }
    deferred->finish(reply);
  });
}

[[noreturn]] void too_many_attempts(qint64 wait) {
  fail(429, "auth.login_rate_limited", "Too many failed sign-in attempts. Try again later.",
       QJsonObject{{"retryAfterSeconds", wait}});
}

Reply do_register(Ctx& ctx) {
  App& app = ctx.app;
  const Body b = ctx.body();
  // A separator must stand between letters or digits, one at a time: night.owl matches, while
  // night..owl and .owl do not.
  static const QRegularExpression userRe("^[a-z0-9]+([._-]?[a-z0-9]+)*$");
  static const QRegularExpression mailRe(R"(^[^@\s]+@[^@\s]+\.[^@\s]+$)");
  // A missing field becomes an empty string and fails the length test. Names are stored in
  // lowercase, which is why login can compare them with lower(?).
  const QString username = b.optStr("username").value_or(QString()).trimmed().toLower();
  if (username.size() < 3 || username.size() > 32 || !userRe.match(username).hasMatch())
    invalid_field("username", "Use 3 to 32 lowercase letters, numbers and .-_ only.", "auth.username_invalid");
  const QString email = b.optStr("email").value_or(QString()).trimmed();
  if (email.size() > 254 || !mailRe.match(email).hasMatch())
    invalid_field("email", "The e-mail address is not valid.", "auth.email_invalid");
  const QString password = checked_password(b);
  QString displayName = b.optStr("displayName").value_or(QString()).trimmed();
  if (displayName.size() > 64) invalid_field("displayName", "The display name must be at most 64 characters long.");
  check_name_characters("displayName", displayName);
  if (displayName.isEmpty()) displayName = username;

  QHash<QString, QString> accepted;
  // Versions are kept by slug, so if a slug is sent twice the later version counts.
  for (const QJsonValue& v : b.array("acceptedLegalDocuments")) {
    const QJsonObject o = v.toObject();
    if (!v.isObject() || !o.value("slug").isString() || !o.value("version").isString())
      invalid_field("acceptedLegalDocuments", "Each accepted document needs a slug and a version.");
    accepted.insert(o.value("slug").toString(), o.value("version").toString());
  }
  QJsonArray missing;
  // A slug that was not sent yields an empty version, which differs from the current one just as
  // an outdated version does. Accepting "1999-01-01" of a newer document therefore still lists it
  // as missing.
  for (const QJsonValue& d : legal_documents()) {
    const QJsonObject doc = d.toObject();
    if (doc.value("requiredForRegistration").toBool() &&
        accepted.value(doc.value("slug").toString()) != doc.value("version").toString())
      missing.append(doc.value("slug"));
  }
  if (!missing.isEmpty())
    fail(400, "auth.legal_documents_required", "Accept every current agreement to register.",
         QJsonObject{{"missing", missing}});

  // This early check spares a password hash when the name is already gone; the one inside the
  // transaction decides.
  require_free_name(app, username, email);
  const bool fast = app.settings.fastPasswordHashing;
  App* appPtr = &app;
  // The work runs after this handler has returned, so both lambdas own copies of their values and
  // hold no reference to ctx.
  off_the_loop(
      ctx, [password, fast] { return QVariant(crypto::hash_password(password, fast)); },
      [appPtr, username, email, displayName, accepted](const QVariant& result) {
        App& app = *appPtr;
        const QString hash = result.toString();
        if (hash.isEmpty()) fail(500, "request.internal_error", "The password could not be stored.");
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // The account, its acceptances and its first session are committed together, so an error
        // before commit() does not leave an account without them.
        Tx tx(app.db);
        require_free_name(app, username, email);  // another registration may have taken it meanwhile
        Sql(app.db,
            "INSERT INTO users (id, username, email, display_name, password_hash, created_at) "
            "VALUES (?, ?, ?, ?, ?, ?)")
            .bind(id, username, email, displayName, hash, now_iso())
            .exec();
        for (auto it = accepted.cbegin(); it != accepted.cend(); ++it)
          Sql(app.db,
              "INSERT OR IGNORE INTO legal_acceptances (user_id, slug, version, accepted_at) VALUES (?, ?, ?, ?)")
              .bind(id, it.key(), it.value(), now_iso())
              .exec();
        // Built inside the transaction because it reads the user row that was inserted just above.
        QJsonObject session = session_for(app, id);
        tx.commit();
        return Reply::json(session, 201);
      });
  return Reply::later();
}

Reply do_login(Ctx& ctx) {
  App& app = ctx.app;
  const Body b = ctx.body();
  const QString identifier = b.optStr("identifier").value_or(QString()).trimmed();
  const QString password = b.optStr("password").value_or(QString());
  if (identifier.isEmpty() || password.isEmpty())
    fail(400, "auth.credential_required", "Enter your username or e-mail and your password.");
  // One identifier cannot match a name and an address at once: registration requires an @ in
  // addresses and allows none in usernames.
  Sql s(app.db, "SELECT id, password_hash FROM users WHERE username = lower(?) OR lower(email) = lower(?)");
  s.bind(identifier, identifier).exec();
  const bool known = s.next();
  const QString userId = known ? s.s(0) : QString();
  const QString hash = known ? s.s(1) : QString();
  // Unknown names are throttled like accounts, so the answers do not tell them apart.
  const QString account = known ? userId : identifier.toLower();
  const QString address = ctx.req.remoteAddress().toString();
  // Asked before a worker is used, so a throttled attempt costs no password hash, and the right
  // password is refused as well.
  if (const qint64 wait = app.loginThrottle.retry_after(account, address, now_seconds())) too_many_attempts(wait);
  const bool fast = app.settings.fastPasswordHashing;
  App* appPtr = &app;
  off_the_loop(
      ctx,
      [password, hash, known, fast] {
        // An unknown name takes a worker job too and ends in the same 401 as a wrong password,
        // instead of returning early.
        if (known) return QVariant(crypto::verify_password(password, hash));
        crypto::burn_password_check(password, fast);
        return QVariant(false);
      },
      [appPtr, userId, account, address](const QVariant& ok) {
        App& app = *appPtr;
        if (!ok.toBool()) {
          // Recorded before fail(), which throws; off_the_loop turns that exception into the 401
          // reply.
          app.loginThrottle.failed(account, address, now_seconds());
          fail(401, "auth.invalid_credentials", "The username or password is incorrect.");
        }
        app.loginThrottle.succeeded(account);
        return Reply::json(session_for(app, userId));
      });
  return Reply::later();
}

// Refresh tokens rotate: each is good once; presenting a used one ends its whole family.
Reply do_refresh(Ctx& ctx) {
  App& app = ctx.app;
  const Body b = ctx.body();
  const QString token = b.optStr("token").value_or(QString()).trimmed();
  if (token.isEmpty()) fail(400, "auth.refresh_token_invalid", "The refresh token is invalid.");
  // The table holds only hashes, so the presented token is hashed to find its row.
  Sql s(app.db, "SELECT user_id, family, expires_at, used_at FROM refresh_tokens WHERE token_hash = ?");
  s.bind(crypto::sha256_hex(token)).exec();
  if (!s.next()) fail(401, "auth.refresh_token_invalid", "The refresh token is invalid.");
  const QString userId = s.s(0), family = s.s(1);
  // A used token is handled before expiry is looked at, so replaying an old one still ends the
  // family. Setting expires_at to 0 for every row makes the unused successor fail as well, and the
  // hub session is closed with it.
  if (!s.v(3).isNull()) {
    Sql(app.db, "UPDATE refresh_tokens SET used_at = ?, expires_at = 0 WHERE family = ?")
        .bind(now_iso(), family)
        .exec();
    app.hub->close_session(family);
    fail(401, "auth.refresh_token_invalid", "The refresh token is invalid.");
  }
  if (s.i(2) <= now_seconds()) fail(401, "auth.refresh_token_invalid", "The refresh token is invalid.");
  Tx tx(app.db);
  // The condition on used_at lets a token be claimed once. If two refreshes both got past the
  // checks above, only one would change a row; the other sees 0 affected and is refused.
  Sql mark(app.db, "UPDATE refresh_tokens SET used_at = ? WHERE token_hash = ? AND used_at IS NULL");
  mark.bind(now_iso(), crypto::sha256_hex(token)).exec();
  if (mark.affected() != 1) fail(401, "auth.refresh_token_invalid", "The refresh token is invalid.");
  QJsonObject session = session_for(app, userId, family);
  tx.commit();
  return Reply::json(session);
}

Reply do_logout(Ctx& ctx) {
  const Body b = ctx.body();
  const QString token = b.optStr("token").value_or(QString()).trimmed();
  if (!token.isEmpty()) {
    // Matching the user as well means that a caller can end only their own session. An unknown or
    // missing token gets the same empty reply, so logging out twice is no error.
    Sql s(ctx.app.db, "SELECT family FROM refresh_tokens WHERE token_hash = ? AND user_id = ?");
    s.bind(crypto::sha256_hex(token), ctx.userId).exec();
    if (s.next()) {
      Sql(ctx.app.db, "UPDATE refresh_tokens SET expires_at = 0 WHERE family = ?").bind(s.s(0)).exec();
      ctx.app.hub->close_session(s.s(0));
    }
  }
  return Reply::none();
}

// A signed-in user (a browser session) makes a one-time code that signs the desktop app in.
Reply do_create_handoff(Ctx& ctx) {
  const QString code = crypto::random_token(24);
  const qint64 expires = now_seconds() + ctx.app.settings.handoffTtlSeconds;
  // Only the hash is stored, so the reply below is the one place where the code itself can be
  // read.
  Sql(ctx.app.db, "INSERT INTO handoff_codes (code_hash, user_id, expires_at) VALUES (?, ?, ?)")
      .bind(crypto::sha256_hex(code), ctx.userId, expires)
      .exec();
  return Reply::json(QJsonObject{{"code", code}, {"expiresInSeconds", ctx.app.settings.handoffTtlSeconds}}, 201);
}

Reply do_exchange_handoff(Ctx& ctx) {
  App& app = ctx.app;
  const Body b = ctx.body();
  const QString code = b.optStr("code").value_or(QString()).trimmed();
  if (code.isEmpty()) fail(400, "auth.handoff_code_required", "A sign-in code is required.");
  // Opened before the lookup, so that checking the code, marking it used and creating the session
  // form one unit.
  Tx tx(app.db);
  Sql s(app.db, "SELECT user_id, expires_at, used_at FROM handoff_codes WHERE code_hash = ?");
  s.bind(crypto::sha256_hex(code)).exec();
  // next() has to come first, because the other tests read columns of the row. Unknown, used and
  // expired codes share one answer.
  if (!s.next() || !s.v(2).isNull() || s.i(1) <= now_seconds())
    fail(400, "auth.handoff_code_invalid", "The sign-in code is invalid or has expired.");
  const QString userId = s.s(0);
  Sql(app.db, "UPDATE handoff_codes SET used_at = ? WHERE code_hash = ?")
      .bind(now_iso(), crypto::sha256_hex(code))
      .exec();
  QJsonObject session = session_for(app, userId);
  tx.commit();
  return Reply::json(session);
}

}  // namespace

// A trailing false opens a route to callers without an access token. Logout and creating a handoff
// leave it out because they rely on ctx.userId.
void register_auth_routes(App& app) {
  app.router.add(Method::Post, "/auth/register", do_register, false);
  app.router.add(Method::Post, "/auth/login", do_login, false);
  app.router.add(Method::Post, "/auth/refresh", do_refresh, false);
  app.router.add(Method::Post, "/auth/logout", do_logout);
  app.router.add(Method::Post, "/auth/handoff", do_create_handoff);
  app.router.add(Method::Post, "/auth/handoff/exchange", do_exchange_handoff, false);
}
