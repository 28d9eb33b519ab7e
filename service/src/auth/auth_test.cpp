/*
 * Drives the account routes over HTTP against the service the fixture runs, and looks into its
 * SQLite database where a reply alone would not prove the point. Tests that need other limits or
 * lifetimes fill a Settings and call start() before they register users, since the accounts must
 * belong to the service under test. Tokens from registerUser feed the later requests of the same
 * test. The last test uses no HTTP and drives the worker pool directly.
 */
#include <atomic>

#include <QDeadlineTimer>
#include <QSqlError>
#include <QThread>
#include <QUuid>

#include "test_support.h"

using AuthTest = ServiceFixture;

TEST_F(AuthTest, RegistrationIsValidatedAndLoginAcceptsUsernameOrEmail) {
  registerUser("night.owl", "s3cret-pass");
  const QJsonArray docs = requiredDocuments();
  // With no documents to accept, the two agreement cases would prove nothing and docs[0] would
  // have no element to read.
  ASSERT_FALSE(docs.isEmpty());
  struct Case {
    const char* name;
    QJsonObject body;
    int status;
    const char* code;
  } cases[] = {
      {"username taken",
       {{"username", "night.owl"},
        {"email", "b@example.test"},
        {"password", "password1"},
        {"acceptedLegalDocuments", docs}},
       409,
       "auth.username_taken"},
      {"email taken (any case)",
       {{"username", "other"},
        {"email", "NIGHT.OWL@example.test"},
        {"password", "password1"},
        {"acceptedLegalDocuments", docs}},
       409,
       "auth.email_taken"},
      {"agreements missing",
       {{"username", "other"}, {"email", "o@example.test"}, {"password", "password1"}},
       400,
       "auth.legal_documents_required"},
      {"old agreement version",
       {{"username", "other"},
        {"email", "o@example.test"},
        {"password", "password1"},
        {"acceptedLegalDocuments",
         QJsonArray{QJsonObject{{"slug", docs[0].toObject().value("slug")}, {"version", "1999-01-01"}}}}},
       400,
       "auth.legal_documents_required"},
      {"double dot username",
       {{"username", "night..owl"},
        {"email", "o@example.test"},
        {"password", "password1"},
        {"acceptedLegalDocuments", docs}},
       400,
       "auth.username_invalid"},
      {"short username",
       {{"username", "ab"}, {"email", "o@example.test"}, {"password", "password1"}, {"acceptedLegalDocuments", docs}},
       400,
       "auth.username_invalid"},
      {"bad email",
       {{"username", "other"},
        {"email", "not-an-address"},
        {"password", "password1"},
        {"acceptedLegalDocuments", docs}},
       400,
       "auth.email_invalid"},
      {"short password",
       {{"username", "other"}, {"email", "o@example.test"}, {"password", "short"}, {"acceptedLegalDocuments", docs}},
       400,
       "request.validation_failed"},
      {"password of wrong type",
       {{"username", "other"}, {"email", "o@example.test"}, {"password", 12345678}, {"acceptedLegalDocuments", docs}},
       400,
       "request.validation_failed"},
  };
  // Each body breaks one rule and keeps the rest valid, so the expected code can come only from
  // that rule.
  for (const auto& c : cases) {
    const HttpResult r = call("POST", "/auth/register", c.body);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.raw.toStdString();
    EXPECT_EQ(r.code(), c.code) << c.name;
  }
  // Only the first account may exist; a refused registration that still wrote a row would show up
  // here.
  EXPECT_EQ(count("SELECT COUNT(*) FROM users"), 1);

  struct Login {
    const char* identifier;
    const char* password;
    int status;
  } logins[] = {
      {"night.owl", "s3cret-pass", 200},
      {"Night.Owl@Example.test", "s3cret-pass", 200},
      {"night.owl", "wrong-pass", 401},
      {"nobody", "s3cret-pass", 401},
  };
  for (const auto& l : logins) {
    const HttpResult r = call("POST", "/auth/login", {{"identifier", l.identifier}, {"password", l.password}});
    EXPECT_EQ(r.status, l.status) << l.identifier << "/" << l.password;
    // A wrong password and an unknown name must give the same code, so that the reply does not
    // tell which accounts exist.
    if (l.status == 401) {
      EXPECT_EQ(r.code(), "auth.invalid_credentials");
    } else {
      EXPECT_EQ(r.obj().value("user").toObject().value("username").toString(), "night.owl");
      EXPECT_FALSE(r.obj().value("accessToken").toString().isEmpty());
    }
  }
}

TEST_F(AuthTest, RefreshTokensRotateAndAReusedOneEndsTheFamily) {
  const User u = registerUser("rotor");
  const HttpResult first = call("POST", "/auth/refresh", {{"token", u.refresh}});
  ASSERT_EQ(first.status, 200) << first.raw.toStdString();
  const QString next = first.obj().value("refreshToken").toString();
  EXPECT_NE(next, u.refresh);
  // The access token that came with the rotated refresh token has to work as well, not just the
  // one from registration.
  EXPECT_EQ(call("GET", "/users/me", {}, first.obj().value("accessToken").toString()).status, 200);

  // Replaying the spent token looks like theft: it fails and takes its successor down with it.
  const HttpResult replay = call("POST", "/auth/refresh", {{"token", u.refresh}});
  EXPECT_EQ(replay.status, 401);
  EXPECT_EQ(replay.code(), "auth.refresh_token_invalid");
  // This token was never used itself. It fails because it shares a family with the replayed one,
  // and the replay ended that family.
  EXPECT_EQ(call("POST", "/auth/refresh", {{"token", next}}).status, 401);
  EXPECT_EQ(call("POST", "/auth/refresh", {{"token", "made-up"}}).code(), "auth.refresh_token_invalid");
  // Nothing secret is stored in the clear.
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM refresh_tokens WHERE token_hash = '%1'").arg(next)), 0);
  // Counts accounts whose stored password lacks the Argon2id prefix, so zero means that each one
  // was hashed with it.
  EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE password_hash NOT LIKE '$argon2id$%'"), 0);
}

TEST_F(AuthTest, AccessTokensExpireAndForeignOrTamperedTokensAreRefused) {
  Settings s;
  // One second is long enough for the first request to succeed and keeps the wait for expiry
  // short.
  s.accessTokenTtlSeconds = 1;
  start(s);
  const User u = registerUser("brief");
  EXPECT_EQ(call("GET", "/users/me", {}, u.token).status, 200);
  QString tampered = u.token;
  // The swap always changes the text: an A becomes B and anything else becomes A. It hits the last
  // character but one, because the final character of unpadded base64 can hold bits that a decoder
  // drops.
  tampered[tampered.size() - 2] = tampered[tampered.size() - 2] == 'A' ? 'B' : 'A';
  // Three kinds of bad token get the same answer: one altered character, text that is no token,
  // and an empty string.
  for (const QString& bad : {tampered, QStringLiteral("not.a.jwt"), QString()}) {
    const HttpResult r = call("GET", "/users/me", {}, bad);
    EXPECT_EQ(r.status, 401);
    EXPECT_EQ(r.code(), "auth.authentication_required");
  }
  // Wait for the one-second lifetime to pass, then the same token is refused.
  QDeadlineTimer deadline(10'000);
  int status = 200;
  // Polls ten times a second and gives up after ten seconds, so a token that never expires fails
  // the check below instead of hanging the run.
  while (status == 200 && !deadline.hasExpired()) {
    QThread::msleep(100);
    status = call("GET", "/users/me", {}, u.token).status;
  }
  EXPECT_EQ(status, 401);
  // The refresh token outlives the access token, so an expired session can still be continued
  // without a password.
  const HttpResult refreshed = call("POST", "/auth/refresh", {{"token", u.refresh}});
  ASSERT_EQ(refreshed.status, 200);
  EXPECT_EQ(call("GET", "/users/me", {}, refreshed.obj().value("accessToken").toString()).status, 200);
}

// A checked token is known by its text afterwards; the account it names must still be there on every request.
TEST_F(AuthTest, ATokenOfAnAccountThatIsGoneIsRefusedAtOnce) {
  // Qt keeps connections in one list by name for the whole process, so a fresh UUID avoids
  // replacing one already there.
  const QString otherName = QUuid::createUuid().toString();
  {
    // A second connection to the same database file stands in for another process. The handle goes
    // at the end of this block, while the open connection stays registered under its name for the
    // loop below.
    QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", otherName);
    other.setDatabaseName(dir_.path() + "/service.sqlite3");
    ASSERT_TRUE(other.open());
  }
  const struct {
    const char* name;
    QString connection;
  } cases[] = {{"removed by the service", service_->app().db.connectionName()},
               {"removed by another process", otherName}};
  for (const auto& c : cases) {
    // Underscores turn the case name into a valid username: "removed by the service" registers as
    // removed_by_the_service.
    const User u = registerUser(QString(c.name).replace(' ', '_'));
    // This request has to succeed before the deletion, since it is what makes the token one that
    // was already checked.
    ASSERT_EQ(call("GET", "/servers", {}, u.token).status, 200) << c.name;
    QSqlQuery q(QSqlDatabase::database(c.connection));
    // Rows that name the user go first, so nothing refers to the account when its own row is
    // deleted.
    for (const char* table : {"refresh_tokens", "legal_acceptances"}) {
      q.prepare(QStringLiteral("DELETE FROM %1 WHERE user_id = ?").arg(table));
      q.addBindValue(u.id);
      q.exec();
    }
    q.prepare("DELETE FROM users WHERE id = ?");
    q.addBindValue(u.id);
    ASSERT_TRUE(q.exec()) << c.name << " " << q.lastError().text().toStdString();
    // If no row had been deleted, the 401 expected below would say nothing about missing accounts.
    ASSERT_EQ(q.numRowsAffected(), 1) << c.name;
    const HttpResult r = call("GET", "/servers", {}, u.token);
    EXPECT_EQ(r.status, 401) << c.name;
    EXPECT_EQ(r.code(), "auth.authentication_required") << c.name;
  }
  // Qt wants no handle or query left on a connection being removed; the block above and the loop
  // body have already ended theirs.
  QSqlDatabase::removeDatabase(otherName);
}

TEST_F(AuthTest, HandoffCodesWorkOnceAndTheSecretSurvivesARestart) {
  const User u = registerUser("handy");
  const HttpResult code = call("POST", "/auth/handoff", {}, u.token);
  ASSERT_EQ(code.status, 201);
  const QString c = code.obj().value("code").toString();
  const HttpResult first = call("POST", "/auth/handoff/exchange", {{"code", c}});
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(first.obj().value("user").toObject().value("id").toString(), u.id);
  // The same code again: the first exchange marked it as used, which is answered like an unknown
  // code.
  EXPECT_EQ(call("POST", "/auth/handoff/exchange", {{"code", c}}).code(), "auth.handoff_code_invalid");
  EXPECT_EQ(call("POST", "/auth/handoff/exchange", {}).code(), "auth.handoff_code_required");

  // Same data directory: stored accounts and issued tokens stay valid.
  start(settings_);
  // This token was issued before the restart, so accepting it requires the same signing secret as
  // before.
  EXPECT_EQ(call("GET", "/users/me", {}, u.token).status, 200);
  EXPECT_EQ(call("POST", "/auth/login", {{"identifier", "handy"}, {"password", "correct horse"}}).status, 200);
}

TEST_F(AuthTest, FailedSignInsAreThrottledPerAccountAndPerAddress) {
  Settings s;
  // The account limit is the lower one, so the target account reaches it first while the shared
  // address still has two failures left.
  s.loginFailuresPerAccount = 3;
  s.loginFailuresPerAddress = 5;
  start(s);
  registerUser("target");
  registerUser("bystander");
  auto login = [&](const QString& who, const QString& password) {
    return call("POST", "/auth/login", {{"identifier", who}, {"password", password}});
  };
  for (int i = 0; i < 3; ++i) EXPECT_EQ(login("target", "wrong password").status, 401);
  // Past the limit even the right password waits: guessing gets no answers.
  for (const char* password : {"wrong password", "correct horse"}) {
    const HttpResult r = login("target", password);
    EXPECT_EQ(r.status, 429) << r.raw.toStdString();
    EXPECT_EQ(r.code(), "auth.login_rate_limited");
    // The wait is reported twice, in the body and in the Retry-After header, and both must carry
    // the same number.
    const qint64 wait = r.obj().value("metadata").toObject().value("retryAfterSeconds").toInteger();
    EXPECT_GT(wait, 0);
    EXPECT_LE(wait, s.loginWindowSeconds);
    EXPECT_EQ(r.header("Retry-After"), QByteArray::number(wait));
  }
  // The same address has failures left for another account (unknown names count too), up to its own limit.
  EXPECT_EQ(login("bystander", "correct horse").status, 200);
  // The address stands at three failures: the 429 replies checked no password and added none, and
  // the bystander's success clears only that account. This attempt makes four and the next makes
  // five, so the last line is refused even with the right password.
  EXPECT_EQ(login("nobody-at-all", "wrong password").status, 401);
  EXPECT_EQ(login("bystander", "wrong password").status, 401);
  EXPECT_EQ(login("bystander", "correct horse").code(), "auth.login_rate_limited");
}

TEST(PasswordWorkers, RunOffTheCallingThreadAnswerOnItAndStayBounded) {
  // One thread and room for two jobs, the running one included: the blocker runs, the second job
  // waits and a third is turned away.
  Workers workers(1, 2);
  QThread* const caller = QThread::currentThread();
  // Set on this thread and read in a loop on the worker, hence atomic. ranOn needs no such care,
  // as it is read only after both answers have arrived.
  std::atomic<bool> release = false;
  QThread* ranOn = nullptr;
  QList<QThread*> answeredOn;
  auto blocker = [&] {
    ranOn = QThread::currentThread();
    while (!release) QThread::msleep(1);
    return QVariant(1);
  };
  auto done = [&](const QVariant&) { answeredOn.append(QThread::currentThread()); };
  EXPECT_TRUE(workers.run(blocker, done));
  EXPECT_TRUE(workers.run([] { return QVariant(2); }, done));
  // Both slots are taken while the first job blocks: the third is refused, not queued without end.
  EXPECT_FALSE(workers.has_room());
  EXPECT_FALSE(workers.run([] { return QVariant(3); }, done));
  // Must come before the wait below, because the blocker holds the only thread until it sees this
  // flag.
  release = true;
  ASSERT_TRUE(wait_until([&] { return answeredOn.size() == 2; }));
  EXPECT_NE(ranOn, caller);
  EXPECT_EQ(answeredOn, (QList<QThread*>{caller, caller}));
  EXPECT_TRUE(workers.has_room());
}
