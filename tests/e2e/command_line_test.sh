#!/usr/bin/env bash
# The built program answers --version and --help without a display and
# refuses any other argument with status 2. $1 is the built program.
set -u
program=$1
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
exit $failed
