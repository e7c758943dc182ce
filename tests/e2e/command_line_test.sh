#!/usr/bin/env bash
# The built program answers --version and --help (-V, -h) without a display,
# refuses any other argument with status 2, and without a display says so and
# ends with status 1 before it makes any file. $1 is the built program.
set -u
program=$(realpath "$1")
failed=0
expect() {  # expect STATUS STREAM PATTERN ARGS...
  local status=$1 stream=$2 pattern=$3
  shift 3
  local out err code
  out=$(DISPLAY= WAYLAND_DISPLAY= timeout 20 "$program" "$@" 2>/tmp/quillane-cl-$$)
  code=$?
  err=$(cat /tmp/quillane-cl-$$)
  rm -f /tmp/quillane-cl-$$
  local text=$out
  [ "$stream" = err ] && text=$err
  if [ "$code" -ne "$status" ] || ! grep -q -- "$pattern" <<<"$text"; then
    echo "FAILED: quillane $* -> status $code, out '$out', err '$err'"
    failed=1
  else
    echo "ok: quillane $* -> status $code"
  fi
}
expect 0 out '^quillane [0-9]' --version
expect 0 out 'Usage: quillane' --help
expect 2 err "unknown argument '--frobnicate'" --frobnicate
expect 2 err "unknown argument 'feeds.txt'" feeds.txt
expect 0 out '^quillane [0-9]' -V
expect 0 out 'Usage: quillane' -h
expect 2 err "unknown argument '--help'" --version --help

# No display at all, or one that does not answer: nothing is made, neither in
# the working directory nor in the user's data folder.
for display in "" ":359"; do
  home=$(mktemp -d)
  (cd "$home" && DISPLAY=$display WAYLAND_DISPLAY= HOME="$home" XDG_DATA_HOME="$home/data" \
     XDG_RUNTIME_DIR="$home" timeout 20 "$program" >"$home.out" 2>"$home.err")
  code=$?
  made=$(ls -A "$home")
  if [ "$code" -ne 1 ] || [ -n "$made" ] ||
     [ "$(cat "$home.err")" != "quillane: no display; Quillane needs a graphical desktop session" ]; then
    echo "FAILED: DISPLAY='$display' -> status $code, made '$made', err '$(cat "$home.err")'"
    failed=1
  else
    echo "ok: DISPLAY='$display' -> status 1, nothing made"
  fi
  rm -rf "$home" "$home.out" "$home.err"
done
exit $failed
