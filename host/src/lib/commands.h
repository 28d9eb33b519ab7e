#pragma once

#include "dispatcher.h"
#include "tray.h"

#include <optional>
#include <vector>

namespace parlint {

// The host's only shared state; touched on the main thread only.
struct HostState {
    std::optional<TrayMenuState> tray_menu_state;
};

// Every host command. A new command is one more entry here.
std::vector<CommandSpec> host_commands(HostState &state);
void install_commands(CommandDispatcher &dispatcher, HostState &state);

} // namespace parlint
