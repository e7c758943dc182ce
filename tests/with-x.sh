#!/usr/bin/env bash
# Runs a command under a private Xvfb server (and, with --tray, a notification
# area host), then stops what it started. Usage: with-x.sh [--tray] command...
set -u
tray=0
if [ "${1:-}" = "--tray" ]; then tray=1; shift; fi

# Xvfb picks a free display itself (-displayfd), so that tests started in
# parallel never race for the same number.
fdfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$fdfile" >/dev/null 2>&1 &
xvfb_pid=$!
trayer_pid=""
cleanup() {
  [ -n "$trayer_pid" ] && kill "$trayer_pid" 2>/dev/null
  kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -f "$fdfile"
}
trap cleanup EXIT

n=""
for _ in $(seq 1 200); do
  n=$(head -n1 "$fdfile" 2>/dev/null)
  [ -n "$n" ] && [ -e "/tmp/.X11-unix/X$n" ] && break
  sleep 0.05
done
if [ -z "$n" ]; then
  echo "with-x.sh: Xvfb did not start" >&2
  exit 2
fi
export DISPLAY=":$n"
unset WAYLAND_DISPLAY
# Never the user's session bus (and its panel): a bus that does not exist,
# unless the command starts a private one (with-session.sh).
export DBUS_SESSION_BUS_ADDRESS="unix:path=$fdfile.no-bus"

if [ "$tray" = 1 ]; then
  trayer --edge top --align right --widthtype pixel --width 120 --height 28 \
         --SetDockType true --transparent false >/dev/null 2>&1 &
  trayer_pid=$!
  # The program looks for the notification area once, at start-up: wait
  # until the host owns the tray selection, not merely until its window exists.
  python3 - <<'PY' || { echo "with-x.sh: the tray host did not start" >&2; exit 2; }
import ctypes, sys, time
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XGetSelectionOwner.restype = ctypes.c_ulong
x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
display = x.XOpenDisplay(None)
tray = x.XInternAtom(display, b"_NET_SYSTEM_TRAY_S0", 0)
end = time.monotonic() + 10
while time.monotonic() < end:
    if x.XGetSelectionOwner(display, tray):
        sys.exit(0)
    time.sleep(0.05)
sys.exit(1)
PY
fi

"$@"
