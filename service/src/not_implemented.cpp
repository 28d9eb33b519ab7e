#include "core/app.h"
#include "routes.h"

namespace {

// Endpoints of the client's catalogue that later work adds; they answer a clear 501 until then.
const struct {
  Method method;
  const char* path;
} kPending[] = {
    {Method::Get, "/conversations/{conversationId}/messages/{messageId}/context"},
    {Method::Delete, "/conversations/{conversationId}/messages/{messageId}/reactions"},
    {Method::Get, "/conversations/{conversationId}/messages/{messageId}/reactions/details"},
    {Method::Put, "/conversations/{conversationId}/messages/{messageId}/reactions/me"},
    {Method::Delete, "/conversations/{conversationId}/messages/{messageId}/reactions/me"},
    {Method::Post, "/channels/{channelId}/messages/{messageId}/report"},
    {Method::Delete, "/channels/{channelId}/messages/{messageId}/reactions"},
    {Method::Get, "/channels/{channelId}/messages/{messageId}/reactions/details"},
    {Method::Put, "/channels/{channelId}/messages/{messageId}/reactions/me"},
    {Method::Delete, "/channels/{channelId}/messages/{messageId}/reactions/me"},
    {Method::Delete, "/channels/{channelId}/messages/{messageId}/reactions/users/{userId}"},
    {Method::Get, "/channels/{channelId}/pins"},
    {Method::Put, "/channels/{channelId}/messages/{messageId}/pin"},
    {Method::Delete, "/channels/{channelId}/messages/{messageId}/pin"},
    {Method::Get, "/channels/{channelId}/messages/search"},
};

}  // namespace

void register_not_implemented_routes(App& app) {
  for (const auto& p : kPending)
    app.router.add(p.method, QString::fromLatin1(p.path), [](Ctx& ctx) -> Reply {
      fail(501, "request.not_implemented", "This feature is not available on this service yet.",
           QJsonObject{{"path", ctx.path}});
    });
}
