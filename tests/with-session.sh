#!/usr/bin/env bash
# Runs a command in a private D-Bus session bus with a fresh temporary home,
# so that nothing reaches the user's own session, panel, or files.
# Usage: with-session.sh command...
set -u
home=$(mktemp -d "${TMPDIR:-/tmp}/quillane-home-XXXXXX")
trap 'rm -rf "$home"' EXIT
export HOME="$home"
export XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share"
export XDG_CACHE_HOME="$home/.cache" XDG_STATE_HOME="$home/.local/state"
# Accessibility bus helpers would outlive the session.
export NO_AT_BRIDGE=1
# No notification server is started on demand (the bus reads service files
# here first): a test that wants one starts it, so no other test finds a
# notification over what it clicks or looks at.
mkdir -p "$XDG_DATA_HOME/dbus-1/services"
printf '[D-BUS Service]\nName=org.freedesktop.Notifications\nExec=/bin/false\n' \
  >"$XDG_DATA_HOME/dbus-1/services/org.freedesktop.Notifications.service"
dbus-run-session -- "$@"
