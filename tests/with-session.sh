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
dbus-run-session -- "$@"
