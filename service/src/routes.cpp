#include "routes.h"

#include "core/app.h"

namespace {

// Every domain's routes. A new domain adds its line here and takes its endpoints off the
// not-implemented list; the router prefers literal segments, so the order only matters for equal patterns.
constexpr void (*kDomains[])(App&) = {
    register_auth_routes,          // auth/
    register_legal_routes,         // legal/
    register_user_routes,          // users/
    register_server_routes,        // servers/
    register_structure_routes,     // structure/
    register_member_routes,        // members/
    register_message_routes,       // messages/
    register_command_routes,       // commands/
    register_notification_routes,  // notifications/
    register_social_routes,        // social/ (friends, blocks, notes)
    register_conversation_routes,  // social/conversations.cpp
    register_link_preview_routes,  // link_previews/
    register_voice_routes,         // voice/
    register_storage_routes,       // uploads/storage.cpp (web origin)
    register_upload_routes,        // uploads/
    register_release_routes,       // releases/ (web origin)
    register_invite_routes,        // invites/
    // custom emojis
    register_emoji_routes,  // emojis/
    // roles and member moderation
    register_moderation_routes,  // moderation/
    register_web_page_routes,    // auth/web_pages.cpp (web origin)
    register_reaction_routes,    // reactions/ (reactions, pins and search)
    register_not_implemented_routes,
};

}  // namespace

void register_routes(App& app) {
  for (auto reg : kDomains) reg(app);
}
