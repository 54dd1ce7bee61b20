#!/usr/bin/env bash
# cmake --install puts the programs, the DVD plug-in beside them, the engine
# library they find, the menu entry and the icon under the prefix; the menu
# entry is valid and offers the program for files (Open With).
set -euo pipefail
build=${1:?usage: install_test.sh BUILD_DIR}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
entry=$prefix/share/applications/org.zentravo.Zentravo.desktop
for file in bin/zentravo bin/zentravo-cli bin/libdvddec.so share/applications/org.zentravo.Zentravo.desktop \
            share/icons/hicolor/128x128/apps/org.zentravo.Zentravo.png; do
  [ -e "$prefix/$file" ] || { echo "not installed: $file" >&2; exit 1; }
done
desktop-file-validate "$entry"
grep -qx 'Exec=zentravo %F' "$entry"
grep -qx 'Icon=org.zentravo.Zentravo' "$entry"
# Every type named is one the shared MIME database knows (a misspelt one
# silently offers the program for nothing).
types=$(sed -n 's/^MimeType=//p' "$entry" | tr ';' '\n' | sed '/^$/d')
[ "$(wc -l <<<"$types")" -ge 40 ] || { echo "too few types: $types" >&2; exit 1; }
while read -r type; do
  [ -e "/usr/share/mime/${type,,}.xml" ] || [ -e "/usr/share/mime/$type.xml" ] ||
    { echo "not a shared-mime-info type: $type" >&2; exit 1; }
done <<<"$types"
# The installed program finds the installed engine, not the build tree's.
# (ldd's output is read whole: grep -q leaving the pipe early fails it under pipefail)
libs=$(ldd "$prefix/bin/zentravo")
grep -q "libzentravo-engine.so => $prefix/" <<<"$libs" || { echo "engine not found under the prefix" >&2; exit 1; }
# The icon in every size and the AppStream metadata.
for file in share/icons/hicolor/{16x16,24x24,32x32,48x48,64x64,128x128,256x256}/apps/org.zentravo.Zentravo.png \
            share/icons/hicolor/scalable/apps/org.zentravo.Zentravo.svg share/metainfo/org.zentravo.Zentravo.metainfo.xml; do
  [ -e "$prefix/$file" ] || { echo "not installed: $file" >&2; exit 1; }
done
# The metainfo's launchable names the installed menu entry.
report=$(appstreamcli validate-tree --no-net "$prefix" 2>&1) || { echo "$report" >&2; exit 1; }
echo "installed as expected"
