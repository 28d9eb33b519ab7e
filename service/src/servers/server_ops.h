#pragma once
#include <QString>

struct App;

// Creates a server with the everyone role, a text and a voice category and their first channels.
QString create_server(App& app, const QString& ownerId, const QString& name);
void add_member(App& app, const QString& serverId, const QString& userId);
// Takes the user out of the server: membership, roles and the server's hub groups.
void remove_member(App& app, const QString& serverId, const QString& userId);
QString create_channel(App& app, const QString& serverId, const QString& name, const QString& type,
                       const QString& categoryId, const QString& topic = {});
QString create_category(App& app, const QString& serverId, const QString& name);
