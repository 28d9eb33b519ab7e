/*
 * Brings a database up to the current schema by running, in order, the steps of kSteps that it has
 * not had yet. The number of finished steps is kept in the database itself as SQLite's
 * user_version, so migrate compares that number with the length of the list and runs the
 * difference. Each step gets its own transaction, which also carries the new version number; a
 * failed step therefore leaves the database exactly at the version before it. The list position is
 * the version, which makes kSteps append-only: a published step must keep its place and its
 * statements.
 */
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include "core/db.h"

namespace {

// Each step moves the schema one version up. Steps only add; they never drop user data.
const QStringList kSteps[] = {
    // 1: accounts, servers, channels, messages, notifications, social tables
    {
        R"(CREATE TABLE users (
             id TEXT PRIMARY KEY, username TEXT NOT NULL UNIQUE, email TEXT NOT NULL UNIQUE COLLATE NOCASE,
             display_name TEXT NOT NULL, password_hash TEXT NOT NULL, avatar_url TEXT,
             status TEXT NOT NULL DEFAULT 'online', is_platform_admin INTEGER NOT NULL DEFAULT 0,
             allow_dm_non_friends INTEGER NOT NULL DEFAULT 1, created_at TEXT NOT NULL))",
        R"(CREATE TABLE legal_acceptances (
             user_id TEXT NOT NULL REFERENCES users(id), slug TEXT NOT NULL, version TEXT NOT NULL,
             accepted_at TEXT NOT NULL, PRIMARY KEY (user_id, slug, version)))",
        R"(CREATE TABLE refresh_tokens (
             token_hash TEXT PRIMARY KEY, user_id TEXT NOT NULL REFERENCES users(id), family TEXT NOT NULL,
             created_at TEXT NOT NULL, expires_at INTEGER NOT NULL, used_at TEXT))",
        "CREATE INDEX refresh_tokens_family ON refresh_tokens(family)",
        R"(CREATE TABLE handoff_codes (
             code_hash TEXT PRIMARY KEY, user_id TEXT NOT NULL REFERENCES users(id),
             expires_at INTEGER NOT NULL, used_at TEXT))",
        R"(CREATE TABLE servers (
             id TEXT PRIMARY KEY, name TEXT NOT NULL, owner_id TEXT NOT NULL REFERENCES users(id),
             icon_url TEXT, background_url TEXT, created_at TEXT NOT NULL))",
        R"(CREATE TABLE roles (
             id TEXT PRIMARY KEY, server_id TEXT NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
             name TEXT NOT NULL, color_hex TEXT, permissions TEXT NOT NULL DEFAULT '',
             position INTEGER NOT NULL DEFAULT 0, is_default INTEGER NOT NULL DEFAULT 0,
             display_separately INTEGER NOT NULL DEFAULT 0, mentionable INTEGER NOT NULL DEFAULT 0))",
        R"(CREATE TABLE members (
             server_id TEXT NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
             user_id TEXT NOT NULL REFERENCES users(id), nickname TEXT, joined_at TEXT NOT NULL,
             is_muted INTEGER NOT NULL DEFAULT 0, is_text_muted INTEGER NOT NULL DEFAULT 0,
             timed_out_until TEXT, mentions_enabled INTEGER NOT NULL DEFAULT 1,
             PRIMARY KEY (server_id, user_id)))",
        "CREATE INDEX members_user ON members(user_id)",
        R"(CREATE TABLE member_roles (
             server_id TEXT NOT NULL, user_id TEXT NOT NULL,
             role_id TEXT NOT NULL REFERENCES roles(id) ON DELETE CASCADE,
             PRIMARY KEY (server_id, user_id, role_id),
             FOREIGN KEY (server_id, user_id) REFERENCES members(server_id, user_id) ON DELETE CASCADE))",
        R"(CREATE TABLE categories (
             id TEXT PRIMARY KEY, server_id TEXT NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
             name TEXT NOT NULL, position INTEGER NOT NULL DEFAULT 0))",
        R"(CREATE TABLE channels (
             id TEXT PRIMARY KEY, server_id TEXT NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
             name TEXT NOT NULL, type TEXT NOT NULL, topic TEXT,
             category_id TEXT REFERENCES categories(id) ON DELETE SET NULL,
             position INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL))",
        R"(CREATE TABLE permission_overwrites (
             id TEXT PRIMARY KEY, server_id TEXT NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
             scope_type TEXT NOT NULL, scope_id TEXT NOT NULL, target_type TEXT NOT NULL, target_id TEXT NOT NULL,
             allow_permissions TEXT NOT NULL DEFAULT '', deny_permissions TEXT NOT NULL DEFAULT ''))",
        "CREATE INDEX overwrites_scope ON permission_overwrites(scope_id)",
        R"(CREATE TABLE messages (
             seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL UNIQUE,
             channel_id TEXT NOT NULL REFERENCES channels(id) ON DELETE CASCADE,
             author_id TEXT NOT NULL REFERENCES users(id), content TEXT NOT NULL,
             created_at TEXT NOT NULL, edited_at TEXT, deleted_at TEXT, pinned_at TEXT,
             reply_to_id TEXT, link_preview TEXT))",
        "CREATE INDEX messages_channel ON messages(channel_id, seq)",
        R"(CREATE TABLE read_states (
             user_id TEXT NOT NULL, channel_id TEXT NOT NULL REFERENCES channels(id) ON DELETE CASCADE,
             last_read_seq INTEGER NOT NULL DEFAULT 0, last_read_at TEXT,
             PRIMARY KEY (user_id, channel_id)))",
        R"(CREATE TABLE notifications (
             id TEXT PRIMARY KEY, user_id TEXT NOT NULL REFERENCES users(id), type TEXT NOT NULL,
             actor_id TEXT, server_id TEXT, channel_id TEXT, message_id TEXT, conversation_id TEXT,
             conversation_message_id TEXT, friendship_id TEXT, title TEXT NOT NULL, body TEXT NOT NULL,
             created_at TEXT NOT NULL, read_at TEXT))",
        "CREATE INDEX notifications_user ON notifications(user_id, created_at)",
        R"(CREATE TABLE friendships (
             id TEXT PRIMARY KEY, requester_id TEXT NOT NULL REFERENCES users(id),
             addressee_id TEXT NOT NULL REFERENCES users(id), status TEXT NOT NULL,
             created_at TEXT NOT NULL, accepted_at TEXT))",
        R"(CREATE TABLE blocks (
             blocker_id TEXT NOT NULL REFERENCES users(id), blocked_id TEXT NOT NULL REFERENCES users(id),
             created_at TEXT NOT NULL, PRIMARY KEY (blocker_id, blocked_id)))",
        R"(CREATE TABLE conversations (
             id TEXT PRIMARY KEY, type TEXT NOT NULL, name TEXT, owner_id TEXT,
             created_at TEXT NOT NULL, updated_at TEXT NOT NULL))",
        R"(CREATE TABLE conversation_members (
             conversation_id TEXT NOT NULL REFERENCES conversations(id) ON DELETE CASCADE,
             user_id TEXT NOT NULL REFERENCES users(id), joined_at TEXT NOT NULL,
             PRIMARY KEY (conversation_id, user_id)))",
        R"(CREATE TABLE conversation_messages (
             seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL UNIQUE,
             conversation_id TEXT NOT NULL REFERENCES conversations(id) ON DELETE CASCADE,
             author_id TEXT NOT NULL REFERENCES users(id), content TEXT NOT NULL,
             created_at TEXT NOT NULL, edited_at TEXT, deleted_at TEXT))",
        R"(CREATE TABLE service_state (key TEXT PRIMARY KEY, value TEXT NOT NULL))",
    },
    // 2: stored objects behind upload sessions, and the attachments of channel messages
    {
        R"(CREATE TABLE stored_objects (
             object_key TEXT PRIMARY KEY, owner_id TEXT NOT NULL REFERENCES users(id), kind TEXT NOT NULL,
             scope_id TEXT, file_name TEXT NOT NULL, content_type TEXT NOT NULL, max_bytes INTEGER NOT NULL,
             created_at TEXT NOT NULL, expires_at INTEGER NOT NULL, size_bytes INTEGER, uploaded_at TEXT))",
        "CREATE INDEX stored_objects_owner ON stored_objects(owner_id, created_at)",
        R"(CREATE TABLE message_attachments (
             id TEXT PRIMARY KEY, message_id TEXT NOT NULL REFERENCES messages(id) ON DELETE CASCADE,
             object_key TEXT NOT NULL UNIQUE REFERENCES stored_objects(object_key),
             file_name TEXT NOT NULL, position INTEGER NOT NULL))",
        "CREATE INDEX message_attachments_message ON message_attachments(message_id, position)",
    },
    // 3: invites and server bans
    {
        R"(CREATE TABLE invites (
         id TEXT PRIMARY KEY, code TEXT NOT NULL UNIQUE,
         server_id TEXT NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
         creator_id TEXT NOT NULL REFERENCES users(id), created_at TEXT NOT NULL,
         expires_at INTEGER, max_uses INTEGER, use_count INTEGER NOT NULL DEFAULT 0))",
        "CREATE INDEX invites_server ON invites(server_id, created_at)",
        R"(CREATE TABLE server_bans (
         server_id TEXT NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
         user_id TEXT NOT NULL REFERENCES users(id), banned_by TEXT REFERENCES users(id), reason TEXT,
         created_at TEXT NOT NULL, lifted_at TEXT))",
        "CREATE INDEX server_bans_member ON server_bans(server_id, user_id)",
    },
    // 4: private notes, reports and the reply and preview fields of conversation messages
    {
        R"(CREATE TABLE user_notes (
             owner_id TEXT NOT NULL REFERENCES users(id), target_id TEXT NOT NULL REFERENCES users(id),
             content TEXT NOT NULL, updated_at TEXT NOT NULL, PRIMARY KEY (owner_id, target_id)))",
        R"(CREATE TABLE conversation_message_reports (
             message_id TEXT NOT NULL REFERENCES conversation_messages(id) ON DELETE CASCADE,
             reporter_id TEXT NOT NULL REFERENCES users(id), reason TEXT, created_at TEXT NOT NULL,
             PRIMARY KEY (message_id, reporter_id)))",
        "ALTER TABLE conversation_messages ADD COLUMN reply_to_id TEXT",
        "ALTER TABLE conversation_messages ADD COLUMN link_preview TEXT",
        "CREATE INDEX conversation_messages_conversation ON conversation_messages(conversation_id, seq)",
        "CREATE INDEX friendships_requester ON friendships(requester_id)",
        "CREATE INDEX friendships_addressee ON friendships(addressee_id)",
    },
    // custom emojis
    {
        "CREATE TABLE IF NOT EXISTS custom_emojis (id TEXT PRIMARY KEY, server_id TEXT NOT NULL REFERENCES servers(id) "
        "ON DELETE CASCADE, name TEXT NOT NULL, object_key TEXT NOT NULL, is_animated INTEGER NOT NULL DEFAULT 0, "
        "created_by TEXT NOT NULL, created_at TEXT NOT NULL)",
        "CREATE UNIQUE INDEX IF NOT EXISTS custom_emojis_server_name ON custom_emojis(server_id, name)",
    },
    // roles and member moderation: the moderation log
    {
        R"(CREATE TABLE moderation_logs (
             seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL UNIQUE,
             server_id TEXT NOT NULL REFERENCES servers(id) ON DELETE CASCADE, action_type TEXT NOT NULL,
             actor_id TEXT REFERENCES users(id), target_id TEXT REFERENCES users(id), reason TEXT,
             created_at TEXT NOT NULL))",
        "CREATE INDEX moderation_logs_server ON moderation_logs(server_id, seq)",
    },
    // reactions, pins and search: who reacted with what, and a full-text index over channel messages
    {
        "CREATE TABLE IF NOT EXISTS custom_emojis (id TEXT PRIMARY KEY, server_id TEXT NOT NULL REFERENCES servers(id) "
        "ON DELETE CASCADE, name TEXT NOT NULL, object_key TEXT NOT NULL, is_animated INTEGER NOT NULL DEFAULT 0, "
        "created_by TEXT NOT NULL, created_at TEXT NOT NULL)",
        "CREATE UNIQUE INDEX IF NOT EXISTS custom_emojis_server_name ON custom_emojis(server_id, name)",
        R"(CREATE TABLE message_reactions (
             message_id TEXT NOT NULL REFERENCES messages(id) ON DELETE CASCADE,
             user_id TEXT NOT NULL REFERENCES users(id), emoji_key TEXT NOT NULL, unicode_emoji TEXT,
             custom_emoji_id TEXT REFERENCES custom_emojis(id) ON DELETE CASCADE, created_at TEXT NOT NULL,
             PRIMARY KEY (message_id, emoji_key, user_id)))",
        R"(CREATE TABLE conversation_message_reactions (
             message_id TEXT NOT NULL REFERENCES conversation_messages(id) ON DELETE CASCADE,
             user_id TEXT NOT NULL REFERENCES users(id), emoji_key TEXT NOT NULL, unicode_emoji TEXT,
             custom_emoji_id TEXT REFERENCES custom_emojis(id) ON DELETE CASCADE, created_at TEXT NOT NULL,
             PRIMARY KEY (message_id, emoji_key, user_id)))",
        "CREATE INDEX messages_pinned ON messages(channel_id, pinned_at) WHERE pinned_at IS NOT NULL",
        R"(CREATE VIRTUAL TABLE message_search USING fts5(
             content, content='messages', content_rowid='seq', tokenize='unicode61 remove_diacritics 2'))",
        R"(CREATE TRIGGER message_search_insert AFTER INSERT ON messages BEGIN
             INSERT INTO message_search(rowid, content) VALUES (new.seq, new.content); END)",
        R"(CREATE TRIGGER message_search_delete AFTER DELETE ON messages BEGIN
             INSERT INTO message_search(message_search, rowid, content) VALUES ('delete', old.seq, old.content); END)",
        R"(CREATE TRIGGER message_search_update AFTER UPDATE OF content ON messages BEGIN
             INSERT INTO message_search(message_search, rowid, content) VALUES ('delete', old.seq, old.content);
             INSERT INTO message_search(rowid, content) VALUES (new.seq, new.content); END)",
        "INSERT INTO message_search(message_search) VALUES ('rebuild')",
    },
    // message reports
    {
        R"(CREATE TABLE message_reports (
             message_id TEXT NOT NULL REFERENCES messages(id) ON DELETE CASCADE,
             reporter_id TEXT NOT NULL REFERENCES users(id), reason TEXT, created_at TEXT NOT NULL,
             PRIMARY KEY (message_id, reporter_id)))",
    },
};

}  // namespace

// Needs an open connection without a transaction in progress and a non-null error pointer, which
// is written only when the result is false. A false result does not mean that nothing changed:
// steps that were committed before the failing one stay, and the next call carries on from there.
bool migrate(QSqlDatabase& db, QString* error) {
  // Equals the count of steps already applied, because the loop stores v + 1 after running
  // kSteps[v]. SQLite gives a new file the user_version 0, so an empty database starts with the
  // first step.
  const int current = schema_version(db);
  // Adding an entry to kSteps raises the target by itself; with the eight entries above it is 8. A
  // new entry has to go at the end. If one were inserted at index 3, a database at version 6 would
  // never run it, and would begin at kSteps[6], by then the moderation log step it already had,
  // whose plain CREATE TABLE fails on the existing table.
  const int target = static_cast<int>(std::size(kSteps));
  // Without this check a database at version 9 would skip the loop, as 9 < 8 is false, and be
  // reported as ready although its tables may differ from what this build expects. Equal versions
  // pass and simply have nothing to run.
  if (current > target) {
    *error =
        QStringLiteral("the database has schema version %1, newer than this service (%2)").arg(current).arg(target);
    // Returns before a transaction is opened, so the newer database stays as it was found.
    return false;
  }
  // v is both the version the database has now and the index of the step that leads to v + 1. From
  // version 6 the loop runs kSteps[6] and kSteps[7] and ends at 8; from 0 it runs the whole list.
  for (int v = current; v < target; ++v) {
    if (!db.transaction()) {
      *error = db.lastError().text();
      // No rollback here, because no transaction was begun.
      return false;
    }
    // Bound to the same connection as the transaction; a query on another connection would run
    // outside it and would not be undone by the rollback.
    QSqlQuery q(db);
    // Order within a step matters: an index or trigger needs its table first. In the search step
    // the rebuild comes last, because the triggers only see later writes and messages stored
    // before this version would otherwise be missing from the index. The index keeps no text of
    // its own but reads messages by seq, so the triggers must pass the old content to take an
    // entry out. The update trigger fires only when content is set, so pinning a message does not
    // index it again.
    for (const QString& stmt : kSteps[v]) {
      // Qt's SQLite driver takes one statement per exec, so an entry of kSteps must hold exactly
      // one; a trigger counts as one up to its END, despite the semicolons inside. A statement
      // that may meet its table already there needs IF NOT EXISTS: custom_emojis appears in two
      // steps, and the second time does nothing on a database that came through the first. Columns
      // added by ALTER TABLE are nullable here, so existing rows stay valid with NULL in them.
      if (!q.exec(stmt)) {
        *error = QStringLiteral("migration %1 failed: %2").arg(v + 1).arg(q.lastError().text());
        // Takes back what the step had created so far. If those tables stayed while the version
        // was still v, the next start would repeat the step and stop at its first CREATE TABLE.
        db.rollback();
        // Later steps are not tried, since they may build on this one, as the message reports
        // build on messages.
        return false;
      }
    }
    if (!q.exec(QStringLiteral("PRAGMA user_version = %1").arg(v + 1)) || !db.commit()) {
      *error = db.lastError().text();
      // Serves both failures. A commit that SQLite refuses, for instance because another
      // connection is reading the file, can leave the transaction open, and this ends it so that
      // the connection is usable again.
      db.rollback();
      return false;
    }
  }
  // Also reached when the database was current from the start; error is then left untouched.
  return true;
}
