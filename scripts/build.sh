#!/usr/bin/env bash
# Configures (once) and builds Quillane and its tests in build/;
# QUILLANE_CMAKE_ARGS adds options to that first configuration.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  ${QUILLANE_CMAKE_ARGS:-} >/dev/null
cmake --build build -- -j"$(nproc)" "$@"
