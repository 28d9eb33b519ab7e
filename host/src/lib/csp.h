#pragma once

#include <QString>
#include <optional>

namespace parlint {

// Origins of the service the client talks to; set at build time.
struct ServiceOrigins {
  QString api;
  QString web;
};

// Placeholder in the client's index.html that the build replaces by the policy meta tag.
inline constexpr const char* csp_placeholder = "<!--parlint:csp-->";

// Throws std::invalid_argument when an origin is not a plain http(s) origin, or when the media
// server's address (ws, wss, http or https; empty for none) is not a plain origin either.
QString production_content_security_policy(const ServiceOrigins& origins, const QString& media_server = {});
QString development_content_security_policy(const ServiceOrigins& origins, const QString& media_server = {});

// `policy` with `origin` (a plain http origin on this machine, e.g. the host's upload relay) added
// to connect-src and nowhere else. Throws std::invalid_argument when it is not such an origin.
QString with_local_connect_origin(const QString& policy, const QString& origin);

// A meta element carrying the policy. Directives a meta element cannot carry are left out.
QString csp_meta_tag(const QString& policy);

// The page with its placeholder replaced by the meta tag; nullopt when the placeholder is missing.
std::optional<QString> insert_csp_meta(const QString& html, const QString& policy);

}  // namespace parlint
