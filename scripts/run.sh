#!/usr/bin/env bash
# Installs what is missing, builds, and starts Quillane in the repository
# folder, which holds Images/; the program keeps its files in User/ there.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh quillane
exec build/quillane
