#pragma once
#include <QString>

struct App;

// A conversation the user belongs to; anything else answers 404.
void require_conversation_member(App& app, const QString& conversationId, const QString& userId);
