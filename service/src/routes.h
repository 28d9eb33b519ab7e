#pragma once

struct App;

// Registers every domain's routes in the order of the table in routes.cpp.
void register_routes(App& app);

// One function per domain, each defined in <domain>/routes.cpp.
void register_auth_routes(App& app);
void register_legal_routes(App& app);
void register_user_routes(App& app);
void register_server_routes(App& app);
void register_structure_routes(App& app);
void register_member_routes(App& app);
void register_message_routes(App& app);
void register_command_routes(App& app);
void register_notification_routes(App& app);
void register_social_routes(App& app);
void register_conversation_routes(App& app);
void register_link_preview_routes(App& app);
void register_storage_routes(App& app);
void register_upload_routes(App& app);
void register_release_routes(App& app);
void register_voice_routes(App& app);
void register_invite_routes(App& app);
void register_web_page_routes(App& app);
void register_emoji_routes(App& app);
// roles and member moderation
void register_moderation_routes(App& app);
void register_reaction_routes(App& app);
// Endpoints the client knows that no domain serves yet (not_implemented.cpp); registered last.
void register_not_implemented_routes(App& app);
