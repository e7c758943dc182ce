#!/usr/bin/env bash
# The scripted user session (see user_run.py); $1 is the built program.
exec python3 "$(dirname "$0")/user_run.py" "$@"
