#pragma once

#include "build_config.h"

#include <QString>

namespace parlint {

// Who the application is; the version is what the update check compares against.
inline const QString product_name = QStringLiteral("Parlint");
inline const QString product_version = QStringLiteral(PARLINT_VERSION);
inline const QString bundle_identifier = QStringLiteral("com.dorn.parlint.beta");
inline const QString url_scheme = QStringLiteral("parlint");
inline const QString main_window_label = QStringLiteral("main");

// The client is served on this private origin.
inline const QByteArray app_scheme = QByteArrayLiteral("app");
inline const QString app_host = QStringLiteral("parlint");
inline const QString app_origin = QStringLiteral("app://parlint");

// Start-up argument that keeps the window hidden (start at login passes it).
inline const QString hidden_argument = QStringLiteral("--hidden");

}  // namespace parlint
