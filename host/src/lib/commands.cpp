#include "commands.h"

namespace parlint {

std::vector<CommandSpec> host_commands(HostState &state)
{
    return {
        {QStringLiteral("sync_tray_menu_state"),
         {{QStringLiteral("isAuthenticated"), ArgKind::Boolean}, {QStringLiteral("presencePreference"), ArgKind::String}},
         Runs::MainThread,
         [&state](const Arguments &args) {
             return sync_tray_menu_state(state.tray_menu_state, args.boolean(QStringLiteral("isAuthenticated")),
                                         args.string(QStringLiteral("presencePreference")));
         }},
    };
}

void install_commands(CommandDispatcher &dispatcher, HostState &state)
{
    for (CommandSpec &spec : host_commands(state))
        dispatcher.add(std::move(spec));
}

} // namespace parlint
