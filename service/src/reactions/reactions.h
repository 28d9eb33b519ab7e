#pragma once
#include <QJsonArray>
#include <QString>

struct App;

// Reactions live beside channel messages and conversation messages in tables of the same shape.
enum class ReactionScope { Channel, Conversation };

// The table holding the reactions of a scope.
const char* reaction_table(ReactionScope scope);

// The message's reactions as the viewer sees them (count and whether the viewer is among those who reacted),
// in the order each emoji was first used. `serverId` marks custom emoji of other servers as external.
QJsonArray reactions_json(App& app, ReactionScope scope, const QString& messageId, const QString& viewerId,
                          const QString& serverId = {});
