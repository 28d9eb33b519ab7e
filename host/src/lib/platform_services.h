#pragma once

#include "commands.h"
#include "permissions.h"

#include "parlint/services/autostart.h"
#include "parlint/services/deep_links.h"
#include "parlint/services/global_shortcuts.h"
#include "parlint/services/notifications.h"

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

  static std::unique_ptr<PlatformServices> create(const QStringList& process_arguments);
};

// Makes this executable the desktop's handler of `parlint` links (desktop entry and default
// handler, written when missing or stale). Runs on a worker: a desktop helper may be started.
void register_url_scheme_in_background();

// The page's operations on them ("notification:notify", "deep_link:get_current", ...)
// and the events they raise: `deep-link://new-url`, `notification://action-performed`
// and the callback channel a shortcut was registered with.
void register_platform_operations(PlatformOperations& operations, PlatformServices& services,
                                  const EventSink& emit_event);

}  // namespace parlint
