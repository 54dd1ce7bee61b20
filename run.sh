#!/usr/bin/env bash
# Installs what is missing, makes a release build and starts Zentravo.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZV_BUILD_TESTS=OFF >/dev/null
cmake --build build/release
exec build/release/cli/zentravo-cli --version
