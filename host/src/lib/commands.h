#pragma once

#include "dispatcher.h"
#include "external_links.h"
#include "tray.h"

#include "parlint/services/transfers.h"
#include "parlint/services/updater.h"
#include "parlint/services/upload_relay.h"

#include <QJsonValue>
#include <optional>
#include <vector>

namespace parlint {

// Delivers an event to every listener of the page; callable from any thread, events of
// one thread arrive in the order they were sent.
using EventSink = std::function<void(const QString& name, const QJsonValue& payload)>;

// The host's only shared state (touched on the main thread only) and what the
// asynchronous commands are built with; start-up fills it, tests replace parts of it.
struct HostState {
  std::optional<TrayMenuState> tray_menu_state;

  std::function<services::UpdaterConfig()> updater_config;
  EventSink emit_event;
  services::SaveFileChooser choose_save_path;
  BrowserLauncher open_browser;
  // Where the page posts files for upload; null when it could not start.
  services::UploadRelay* upload_relay = nullptr;
};

// The updater settings of this run (the key: see updater_key_for_run). Without a key the
// updater cannot be built and both update commands fail with the configuration message.
services::UpdaterConfig build_updater_config(const QString& web_origin, const QString& build_public_key);

// Every host command. A new command is one more entry here.
std::vector<CommandSpec> host_commands(HostState& state);
void install_commands(CommandDispatcher& dispatcher, HostState& state);

}  // namespace parlint
