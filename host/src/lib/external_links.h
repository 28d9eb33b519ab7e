#pragma once

#include "dispatcher.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace parlint {

// Starts the browser with the URL; false when the process could not be started.
using BrowserLauncher = std::function<bool(const QString& url)>;

// The program (and leading arguments) that opens a URL in the default browser: xdg-open,
// or the argument list in PARLINT_BROWSER_COMMAND. It is split like a command line but
// never run through a shell; the URL is always the last, separate argument.
QStringList browser_command();
BrowserLauncher default_browser_launcher();

// Hands the URL text to the launcher; the message text when it could not start.
CommandOutcome open_url_in_default_browser(const QString& url, const BrowserLauncher& launch);

// Only absolute http(s) addresses with a host reach the browser, in normalised form
// (lower-case scheme and host, empty path as "/"); everything else is refused.
CommandOutcome open_external_url(const QString& url, const BrowserLauncher& launch);

}  // namespace parlint
