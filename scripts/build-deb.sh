#!/usr/bin/env bash
# Builds the Debian package (the programs on the system's media libraries)
# into build/deb/ and checks it with lintian; installs the packaging tools and
# the build dependencies of debian/control first. The tests are not rerun:
# they belong to ./test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh scripts/packaging-tools.txt
if ! dpkg-checkbuilddeps 2>/dev/null; then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get build-dep -y -qq ./
fi

# dpkg-buildpackage builds inside the tree it is given and writes beside it:
# a copy keeps the checkout and its build folders out of it.
out=$PWD/build/deb
rm -rf "$out"
mkdir -p "$out/zentravo"
tar --exclude=./build --exclude=./.git --exclude='./obj-*' -cf - . | tar -xf - -C "$out/zentravo"
(cd "$out/zentravo" && DEB_BUILD_OPTIONS="nocheck parallel=$(nproc)" dpkg-buildpackage -b -us -uc)
rm -rf "$out/zentravo"

lintian --fail-on error,warning "$out"/zentravo_*.changes
ls "$out"/zentravo_*.deb
