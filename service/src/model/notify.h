#pragma once
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

struct App;

// Hub events caused by REST actions. Notifications are their own domain: notifications/notifications.h.
void emit_server_event(App& app, const QString& serverId, const QString& event);  // payload {serverId}
void emit_presence(App& app, const QString& userId);
void emit_profile(App& app, const QString& userId);  // UserProfileUpdated to the user's servers and the user
