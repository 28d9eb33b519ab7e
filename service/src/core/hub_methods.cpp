/*
 * Dispatches a client's call by name: for calls other than ping it checks the single id argument,
 * then, except when leaving, the caller's rights, and only then acts. Group changes go through the
 * join and leave callbacks of the call, while typing events go straight to the hub. A refusal is
 * thrown as HubError before anything is joined or sent.
 */
#include "core/app.h"
#include "core/db.h"
#include "core/hub.h"
#include "model/perms.h"

namespace {

// The argument is not converted: ["42"] gives "42", while [42], [] and two ids throw.
QString one_id(const QJsonArray& args, const QString& method) {
  if (args.size() != 1 || !args.at(0).isString())
    throw HubError(QStringLiteral("%1 expects one id argument.").arg(method));
  return args.at(0).toString();
}

void require_server(HubCall& c, const QString& serverId) {
  if (!load_membership(c.app, serverId, c.userId).member) throw HubError("You are not a member of this server.");
}

ChannelAccess require_text_channel(HubCall& c, const QString& channelId) {
  // Whatever the ApiError said, the caller reads this one message.
  try {
    return require_channel(c.app, channelId, c.userId);
  } catch (const ApiError&) { throw HubError("The channel was not found."); }
}

void require_conversation(HubCall& c, const QString& id) {
  // An unknown conversation and one the user is not in both yield no row, so the caller cannot
  // tell them apart.
  Sql s(c.app.db, "SELECT 1 FROM conversation_members WHERE conversation_id = ? AND user_id = ?");
  s.bind(id, c.userId).exec();
  if (!s.next()) throw HubError("The conversation was not found.");
}

QJsonObject typing_payload(HubCall& c, const char* scopeKey, const QString& scopeId) {
  Sql u(c.app.db, "SELECT username, display_name FROM users WHERE id = ?");
  u.bind(c.userId).exec();
  u.next();
  return QJsonObject{{scopeKey, scopeId}, {"userId", c.userId}, {"username", u.s(0)}, {"displayName", u.s(1)}};
}

}  // namespace

QJsonValue invoke_hub_method(HubCall& c, const QString& method, const QJsonArray& args) {
  const QString m = method.toLower();  // hub method names match case-insensitively
  if (m == "ping") return QJsonValue();
  if (m == "joinserver") {
    const QString id = one_id(args, method);
    require_server(c, id);
    c.join(server_group(id));
  } else if (m == "leaveserver") {
    // Leaving checks no membership, so a user who has already lost access can still leave.
    c.leave(server_group(one_id(args, method)));
  } else if (m == "joinchannel") {
    const QString id = one_id(args, method);
    require_text_channel(c, id);
    c.join(channel_group(id));
  } else if (m == "leavechannel") {
    c.leave(channel_group(one_id(args, method)));
  } else if (m == "joinconversation") {
    const QString id = one_id(args, method);
    require_conversation(c, id);
    c.join(conversation_group(id));
  } else if (m == "leaveconversation") {
    c.leave(conversation_group(one_id(args, method)));
  } else if (m == "starttyping") {
    const QString id = one_id(args, method);
    const ChannelAccess a = require_text_channel(c, id);
    if (!a.can("SendMessages")) throw HubError("You cannot send messages in this channel.");
    // Rights can change after a member joined the channel group: each recipient is checked as it is sent.
    App* app = &c.app;
    // Copies for the filter below, which captures by value and so keeps no reference to the call.
    const QString serverId = a.m.serverId, categoryId = a.categoryId;
    c.hub.send_to_group(
        channel_group(id), "TypingStarted", QJsonArray{typing_payload(c, "channelId", id)},
        [=](const QString& uid) { return user_can_view_channel(*app, serverId, id, categoryId, uid); }, c.userId);
  } else if (m == "startconversationtyping") {
    const QString id = one_id(args, method);
    require_conversation(c, id);
    // No filter here: everyone in the group except the typist receives the event.
    c.hub.send_to_group(conversation_group(id), "ConversationTypingStarted",
                        QJsonArray{typing_payload(c, "conversationId", id)}, {}, c.userId);
  } else {
    throw HubError(QStringLiteral("Method does not exist."));
  }
  return QJsonValue();
}
