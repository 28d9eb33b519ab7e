#pragma once

#include "commands.h"
#include "permissions.h"

#include "parlint/services/autostart.h"
#include "parlint/services/deep_links.h"
#include "parlint/services/global_shortcuts.h"
#include "parlint/services/notifications.h"
#include "parlint/services/secret_store.h"

#include <QStringList>
#include <memory>

namespace parlint {

inline constexpr const char* notification_action_event = "notification://action-performed";

// The platform services of the host, created in their start-up order: deep links,
// desktop notifications, global shortcuts (none registered), start at login (`--hidden`).
// Lives on the main thread.
struct PlatformServices {
  std::unique_ptr<services::DeepLinks> deep_links;
  std::unique_ptr<services::DesktopNotifications> notifications;
  std::unique_ptr<services::GlobalShortcuts> shortcuts;
  std::unique_ptr<services::Autostart> autostart;
  // The session's refresh token in the desktop keyring; used from workers (D-Bus calls block).
  std::shared_ptr<services::SecretStore> secrets;

  static std::unique_ptr<PlatformServices> create(const QStringList& process_arguments);
};

// Makes this executable the desktop's handler of `parlint` links (desktop entry and default
// handler, written when missing or stale). Runs on a worker: a desktop helper may be started.
void register_url_scheme_in_background();

// The page's operations on them ("notification:notify", "deep_link:get_current",
// "secret:load_refresh_token", ...)
// and the events they raise: `deep-link://new-url`, `notification://action-performed`
// and the callback channel a shortcut was registered with.
void register_platform_operations(PlatformOperations& operations, PlatformServices& services,
                                  const EventSink& emit_event);
// "secret:store_refresh_token" {token}, "secret:load_refresh_token" (string or null) and
// "secret:clear_refresh_token"; each fails with the store's text when no keyring answers.
void register_secret_operations(PlatformOperations& operations, std::shared_ptr<services::SecretStore> secrets);

}  // namespace parlint
