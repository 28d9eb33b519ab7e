/*
 * Exercises roles, kicks, bans, timeouts and voice moves through real HTTP calls, and checks the
 * hub events and log entries they leave. The fixture builds a fresh server for each test, with an
 * owner, an Admin, two equal Mods, a Member and someone without roles, so a test can pick an actor
 * and target at any relative rank. One test runs a table of refusals and then the permitted
 * counterparts, one steps a fake clock through a timeout, and one follows a ban from start to
 * lifting. The helpers read state back as the owner, so the rank under test does not limit what is
 * seen.
 */
#include <QJsonArray>

#include "test_support.h"

// A server with a ladder of roles: Admin (3, Administrator), Mod (2), Member (1), and people holding them.
class ModerationTest : public ServiceFixture {
 protected:
  // The order matters: the base fixture comes first, users must have joined before they can hold
  // roles, and roles need their final positions before the tests compare ranks.
  void SetUp() override {
    ServiceFixture::SetUp();
    owner = registerUser("owner");
    admin = registerUser("admin");
    mod = registerUser("mod");
    peer = registerUser("peer");  // a second Mod: equal rank
    member = registerUser("member");
    plain = registerUser("plain");  // @everyone only
    std::tie(serverId, channelId) = makeServer(owner);
    for (const User* u : {&admin, &mod, &peer, &member, &plain}) addMember(serverId, *u);
    // Each new role lands right above @everyone, so they are made bottom-up... and then put in order.
    memberRole = createRole(owner, "Member", {});
    // Mod holds the permissions for kicking, banning, timing out and editing roles, so its
    // hierarchy refusals below come from rank. Administrator and ManageServerSettings are left out
    // because the table expects Mod to fail at granting them.
    modRole = createRole(
        owner, "Mod",
        {"ManageRoles", "KickMembers", "MuteMembers", "BanMembers", "TimeoutMembers", "MoveMembers", "CreateInvites"});
    adminRole = createRole(owner, "Admin", {"Administrator"});
    // The list runs from the top role down and leaves out @everyone, which gives Admin position 3,
    // Mod 2 and Member 1.
    EXPECT_EQ(
        call("PUT", base() + "/roles/order", {{"roleIds", QJsonArray{adminRole, modRole, memberRole}}}, owner.token)
            .status,
        204);
    giveRoles(admin, {adminRole});
    giveRoles(mod, {modRole});
    giveRoles(peer, {modRole});
    giveRoles(member, {memberRole});
  }

  QString base() const { return "/servers/" + serverId; }
  QString memberPath(const User& u) const { return base() + "/members/" + u.id; }

  // Creation takes no body, so a second call sets name, colour and permissions. EXPECT is used
  // since ASSERT needs a void function; a failed creation is reported and the helper still
  // returns, with an empty id if the answer held none.
  QString createRole(const User& by, const QString& name, const QStringList& permissions) {
    const HttpResult created = call("POST", base() + "/roles", {}, by.token);
    EXPECT_EQ(created.status, 201) << created.raw.toStdString();
    const QString id = created.obj().value("id").toString();
    const HttpResult updated = call(
        "PATCH", base() + "/roles/" + id,
        {{"name", name}, {"colorHex", "#3498db"}, {"permissions", QJsonArray::fromStringList(permissions)}}, by.token);
    EXPECT_EQ(updated.status, 200) << updated.raw.toStdString();
    return id;
  }
  // Sends the complete role list, not an addition, and acts as the owner so that rank does not
  // stand in the way of the setup.
  void giveRoles(const User& u, const QStringList& roleIds) {
    EXPECT_EQ(
        call("PUT", memberPath(u) + "/roles", {{"roleIds", QJsonArray::fromStringList(roleIds)}}, owner.token).status,
        204);
  }
  // An unknown id gives an empty object, whose fields read as empty strings or 0, so a comparison
  // fails instead of crashing.
  QJsonObject role(const QString& id) {
    for (const QJsonValue& v : call("GET", base() + "/roles", {}, owner.token).arr())
      if (v.toObject().value("id").toString() == id) return v.toObject();
    return {};
  }
  // Found by its isSystemDefault flag, so the lookup does not depend on the role's name.
  QString everyoneRole() {
    for (const QJsonValue& v : call("GET", base() + "/roles", {}, owner.token).arr())
      if (v.toObject().value("isSystemDefault").toBool()) return v.toObject().value("id").toString();
    return {};
  }
  // An empty object means the user is not a member; the kick and ban checks rely on that.
  QJsonObject memberRecord(const User& u) {
    for (const QJsonValue& v : call("GET", base() + "/members", {}, owner.token).arr())
      if (v.toObject().value("userId").toString() == u.id) return v.toObject();
    return {};
  }
  int send(const User& u, const QString& text) {
    return call("POST", "/channels/" + channelId + "/messages", {{"content", text}}, u.token).status;
  }

  User owner, admin, mod, peer, member, plain;
  QString serverId, channelId, adminRole, modRole, memberRole;
};

// Two different refusals are told apart: request.forbidden for an actor without the permission,
// and moderation.hierarchy_denied for one who has it but stands too low. A Mod kicking a Mod is
// rank 2 against rank 2 and gets the second; a Member kicking someone without roles gets the
// first. Bad input and wrong targets follow with 400, 404 and 409.
TEST_F(ModerationTest, TheHierarchyRefusesEveryCallThatReachesAtOrAboveTheCaller) {
  const QString everyone = everyoneRole();
  QString voiceChannel;
  for (const QJsonValue& c : call("GET", base() + "/channels", {}, owner.token).arr())
    if (c.toObject().value("type").toString() == "voice") voiceChannel = c.toObject().value("id").toString();
  // Has the form of an id but belongs to no member, so the call gets as far as the member lookup.
  const QString nobody = "00000000-0000-4000-8000-000000000000";
  struct Case {
    const char* name;
    const User* actor;
    QByteArray method;
    QString path;
    QJsonObject body;
    int status;
    // Compared as well as the status, because several different rules answer 403.
    const char* code;
  } cases[] = {
      {"moderator kicks the owner", &mod, "DELETE", memberPath(owner), {}, 403, "moderation.hierarchy_denied"},
      {"moderator kicks an equal", &mod, "DELETE", memberPath(peer), {}, 403, "moderation.hierarchy_denied"},
      {"moderator bans the admin above",
       &mod,
       "PUT",
       memberPath(admin) + "/ban",
       {},
       403,
       "moderation.hierarchy_denied"},
      {"moderator times out themself",
       &mod,
       "PUT",
       memberPath(mod) + "/timeout",
       {{"durationMinutes", 30}},
       403,
       "moderation.hierarchy_denied"},
      {"administrator times out the owner",
       &admin,
       "PUT",
       memberPath(owner) + "/timeout",
       {{"durationMinutes", 30}},
       403,
       "moderation.hierarchy_denied"},
      {"owner kicks themself", &owner, "DELETE", memberPath(owner), {}, 403, "moderation.hierarchy_denied"},
      {"member without the permission kicks", &member, "DELETE", memberPath(plain), {}, 403, "request.forbidden"},
      {"member without the permission mutes",
       &member,
       "PUT",
       memberPath(plain) + "/mute",
       {{"isMuted", true}},
       403,
       "request.forbidden"},
      {"moderator edits their own top role",
       &mod,
       "PATCH",
       base() + "/roles/" + modRole,
       {{"name", "x"}},
       403,
       "moderation.hierarchy_denied"},
      {"moderator deletes the admin role",
       &mod,
       "DELETE",
       base() + "/roles/" + adminRole,
       {},
       403,
       "moderation.hierarchy_denied"},
      {"moderator gives their own role away",
       &mod,
       "PUT",
       memberPath(plain) + "/roles",
       {{"roleIds", QJsonArray{modRole}}},
       403,
       "moderation.hierarchy_denied"},
      {"moderator edits the roles of an equal",
       &mod,
       "PUT",
       memberPath(peer) + "/roles",
       {{"roleIds", QJsonArray{modRole, memberRole}}},
       403,
       "moderation.hierarchy_denied"},
      {"moderator grants what they lack",
       &mod,
       "PATCH",
       base() + "/roles/" + memberRole,
       {{"name", "Member"}, {"permissions", QJsonArray{"Administrator"}}},
       403,
       "moderation.permission_not_held"},
      {"moderator grants @everyone what they lack",
       &mod,
       "PATCH",
       base() + "/roles/" + everyone,
       {{"permissions", QJsonArray{"ManageServerSettings"}}},
       403,
       "moderation.permission_not_held"},
      {"moderator lifts a role above theirs",
       &mod,
       "PUT",
       base() + "/roles/order",
       {{"roleIds", QJsonArray{modRole, adminRole, memberRole}}},
       403,
       "moderation.hierarchy_denied"},
      {"a role order missing a role",
       &owner,
       "PUT",
       base() + "/roles/order",
       {{"roleIds", QJsonArray{adminRole}}},
       400,
       "moderation.role_order_invalid"},
      {"anyone deletes @everyone",
       &owner,
       "DELETE",
       base() + "/roles/" + everyone,
       {},
       400,
       "moderation.system_role_protected"},
      {"a timeout of no minutes",
       &mod,
       "PUT",
       memberPath(plain) + "/timeout",
       {{"durationMinutes", 0}},
       400,
       "moderation.timeout_duration_invalid"},
      {"a timeout that ended",
       &mod,
       "PUT",
       memberPath(plain) + "/timeout",
       {{"untilUtc", "2020-01-01T00:00:00.000Z"}},
       400,
       "moderation.timeout_duration_invalid"},
      {"a move to a text channel",
       &mod,
       "PUT",
       memberPath(plain) + "/voice-channel",
       {{"channelId", channelId}},
       400,
       "moderation.move_target_channel_invalid"},
      {"a move of someone outside voice",
       &mod,
       "PUT",
       memberPath(plain) + "/voice-channel",
       {{"channelId", voiceChannel}},
       409,
       "moderation.move_target_member_not_in_voice"},
      {"a move of an equal",
       &mod,
       "PUT",
       memberPath(peer) + "/voice-channel",
       {{"channelId", voiceChannel}},
       403,
       "moderation.hierarchy_denied"},
      {"an unknown member", &mod, "DELETE", base() + "/members/" + nobody, {}, 404, "moderation.member_not_found"},
      {"bans read without a moderation permission", &member, "GET", base() + "/bans", {}, 403, "request.forbidden"},
      {"the log read without a moderation permission",
       &plain,
       "GET",
       base() + "/moderation/logs",
       {},
       403,
       "request.forbidden"},
  };
  // The cases share one server and run in order, so a call that wrongly succeeded could disturb
  // the ones after it. The case name in the message shows which came first.
  for (const Case& k : cases) {
    const HttpResult r = call(k.method, k.path, k.body, k.actor->token);
    EXPECT_EQ(r.status, k.status) << k.name << ": " << r.raw.toStdString();
    EXPECT_EQ(r.code(), k.code) << k.name;
  }
  // Nothing refused changed anything.
  EXPECT_EQ(memberRecord(owner).value("userId").toString(), owner.id);
  // Each of these reads back the target of a refused call: the Member role offered to the equal,
  // the Mod role offered to the user without roles, the renaming of Mod, the order that put Mod
  // above Admin, and the grant to @everyone.
  EXPECT_EQ(memberRecord(peer).value("roleIds").toArray(), QJsonArray{modRole});
  EXPECT_TRUE(memberRecord(plain).value("roleIds").toArray().isEmpty());
  EXPECT_EQ(role(modRole).value("name").toString(), "Mod");
  EXPECT_EQ(role(adminRole).value("position").toInt(), 3);
  EXPECT_FALSE(role(everyone).value("permissions").toArray().contains("ManageServerSettings"));

  // Below the caller's rank the same calls go through.
  EXPECT_EQ(call("PUT", memberPath(plain) + "/roles", {{"roleIds", QJsonArray{memberRole}}}, mod.token).status, 204);
  EXPECT_EQ(memberRecord(plain).value("roleIds").toArray(), QJsonArray{memberRole});
  // Member sits at 1, below Mod's 2, and KickMembers is a permission Mod holds itself, so both the
  // rank rule and the grant rule are met.
  const HttpResult granted =
      call("PATCH", base() + "/roles/" + memberRole,
           {{"name", "Helpers"}, {"colorHex", "#1abc9c"}, {"permissions", QJsonArray{"KickMembers"}}}, mod.token);
  ASSERT_EQ(granted.status, 200) << granted.raw.toStdString();
  // Sent in lower case and answered in upper case: the service normalises the colour.
  EXPECT_EQ(granted.obj().value("colorHex").toString(), "#1ABC9C");
  EXPECT_EQ(granted.obj().value("permissions").toArray(), QJsonArray{"KickMembers"});
  EXPECT_EQ(call("DELETE", memberPath(member), {}, mod.token).status, 204);
  EXPECT_TRUE(memberRecord(member).isEmpty());
}

TEST_F(ModerationTest, ATimeoutBlocksSendingAndVoiceUntilItsEndOnTheServiceClock) {
  // The service clock captures this variable by reference, so assigning to it moves the service's
  // time without waiting.
  QDateTime now = QDateTime::fromString("2026-03-01T12:00:00.000Z", Qt::ISODateWithMs);
  service_->app().clock = [&now] { return now; };
  QString voiceChannel;
  for (const QJsonValue& c : call("GET", base() + "/channels", {}, owner.token).arr())
    if (c.toObject().value("type").toString() == "voice") voiceChannel = c.toObject().value("id").toString();
  // Joins the server's hub group before the timeout is set, so the event has a listener.
  auto watcher = connectHub(owner.token);
  EXPECT_FALSE(watcher->invoke("JoinServer", {serverId}).contains("error"));

  ASSERT_EQ(
      call("PUT", memberPath(plain) + "/timeout", {{"durationMinutes", 30}, {"reason", "  cool down  "}}, mod.token)
          .status,
      204);
  const QString until = memberRecord(plain).value("timedOutUntil").toString();
  EXPECT_EQ(QDateTime::fromString(until, Qt::ISODateWithMs), now.addSecs(30 * 60));
  // Hub events arrive apart from the HTTP answer, so the test waits for one. ASSERT stops here if
  // none comes, since the next line takes the first entry.
  ASSERT_TRUE(wait_until([&] { return !watcher->events("ServerTimeoutStateChanged").isEmpty(); }));
  const QJsonObject event = watcher->events("ServerTimeoutStateChanged")[0].value("arguments").toArray()[0].toObject();
  EXPECT_EQ(event.value("userId").toString(), plain.id);
  EXPECT_EQ(event.value("timedOutUntil").toString(), until);

  // Posted by the owner, so the timed-out user has a message to react to.
  const HttpResult posted =
      call("POST", "/channels/" + channelId + "/messages", {{"content", "react here"}}, owner.token);
  ASSERT_EQ(posted.status, 201) << posted.raw.toStdString();
  const QString reactPath =
      "/channels/" + channelId + "/messages/" + posted.obj().value("id").toString() + "/reactions/me";

  // The end itself is no longer blocked: a 30 minute timeout set at 12:00 still holds at 12:29 and
  // is over at exactly 12:30.
  struct Step {
    int minutesLater;
    bool blocked;
  } steps[] = {{0, true}, {29, true}, {30, false}};
  // Steps count from this fixed start. Adding to `now` instead would pile them up and put the last
  // step at 59 minutes.
  const QDateTime start = now;
  for (const Step& step : steps) {
    now = start.addSecs(step.minutesLater * 60);
    const int sent = send(plain, "hello");
    const HttpResult joined = call("POST", "/channels/" + voiceChannel + "/voice/join", {}, plain.token);
    const HttpResult reacted = call("PUT", reactPath, {{"unicodeEmoji", QString::fromUtf8("👍")}}, plain.token);
    if (step.blocked) {
      EXPECT_EQ(sent, 403) << step.minutesLater;
      EXPECT_EQ(joined.code(), "voice.join_blocked_by_timeout") << step.minutesLater;
      EXPECT_EQ(reacted.status, 403) << step.minutesLater;
      EXPECT_EQ(reacted.code(), "messages.operation_forbidden") << step.minutesLater;
    } else {
      EXPECT_EQ(sent, 201) << step.minutesLater;
      EXPECT_EQ(joined.status, 200) << joined.raw.toStdString();
      EXPECT_EQ(reacted.status, 200) << reacted.raw.toStdString();
    }
  }

  // A custom end works the same; clearing ends it at once.
  ASSERT_EQ(call("PUT", memberPath(plain) + "/timeout", {{"untilUtc", now.addSecs(3600).toString(Qt::ISODateWithMs)}},
                 mod.token)
                .status,
            204);
  // The clock still stands at 12:30 from the last step, so this timeout runs to 13:30.
  EXPECT_EQ(send(plain, "again"), 403);
  // The clock does not move between the refusal and the next send, so the message goes through
  // because of the clearing and not because time ran out.
  EXPECT_EQ(call("DELETE", memberPath(plain) + "/timeout", {}, mod.token).status, 204);
  EXPECT_TRUE(memberRecord(plain).value("timedOutUntil").isNull());
  EXPECT_EQ(send(plain, "back"), 201);

  const QJsonArray log = call("GET", base() + "/moderation/logs", {}, mod.token).arr();
  QStringList actions;
  for (const QJsonValue& v : log) actions << v.toObject().value("actionType").toString();
  // Newest first: the clearing, the timeout with a custom end, then the 30 minute one. Blocked
  // sends, joins and reactions add no entries.
  EXPECT_EQ(actions, (QStringList{"timeout_cleared", "timeout", "timeout"}));
  // The last entry is the oldest, the 30 minute timeout, whose reason was sent with spaces around
  // it and is stored trimmed.
  EXPECT_EQ(log.last().toObject().value("reason").toString(), "cool down");
  EXPECT_EQ(log.last().toObject().value("actorDisplayName").toString(), "mod");
  EXPECT_EQ(log.last().toObject().value("targetDisplayName").toString(), "plain");
}

TEST_F(ModerationTest, ABanRemovesTheMemberLiveAndKeepsThemOutUntilLifted) {
  // Connected before the ban and without calling JoinServer, so the event has to reach the user's
  // own connection.
  auto bannedHub = connectHub(plain.token);
  // Made before the ban so that the same code can be tried during it and after it; the two answers
  // then differ by the ban alone.
  const HttpResult invite = call("POST", base() + "/invites", {{"expiresInHours", 24}}, owner.token);
  ASSERT_EQ(invite.status, 201) << invite.raw.toStdString();
  const QString code = invite.obj().value("code").toString();

  ASSERT_EQ(call("PUT", memberPath(plain) + "/ban", {{"reason", "spam"}, {"isActive", true}}, mod.token).status, 204);
  ASSERT_TRUE(wait_until([&] { return !bannedHub->events("ServerBanStateChanged").isEmpty(); }));
  const QJsonObject event = bannedHub->events("ServerBanStateChanged")[0].value("arguments").toArray()[0].toObject();
  EXPECT_EQ(event.value("serverId").toString(), serverId);
  EXPECT_TRUE(event.value("isActive").toBool());
  EXPECT_TRUE(memberRecord(plain).isEmpty());
  // Once removed, the user gets the 404 of a non-member, not a 403.
  EXPECT_EQ(call("GET", base() + "/channels", {}, plain.token).status, 404);

  const HttpResult rejoin = call("POST", "/invites/" + code + "/join", {}, plain.token);
  EXPECT_EQ(rejoin.status, 403);
  EXPECT_EQ(rejoin.code(), "invites.server_banned");

  const QJsonArray bans = call("GET", base() + "/bans", {}, mod.token).arr();
  ASSERT_EQ(bans.size(), 1);
  const QJsonObject ban = bans[0].toObject();
  EXPECT_EQ(ban.value("userId").toString(), plain.id);
  EXPECT_EQ(ban.value("username").toString(), "plain");
  EXPECT_EQ(ban.value("actorDisplayName").toString(), "mod");
  EXPECT_TRUE(ban.value("isActive").toBool());
  EXPECT_EQ(ban.value("reason").toString(), "spam");
  EXPECT_TRUE(ban.value("liftedAt").isNull());

  EXPECT_EQ(call("DELETE", memberPath(plain) + "/ban", {}, mod.token).status, 204);
  // The first call lifted the ban, so a second finds no active one and reports that instead of
  // succeeding again.
  EXPECT_EQ(call("DELETE", memberPath(plain) + "/ban", {}, mod.token).code(), "moderation.ban_not_found");
  // A lifted ban stays in the list as history and is told apart by its liftedAt.
  EXPECT_FALSE(call("GET", base() + "/bans", {}, mod.token).arr()[0].toObject().value("liftedAt").isNull());
  EXPECT_EQ(call("POST", "/invites/" + code + "/join", {}, plain.token).status, 200);

  // A kick tells the member's clients to drop the server.
  auto kickedHub = connectHub(member.token);
  ASSERT_EQ(call("DELETE", memberPath(member), {}, mod.token).status, 204);
  // A kick is announced by a different event from the ban's ServerBanStateChanged.
  ASSERT_TRUE(wait_until([&] { return !kickedHub->events("ServerRemoved").isEmpty(); }));

  QStringList actions;
  for (const QJsonValue& v : call("GET", base() + "/moderation/logs", {}, owner.token).arr())
    actions << v.toObject().value("actionType").toString();
  // Newest first, with three entries in total: the refused rejoin and the second attempt to lift
  // the ban are not logged.
  EXPECT_EQ(actions, (QStringList{"kick", "ban_lifted", "ban"}));
}
