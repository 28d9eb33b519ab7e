/*
 * Fills a database with two demo accounts, a shared server and a short chat history, and hands the
 * generated passwords back to the caller. A marker row in service_state is written in the same
 * transaction as the data, so a later call finds it and does nothing. The order follows the
 * references: users first, then server and membership, then channels and messages.
 */
#include <QDateTime>
#include <QUuid>

#include "core/app.h"
#include "core/crypto.h"
#include "core/db.h"
#include "legal/legal.h"
#include "servers/server_ops.h"

namespace {

// Returns the new user's id. The user row has to be inserted before the acceptances, which refer
// to it; one acceptance is stored per current legal document, with its version.
QString make_user(App& app, const QString& username, const QString& displayName, const QString& password) {
  const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  Sql(app.db,
      "INSERT INTO users (id, username, email, display_name, password_hash, created_at) VALUES (?, ?, ?, ?, ?, ?)")
      .bind(id, username, username + "@parlint.local", displayName,
            crypto::hash_password(password, app.settings.fastPasswordHashing), now_iso())
      .exec();
  for (const QJsonValue& d : legal_documents())
    Sql(app.db, "INSERT INTO legal_acceptances (user_id, slug, version, accepted_at) VALUES (?, ?, ?, ?)")
        .bind(id, d.toObject().value("slug").toString(), d.toObject().value("version").toString(), now_iso())
        .exec();
  return id;
}

// The time is set back by minutesAgo, so 90 becomes -5400 seconds. Reading order by seq follows
// the order of the calls, so posts within a channel should go from oldest to newest.
void post(App& app, const QString& channelId, const QString& authorId, const QString& content, int minutesAgo) {
  Sql(app.db, "INSERT INTO messages (id, channel_id, author_id, content, created_at) VALUES (?, ?, ?, ?, ?)")
      .bind(QUuid::createUuid().toString(QUuid::WithoutBraces), channelId, authorId, content,
            QDateTime::currentDateTimeUtc().addSecs(-60LL * minutesAgo).toString(Qt::ISODateWithMs))
      .exec();
}

// Expects SQL with one placeholder and gives an empty string when no row matches.
QString first_id(App& app, const char* sql, const QString& arg) {
  Sql s(app.db, sql);
  s.bind(arg).exec();
  return s.next() ? s.s(0) : QString();
}

}  // namespace

// Runs once per data directory: two demo accounts with generated passwords and a server with some history.
QList<QPair<QString, QString>> seed_demo(App& app) {
  Sql done(app.db, "SELECT value FROM service_state WHERE key = 'demo_seeded'");
  done.exec();
  // An empty list tells the caller that there are no new passwords to show.
  if (done.next()) return {};
  const QString pwA = crypto::random_token(12), pwB = crypto::random_token(12);
  Tx tx(app.db);
  const QString ada = make_user(app, "demo", "Demo User", pwA);
  const QString bo = make_user(app, "demo.friend", "Demo Friend", pwB);
  const QString server = create_server(app, ada, "Parlint Lounge");
  add_member(app, server, bo);
  const QString textCat = first_id(app, "SELECT id FROM categories WHERE server_id = ? ORDER BY position", server);
  // The same query from the other end: the last category by position serves for voice, the first
  // for text.
  const QString voiceCat =
      first_id(app, "SELECT id FROM categories WHERE server_id = ? ORDER BY position DESC", server);
  // Looked up before more text channels are added, while the query can only find one that came
  // with the server.
  const QString general = first_id(app, "SELECT id FROM channels WHERE server_id = ? AND type = 'text'", server);
  const QString random = create_channel(app, server, "random", "text", textCat, "Anything goes");
  create_channel(app, server, "announcements", "text", textCat, "News about the lounge");
  create_channel(app, server, "Gaming", "voice", voiceCat);
  post(app, general, ada, "Welcome to the Parlint Lounge!", 90);
  post(app, general, bo, "Hi! Glad to be here.", 85);
  post(app, general, ada, QStringLiteral("Say hello to <@%1> everyone.").arg(bo), 80);
  post(app, general, bo, "Voice rooms are under Voice channels.", 20);
  post(app, random, bo, "Anyone up for a game later?", 10);
  Sql(app.db, "INSERT INTO service_state (key, value) VALUES ('demo_seeded', ?)").bind(now_iso()).exec();
  tx.commit();
  // The only place the plain passwords leave this function; the database has just their hashes.
  return {{"demo", pwA}, {"demo.friend", pwB}};
}
