#!/usr/bin/env bash
# Registers the desktop app with the desktop: a desktop entry that handles parlint:// links.
# Usage: scripts/install-desktop-entry.sh PATH-TO-HOST-BINARY
# Writes under $XDG_DATA_HOME (default ~/.local/share); set it to a temp dir to try it out.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 PATH-TO-HOST-BINARY" >&2; exit 2; }
bin=$(readlink -f -- "$1")
[ -x "$bin" ] || { echo "install-desktop-entry: $1 is not an executable" >&2; exit 1; }

id=com.dorn.parlint.beta
apps="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
mkdir -p "$apps"

# Exec quoting: the path in double quotes with ", `, $ and \ escaped, then \ doubled for the string value.
quoted=$(printf '%s' "$bin" | sed -e 's/[\\"`$]/\\&/g' -e 's/\\/\\\\/g')
tmp=$(mktemp "$apps/.$id.XXXXXX")
cat >"$tmp" <<ENTRY
[Desktop Entry]
Type=Application
Name=Parlint
Exec="$quoted" %u
Icon=$id
Terminal=false
Categories=Network;Chat;InstantMessaging;
MimeType=x-scheme-handler/parlint;
StartupWMClass=$id
ENTRY
chmod 644 "$tmp"
mv -f "$tmp" "$apps/$id.desktop"

# Optional helpers: without them the entry is still there for the desktop to find.
if command -v xdg-mime >/dev/null 2>&1; then
  xdg-mime default "$id.desktop" x-scheme-handler/parlint || echo "install-desktop-entry: xdg-mime failed" >&2
fi
if command -v update-desktop-database >/dev/null 2>&1; then
  update-desktop-database "$apps" >/dev/null 2>&1 || true
fi
echo "install-desktop-entry: $apps/$id.desktop"
