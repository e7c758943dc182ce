#!/usr/bin/env bash
# Runs a command under a private Xvfb server (and, with --tray, a notification
# area host), then stops what it started. Usage: with-x.sh [--tray] command...
set -u
tray=0
if [ "${1:-}" = "--tray" ]; then tray=1; shift; fi

# A free display number: no lock file and no socket.
n=$(( (RANDOM % 400) + 100 ))
while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done

Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
trayer_pid=""
cleanup() {
  [ -n "$trayer_pid" ] && kill "$trayer_pid" 2>/dev/null
  kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
}
trap cleanup EXIT

for _ in $(seq 1 100); do
  [ -e "/tmp/.X11-unix/X$n" ] && break
  sleep 0.05
done
export DISPLAY=":$n"
unset WAYLAND_DISPLAY

if [ "$tray" = 1 ]; then
  trayer --edge top --align right --widthtype pixel --width 120 --height 28 \
         --SetDockType true --transparent false >/dev/null 2>&1 &
  trayer_pid=$!
  # The program looks for the notification area once, at start-up.
  for _ in $(seq 1 100); do
    xdotool search --class trayer >/dev/null 2>&1 && break
    sleep 0.05
  done
fi

"$@"
