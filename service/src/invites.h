#pragma once
#include <QString>
#include <QStringList>

struct App;

// Schema of invites and server bans (one migration step).
QStringList invite_schema();

// Whether the user is under an active ban in the server.
bool is_banned(App& app, const QString& serverId, const QString& userId);
