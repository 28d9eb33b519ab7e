#pragma once
#include <QHostAddress>

// Whether a preview may be fetched from this address: not private, loopback, link-local or otherwise
// special, also when the IPv4 host is written in one of the IPv6 forms that reach it.
bool is_public_address(const QHostAddress& address);
