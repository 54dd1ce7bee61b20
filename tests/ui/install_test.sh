#!/usr/bin/env bash
# cmake --install puts the whole layout under the prefix (check_layout.sh),
# and with it the licences of the libraries the portable programs carry.
set -euo pipefail
build=${1:?usage: install_test.sh BUILD_DIR}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
"$(dirname "$0")/../support/check_layout.sh" "$prefix"
for package in libavcodec-extra59 libavformat59 libavutil57 libswscale6; do
  [ -s "$prefix/share/doc/zentravo/carried-libraries/$package.copyright" ] ||
    { echo "no licence of the carried $package" >&2; exit 1; }
done
echo "installed as expected"
