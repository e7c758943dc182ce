#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. Each GUI test starts
# its own Xvfb (and tray host where it needs one) through tests/with-x.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh
ctest --test-dir build --output-on-failure -j"$(nproc)" "$@"
