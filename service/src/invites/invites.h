#pragma once
#include <QString>

struct App;

// Whether the user is under an active ban in the server.
bool is_banned(App& app, const QString& serverId, const QString& userId);
