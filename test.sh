#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through CTest.
#   ./test.sh             the plain suite (build/test)
#   ./test.sh --sanitize  the same suite with AddressSanitizer and UBSan (build/sanitize)
#   ./test.sh --tsan      the threaded suites under ThreadSanitizer (build/tsan)
#   ./test.sh --fuzz SECONDS  each libFuzzer target of fuzz/ for SECONDS seconds (build/fuzz)
#   ./test.sh --package   builds the Debian package (build/deb) and checks it unpacked
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh

# The builds are the presets of CMakePresets.json; a warning fails them.
preset=test
case "${1:-}" in
  --sanitize) preset=sanitize ;;
  --tsan) preset=tsan ;;
esac
if [ "${1:-}" = --fuzz ]; then
  seconds=${2:-}
  [[ "$seconds" =~ ^[1-9][0-9]*$ ]] || { echo "usage: ./test.sh --fuzz SECONDS" >&2; exit 2; }
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz
  exec scripts/run-fuzzers.sh build/fuzz "$seconds"
fi

if [ "${1:-}" = --package ]; then
  scripts/build-deb.sh
  exec tests/package/check_package.sh build/deb/zentravo_*.deb
fi

cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
ctest --preset "$preset" -j "$(nproc)"
