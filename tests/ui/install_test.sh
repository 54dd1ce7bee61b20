#!/usr/bin/env bash
# cmake --install puts the programs, the DVD plug-in beside them, the engine
# library they find, the menu entry and the icon under the prefix.
set -euo pipefail
build=${1:?usage: install_test.sh BUILD_DIR}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for file in bin/zentravo bin/zentravo-cli bin/libdvddec.so share/applications/zentravo.desktop \
            share/icons/hicolor/128x128/apps/zentravo.png; do
  [ -e "$prefix/$file" ] || { echo "not installed: $file" >&2; exit 1; }
done
grep -qx 'Exec=zentravo' "$prefix/share/applications/zentravo.desktop"
grep -qx 'Icon=zentravo' "$prefix/share/applications/zentravo.desktop"
# The installed program finds the installed engine, not the build tree's.
# (ldd's output is read whole: grep -q leaving the pipe early fails it under pipefail)
libs=$(ldd "$prefix/bin/zentravo")
grep -q "libzentravo-engine.so => $prefix/" <<<"$libs" || { echo "engine not found under the prefix" >&2; exit 1; }
echo "installed as expected"
