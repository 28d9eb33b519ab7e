/*
 * Checks over HTTP how permission rules on channels and categories decide what a member may do,
 * and who may change those rules. Roles and their holders go straight into the database, while
 * rules go through the PUT endpoint and results are read back from the channel list or the rules
 * endpoint. Both tests run a table of cases in order on one channel, so what a successful PUT
 * stores is still there when the next case starts.
 */
#include <QUuid>

#include "test_support.h"

class OverwriteTest : public ServiceFixture {
 protected:
  // A role straight into storage (role management is another domain); returns its id.
  QString addRole(const QString& serverId, const QString& name, int position, const QString& permissions = {}) {
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QSqlQuery q(service_->app().db);
    // The default permissions argument is a null QString, which binds as SQL NULL; COALESCE turns
    // it into empty text, a role that adds no permissions of its own.
    q.prepare(
        "INSERT INTO roles (id, server_id, name, permissions, position, is_default, mentionable) "
        "VALUES (?, ?, ?, COALESCE(?, ''), ?, 0, 0)");
    for (const QVariant& v :
         {QVariant(id), QVariant(serverId), QVariant(name), QVariant(permissions), QVariant(position)})
      q.addBindValue(v);
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and does not
    // compile in a function that returns one.
    EXPECT_TRUE(q.exec());
    return id;
  }
  void giveRole(const QString& serverId, const User& u, const QString& roleId) {
    QSqlQuery q(service_->app().db);
    q.prepare("INSERT INTO member_roles (server_id, user_id, role_id) VALUES (?, ?, ?)");
    q.addBindValue(serverId);
    q.addBindValue(u.id);
    q.addBindValue(roleId);
    EXPECT_TRUE(q.exec());
  }
  // Both target ids are sent, with JSON null for the one that does not fit the type. For
  // "Everyone" both are null, so the target passed in is ignored.
  QJsonObject rule(const QString& type, const QString& target, const QStringList& allow, const QStringList& deny = {}) {
    return QJsonObject{{"targetType", type},
                       {"targetRoleId", type == "Role" ? QJsonValue(target) : QJsonValue()},
                       {"targetUserId", type == "Member" ? QJsonValue(target) : QJsonValue()},
                       {"allowPermissions", QJsonArray::fromStringList(allow)},
                       {"denyPermissions", QJsonArray::fromStringList(deny)}};
  }
  // The scope is the path of a channel or category with its leading slash. The list replaces what
  // was stored, so an empty array clears the rules.
  HttpResult put(const QString& serverId, const QString& scope, const QJsonArray& rules, const User& by) {
    return call("PUT", "/servers/" + serverId + scope + "/permissions", {{"overrides", rules}}, by.token);
  }
  // The channel as the member's channel list shows it; empty when hidden.
  QJsonObject seen(const QString& serverId, const QString& channelId, const User& u) {
    for (const QJsonValue& c : call("GET", "/servers/" + serverId + "/channels", {}, u.token).arr())
      if (c.toObject().value("id").toString() == channelId) return c.toObject();
    return {};
  }
  QString categoryOf(const QString& serverId, const QString& channelId, const User& owner) {
    return seen(serverId, channelId, owner).value("categoryId").toString();
  }
};

TEST_F(OverwriteTest, EffectivePermissionsFollowTheRuleStack) {
  const User owner = registerUser("owner");
  const User member = registerUser("member");
  const auto [serverId, channelId] = makeServer(owner);
  addMember(serverId, member);
  const QString mod = addRole(serverId, "Mod", 2);
  giveRole(serverId, member, mod);
  const QString channel = "/channels/" + channelId;
  const QString category = "/categories/" + categoryOf(serverId, channelId, owner);
  // Rules apply from the broadest to the narrowest: Everyone, then Role, then Member, and the
  // narrower one wins. With ViewChannel denied to Mod but allowed to the member, the member still
  // views, and still sends because no rule touches SendMessages. The category's rules count only
  // while the channel has none. A hidden channel yields no permissions, so its three flags are
  // false.
  struct Case {
    const char* what;
    QJsonArray onCategory;
    QJsonArray onChannel;
    bool views;
    bool sends;
    bool managesMessages;
  } cases[] = {
      {"no rules: the server-wide permissions", {}, {}, true, true, false},
      {"everyone denied sending", {}, {rule("Everyone", {}, {}, {"SendMessages"})}, true, false, false},
      {"a role's allow beats everyone's deny",
       {},
       {rule("Everyone", {}, {}, {"SendMessages"}), rule("Role", mod, {"SendMessages"})},
       true,
       true,
       false},
      {"the member's allow beats a role's deny",
       {},
       {rule("Role", mod, {}, {"ViewChannel"}), rule("Member", member.id, {"ViewChannel"})},
       true,
       true,
       false},
      {"the member denied viewing", {}, {rule("Member", member.id, {}, {"ViewChannel"})}, false, false, false},
      {"a synced channel inherits its category's deny",
       {rule("Everyone", {}, {}, {"ViewChannel"})},
       {},
       false,
       false,
       false},
      {"a synced channel inherits its category's allow", {rule("Role", mod, {"ManageMessages"})}, {}, true, true, true},
      {"a channel with rules of its own ignores the category's",
       {rule("Everyone", {}, {}, {"ViewChannel"})},
       {rule("Everyone", {}, {}, {"SendMessages"})},
       true,
       false,
       false},
      {"Administrator through a channel rule unlocks everything",
       {},
       {rule("Everyone", {}, {}, {"ViewChannel"}), rule("Role", mod, {"Administrator"})},
       true,
       true,
       true},
  };
  for (const auto& c : cases) {
    // Both lists are written even when empty, to clear what the previous case left. Otherwise the
    // fifth case's rule on the member would stay on the channel, and the sixth would no longer
    // test a synced channel. ASSERT ends the test, since later checks would run on the wrong
    // rules.
    ASSERT_EQ(put(serverId, category, c.onCategory, owner).status, 204) << c.what;
    ASSERT_EQ(put(serverId, channel, c.onChannel, owner).status, 204) << c.what;
    const QJsonObject found = seen(serverId, channelId, member);
    const QJsonArray eff = found.value("effectivePermissions").toArray();
    EXPECT_EQ(!found.isEmpty(), c.views) << c.what;
    EXPECT_EQ(eff.contains(QJsonValue("SendMessages")), c.sends) << c.what;
    EXPECT_EQ(eff.contains(QJsonValue("ManageMessages")), c.managesMessages) << c.what;
    // The owner sees every channel whatever the rules.
    EXPECT_FALSE(seen(serverId, channelId, owner).isEmpty()) << c.what;
  }
}

TEST_F(OverwriteTest, EditorsGrantOnlyWhatTheyHoldAndOnlyBelowTheirRank) {
  const User owner = registerUser("owner");
  const User editor = registerUser("editor");
  const User peer = registerUser("peer");
  const User junior = registerUser("junior");
  const auto [serverId, channelId] = makeServer(owner);
  for (const User* u : {&editor, &peer, &junior}) addMember(serverId, *u);
  // Rank is the position of the role held: editor and peer stand at 5, junior at 3. The editor may
  // therefore touch Helper and junior, but not Senior or peer. SendMessages is not listed in Lead;
  // it comes from the server-wide permissions, which is why the editor may deny it below.
  const QString lead = addRole(serverId, "Lead", 5, "EditChannels,ManageMessages");
  const QString helper = addRole(serverId, "Helper", 3);
  const QString senior = addRole(serverId, "Senior", 5);
  giveRole(serverId, editor, lead);
  giveRole(serverId, peer, senior);
  giveRole(serverId, junior, helper);
  const QString channel = "/channels/" + channelId;
  // The owner set a rule the editor could not have set; leaving it as it is stays possible.
  const QJsonObject ownersRule = rule("Role", helper, {"BanMembers"});
  ASSERT_EQ(put(serverId, channel, {ownersRule}, owner).status, 204);
  // Each PUT carries the whole list, so ownersRule is repeated to keep it. It passes although the
  // editor lacks BanMembers, because it is unchanged; adding KickMembers to it gives 403. The case
  // that drops it must stay last, because sending it afterwards would be a new grant of
  // BanMembers.
  struct Case {
    const char* what;
    QJsonArray rules;
    int status;
  } cases[] = {
      {"keeps the owner's rule and adds one it holds",
       {ownersRule, rule("Member", junior.id, {"ManageMessages"})},
       204},
      {"allows a permission it lacks", {ownersRule, rule("Everyone", {}, {"KickMembers"})}, 403},
      {"two rules for one target", {ownersRule, rule("Role", helper, {"ManageMessages"})}, 400},
      {"widens the owner's rule with a permission it lacks",
       {rule("Role", helper, {"BanMembers", "KickMembers"})},
       403},
      {"denies below its rank", {ownersRule, rule("Everyone", {}, {}, {"SendMessages"})}, 204},
      {"edits a role of equal rank", {ownersRule, rule("Role", senior, {}, {"SendMessages"})}, 403},
      {"edits a member of equal rank", {ownersRule, rule("Member", peer.id, {}, {"SendMessages"})}, 403},
      {"edits the owner", {ownersRule, rule("Member", owner.id, {}, {"ViewChannel"})}, 403},
      {"edits its own rule", {ownersRule, rule("Member", editor.id, {"ManageMessages"})}, 403},
      {"removes the owner's rule on a lower role", {}, 204},
  };
  for (const auto& c : cases) {
    const HttpResult r = put(serverId, channel, c.rules, editor);
    EXPECT_EQ(r.status, c.status) << c.what << " " << r.raw.toStdString();
    if (r.status == 204) continue;
    EXPECT_FALSE(r.code().isEmpty()) << c.what;
  }
  // A member without EditChannels or ManageRoles may neither read nor write rules.
  EXPECT_EQ(call("GET", "/servers/" + serverId + channel + "/permissions", {}, junior.token).status, 403);
  // The channel has no rules at this point, so the empty list would change nothing; it is refused
  // all the same.
  EXPECT_EQ(put(serverId, channel, {}, junior).status, 403);
  // Administrator holds every permission but still respects rank.
  const QString admin = addRole(serverId, "Admin", 4, "Administrator");
  const User adminUser = registerUser("admin");
  addMember(serverId, adminUser);
  giveRole(serverId, adminUser, admin);
  EXPECT_EQ(put(serverId, channel, {rule("Role", helper, {"BanMembers", "KickMembers"})}, adminUser).status, 204);
  EXPECT_EQ(put(serverId, channel, {rule("Role", lead, {}, {"ViewChannel"})}, adminUser).status, 403);
  // The refused PUT must leave the stored list alone: what remains is the Helper rule with its two
  // allowed permissions.
  const QJsonArray stored = call("GET", "/servers/" + serverId + channel + "/permissions", {}, editor.token).arr();
  ASSERT_EQ(stored.size(), 1);
  EXPECT_EQ(stored.at(0).toObject().value("targetType").toString(), "Role");
  EXPECT_EQ(stored.at(0).toObject().value("allowPermissions").toArray().size(), 2);
}
