#pragma once
#include <QString>
#include <optional>

#include "core/http.h"

// Serves the built client: files under the root, index.html for extension-less unknown paths.
std::optional<Reply> serve_static(const QString& webRoot, const QString& path);
