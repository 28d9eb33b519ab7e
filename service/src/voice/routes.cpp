/*
 * Runs the voice rooms of channels and conversations: it decides who may join, tracks seats in
 * memory and issues media tokens. Both join handlers check access first and then meet in
 * seat_user, which moves the seat, announces the change and builds the reply. Seats are removed
 * through unseat, whether by an explicit leave, a move or a dropped connection, so others hear of
 * each departure. The database supplies rights, names and members, while occupancy comes only from
 * app.voice.
 */
#include "routes.h"
#include "core/app.h"
#include "core/db.h"
#include "core/hub.h"
#include "model/notify.h"
#include "model/perms.h"
#include "model/records.h"
#include "notifications/notifications.h"
#include "social/social.h"
#include "voice/voice.h"

// Scans all seats, since they are keyed by user and not by room. QHash has no fixed iteration
// order, so the matches are sorted by join order: seats with orders 5 and 2 come out as 2, 5.
QStringList VoiceRooms::occupants(const QString& scope, const QString& roomId) const {
  QList<QPair<qint64, QString>> found;
  for (auto it = seats.cbegin(); it != seats.cend(); ++it)
    if (it->scope == scope && it->roomId == roomId) found.append({it->order, it.key()});
  std::sort(found.begin(), found.end());
  QStringList out;
  for (const auto& f : found) out << f.second;
  return out;
}

namespace {

using Seat = VoiceRooms::Seat;

QJsonObject participant_json(App& app, const QString& userId) {
  const QJsonObject u = user_brief_json(app, userId);
  return {{"userId", userId}, {"displayName", u.value("displayName")}, {"avatarUrl", u.value("avatarUrl")}};
}

// Does no access check of its own; callers must have settled that the requester may see the room.
QJsonArray participants_json(App& app, const QString& scope, const QString& roomId) {
  QJsonArray out;
  for (const QString& id : app.voice->occupants(scope, roomId)) out.append(participant_json(app, id));
  return out;
}

QStringList conversation_members(App& app, const QString& conversationId) {
  Sql s(app.db, "SELECT user_id FROM conversation_members WHERE conversation_id = ?");
  s.bind(conversationId).exec();
  QStringList out;
  while (s.next()) out << s.s(0);
  return out;
}

// Tells everyone who may see the room that the user joined or left it.
void announce(App& app, const Seat& seat, const QString& userId, const QString& action) {
  QJsonObject payload = participant_json(app, userId);
  payload.insert("action", action);
  if (seat.scope == "channel") {
    payload.insert("channelId", seat.roomId);
    payload.insert("serverId", seat.serverId);
    Sql c(app.db, "SELECT category_id FROM channels WHERE id = ?");
    c.bind(seat.roomId).exec();
    // Left empty when the channel row is gone, so the departure can still be announced.
    const QString categoryId = c.next() ? c.s(0) : QString();
    // The filter runs per recipient, so members who cannot view the channel do not learn who is in
    // it. The user concerned is let through regardless, so they still hear of their own move after
    // losing sight of the channel.
    app.hub->send_to_group(
        server_group(seat.serverId), "VoiceStateChanged", QJsonArray{payload}, [&](const QString& uid) {
          return uid == userId || user_can_view_channel(app, seat.serverId, seat.roomId, categoryId, uid);
        });
    return;
  }
  payload.insert("conversationId", seat.roomId);
  for (const QString& member : conversation_members(app, seat.roomId))
    app.hub->send_to_user(member, "ConversationVoiceStateChanged", QJsonArray{payload});
}

// Does nothing for a user without a seat, so callers need not check first.
void unseat(App& app, const QString& userId) {
  const auto it = app.voice->seats.constFind(userId);
  if (it == app.voice->seats.cend()) return;
  // Copied because remove() invalidates the iterator, and announce still needs the room. Removing
  // before announcing means that anyone who asks for the occupants on hearing the event no longer
  // finds the user.
  const Seat seat = *it;
  app.voice->seats.remove(userId);
  announce(app, seat, userId, "left");
}

// Seats the user (leaving any other room first) and hands out the media server's address and token.
Reply seat_user(App& app, const QString& userId, Seat seat, bool canPublishMicrophone, bool canShareScreen) {
  VoiceRooms& rooms = *app.voice;
  const auto it = rooms.seats.constFind(userId);
  // Scope and id must both match, since a room is identified by the pair. This is worked out
  // before unseat, which may invalidate the iterator.
  const bool alreadyThere = it != rooms.seats.cend() && it->scope == seat.scope && it->roomId == seat.roomId;
  if (!alreadyThere) {  // a rejoin after a reload keeps the seat and only gets a fresh token
    unseat(app, userId);
    // Assigned here, so the 0 that callers put in the seat has no effect. The counter only grows,
    // which places a user who moves behind those already in the new room.
    seat.order = rooms.nextOrder++;
    rooms.seats.insert(userId, seat);
    announce(app, seat, userId, "joined");
  }
  MediaGrant grant;
  // The scope prefix keeps channel and conversation rooms apart on the media server, as in
  // "channel-" followed by the channel id.
  grant.room = seat.scope + "-" + seat.roomId;
  grant.identity = userId;
  grant.name = user_brief_json(app, userId).value("displayName").toString();
  grant.canPublishMicrophone = canPublishMicrophone;
  grant.canShareScreen = canShareScreen;
  // The list is read after seating, so it includes the caller. The two flags repeat what the token
  // allows, letting the client adapt its controls without decoding it.
  return Reply::json(QJsonObject{
      {"url", app.settings.livekitUrl},
      {"token", livekit_token(app.settings.livekitApiKey, app.settings.livekitApiSecret, grant, now_seconds())},
      {"participants", participants_json(app, seat.scope, seat.roomId)},
      {"canPublishMicrophone", canPublishMicrophone},
      {"canShareScreen", canShareScreen}});
}

// Replaces the general 404 with the voice-specific one. The 400 for a wrong channel type is raised
// inside the same try, but its status differs, so it passes through unchanged.
ChannelAccess voice_channel(App& app, const QString& channelId, const QString& userId) {
  try {
    ChannelAccess a = require_channel(app, channelId, userId);
    if (a.type != "voice") fail(400, "voice.channel_type_invalid", "Only voice channels have a voice room.");
    return a;
  } catch (const ApiError& e) {
    if (e.status == 404) not_found("voice.channel_not_found", "The voice channel");
    throw;
  }
}

Reply join_channel(Ctx& ctx) {
  App& app = ctx.app;
  const ChannelAccess a = voice_channel(app, ctx.param("channelId"), ctx.userId);
  if (!a.can("Connect"))
    fail(403, "request.forbidden", "You need the Connect permission for this.", QJsonObject{{"permission", "Connect"}});
  if (member_timed_out(app, a.m))
    fail(403, "voice.join_blocked_by_timeout", "You cannot join voice because of a timeout restriction.");
  // Speak and Stream do not decide admission; without them the user joins as a listener.
  return seat_user(app, ctx.userId, Seat{"channel", a.channelId, a.m.serverId, 0}, a.can("Speak"), a.can("Stream"));
}

Reply join_conversation(Ctx& ctx) {
  App& app = ctx.app;
  const QString id = ctx.param("conversationId");
  require_conversation_member(app, id, ctx.userId);
  // A block either way closes the call of a direct conversation.
  Sql b(app.db,
        "SELECT 1 FROM conversations c JOIN conversation_members o ON o.conversation_id = c.id AND o.user_id <> ? "
        "JOIN blocks b ON (b.blocker_id = ? AND b.blocked_id = o.user_id) OR "
        "(b.blocker_id = o.user_id AND b.blocked_id = ?) WHERE c.id = ? AND c.type = 'direct' LIMIT 1");
  // The first three placeholders are the caller: once to find the other member and once for each
  // direction of the block. The type condition means blocks do not close group calls.
  b.bind(ctx.userId, ctx.userId, ctx.userId, id).exec();
  if (b.next()) fail(403, "voice.conversation_call_blocked", "A block between you closes this call.");
  // Conversations have no roles to consult, so the microphone is always granted and screen sharing
  // never is.
  return seat_user(app, ctx.userId, Seat{"conversation", id, {}, 0}, true, false);
}

// Looks up neither membership nor permissions, so a user who lost access can still give up the
// seat. Naming a room they are not in succeeds without touching the seat they hold elsewhere.
Reply leave(Ctx& ctx, const QString& scope, const QString& roomId) {
  if (!is_uuid(roomId))
    not_found(scope == "channel" ? "voice.channel_not_found" : "voice.conversation_not_found",
              scope == "channel" ? "The voice channel" : "The conversation");
  const auto it = ctx.app.voice->seats.constFind(ctx.userId);
  if (it != ctx.app.voice->seats.cend() && it->scope == scope && it->roomId == roomId) unseat(ctx.app, ctx.userId);
  return Reply::none();
}

Reply ping_conversation(Ctx& ctx) {
  App& app = ctx.app;
  const QString id = ctx.param("conversationId");
  require_conversation_member(app, id, ctx.userId);
  Sql c(app.db, "SELECT name FROM conversations WHERE id = ?");
  c.bind(id).exec();
  // An unnamed conversation is sent as JSON null, not as an empty string.
  const QJsonValue name = c.next() && !c.v(0).isNull() ? QJsonValue(c.s(0)) : QJsonValue();
  const QJsonObject payload{{"conversationId", id},
                            {"conversationName", name},
                            {"actorUserId", ctx.userId},
                            {"actorDisplayName", user_brief_json(app, ctx.userId).value("displayName")}};
  const QString actorName = payload.value("actorDisplayName").toString();
  // Every member but the caller gets both a live event and a notification, whether or not they are
  // already in the call.
  for (const QString& member : conversation_members(app, id)) {
    if (member == ctx.userId) continue;
    app.hub->send_to_user(member, "ConversationVoicePingReceived", QJsonArray{payload});
    notify_user(app,
                {member,
                 "conversation_voice_ping",
                 ctx.userId,
                 {},
                 {},
                 {},
                 QStringLiteral("%1 is calling you").arg(actorName),
                 QStringLiteral("Join the call in the conversation.")},
                conversation_link(id));
  }
  return Reply::none();
}

Reply voice_state(Ctx& ctx) {
  const Membership m = require_member(ctx.app, ctx.param("serverId"), ctx.userId);
  QJsonArray out;
  // Voice channels with nobody in them are listed too, with an empty participants array.
  for (const QJsonValue& c : channels_json(ctx.app, m)) {
    const QJsonObject ch = c.toObject();
    if (ch.value("type").toString() != "voice") continue;
    const QString id = ch.value("id").toString();
    out.append(QJsonObject{{"channelId", id}, {"participants", participants_json(ctx.app, "channel", id)}});
  }
  return Reply::json(out);
}

}  // namespace

// Gives other sources access to unseat, which is local to this one.
void voice_drop_user(App& app, const QString& userId) { unseat(app, userId); }

void register_voice_routes(App& app) {
  app.router.add(Method::Post, "/channels/{channelId}/voice/join", join_channel);
  app.router.add(Method::Post, "/channels/{channelId}/voice/leave",
                 [](Ctx& ctx) { return leave(ctx, "channel", ctx.param("channelId")); });
  app.router.add(Method::Post, "/conversations/{conversationId}/voice/join", join_conversation);
  app.router.add(Method::Post, "/conversations/{conversationId}/voice/leave",
                 [](Ctx& ctx) { return leave(ctx, "conversation", ctx.param("conversationId")); });
  app.router.add(Method::Post, "/conversations/{conversationId}/voice/ping", ping_conversation);
  app.router.add(Method::Get, "/conversations/{conversationId}/voice/participants", [](Ctx& ctx) {
    // Needed because participants_json would list the room for anyone.
    require_conversation_member(ctx.app, ctx.param("conversationId"), ctx.userId);
    return Reply::json(participants_json(ctx.app, "conversation", ctx.param("conversationId")));
  });
  app.router.add(Method::Get, "/servers/{serverId}/voice-state", voice_state);
}
