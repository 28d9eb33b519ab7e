#include "core/app.h"
#include "routes.h"

namespace {

// Endpoints of the client's catalogue that later work adds; they answer a clear 501 until then.
const struct {
  Method method;
  const char* path;
} kPending[] = {
    {Method::Get, "/servers/{serverId}/channels/{channelId}/permissions"},
    {Method::Put, "/servers/{serverId}/channels/{channelId}/permissions"},
    {Method::Get, "/servers/{serverId}/categories/{categoryId}/permissions"},
    {Method::Put, "/servers/{serverId}/categories/{categoryId}/permissions"},
    {Method::Post, "/servers/{serverId}/roles"},
    {Method::Patch, "/servers/{serverId}/roles/{roleId}"},
    {Method::Delete, "/servers/{serverId}/roles/{roleId}"},
    {Method::Put, "/servers/{serverId}/roles/order"},
    {Method::Post, "/servers/{serverId}/emojis"},
    {Method::Patch, "/servers/{serverId}/emojis/{emojiId}"},
    {Method::Delete, "/servers/{serverId}/emojis/{emojiId}"},
    {Method::Put, "/servers/{serverId}/members/{userId}/roles"},
    {Method::Put, "/servers/{serverId}/members/{userId}/timeout"},
    {Method::Delete, "/servers/{serverId}/members/{userId}/timeout"},
    {Method::Put, "/servers/{serverId}/members/{userId}/ban"},
    {Method::Delete, "/servers/{serverId}/members/{userId}/ban"},
    {Method::Delete, "/servers/{serverId}/members/{userId}"},
    {Method::Put, "/servers/{serverId}/members/{userId}/voice-channel"},
    {Method::Get, "/servers/{serverId}/bans"},
    {Method::Get, "/servers/{serverId}/moderation/logs"},
    {Method::Get, "/conversations/{conversationId}/messages/{messageId}/context"},
    {Method::Post, "/channels/{channelId}/messages/{messageId}/report"},
};

}  // namespace

void register_not_implemented_routes(App& app) {
  for (const auto& p : kPending)
    app.router.add(p.method, QString::fromLatin1(p.path), [](Ctx& ctx) -> Reply {
      fail(501, "request.not_implemented", "This feature is not available on this service yet.",
           QJsonObject{{"path", ctx.path}});
    });
}
