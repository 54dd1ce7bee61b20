#!/usr/bin/env bash
# cmake --install puts the programs, their private libraries (the engine and
# the DVD plug-in) where the programs find them, the menu entry and the icon
# under the prefix; the menu entry is valid and offers the program for files
# (Open With).
set -euo pipefail
build=${1:?usage: install_test.sh BUILD_DIR}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
entry=$prefix/share/applications/org.zentravo.Zentravo.desktop
for file in bin/zentravo bin/zentravo-cli lib/zentravo/libdvddec.so lib/zentravo/libzentravo-engine.so share/applications/org.zentravo.Zentravo.desktop \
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
for file in bin/zentravo bin/zentravo-cli lib/zentravo/libdvddec.so; do
  engine=$(ldd "$prefix/$file" | sed -n 's/.*libzentravo-engine.so => \(.*\) (0x.*/\1/p')
  [ "$(realpath -m "$engine")" = "$prefix/lib/zentravo/libzentravo-engine.so" ] ||
    { echo "$file does not find the engine under the prefix: $engine" >&2; exit 1; }
done
# The carried copies of the media libraries come with their licences.
for package in libavcodec-extra59 libavformat59 libavutil57 libswscale6; do
  [ -s "$prefix/share/doc/zentravo/carried-libraries/$package.copyright" ] ||
    { echo "no licence of the carried $package" >&2; exit 1; }
done
# Nothing private lands among the system's libraries.
[ -z "$(find "$prefix/lib" -maxdepth 1 -type f)" ] || { echo "files in lib/ itself" >&2; exit 1; }
# The icon in every size and the AppStream metadata.
for file in share/icons/hicolor/{16x16,24x24,32x32,48x48,64x64,128x128,256x256}/apps/org.zentravo.Zentravo.png \
            share/icons/hicolor/scalable/apps/org.zentravo.Zentravo.svg share/metainfo/org.zentravo.Zentravo.metainfo.xml; do
  [ -e "$prefix/$file" ] || { echo "not installed: $file" >&2; exit 1; }
done
# The man pages, the completion and the translations.
for file in share/man/man1/zentravo.1 share/man/man1/zentravo-cli.1 share/bash-completion/completions/zentravo-cli \
            share/zentravo/translations/zentravo_de.qm; do
  [ -e "$prefix/$file" ] || { echo "not installed: $file" >&2; exit 1; }
done
# The metainfo's launchable names the installed menu entry.
report=$(appstreamcli validate-tree --no-net "$prefix" 2>&1) || { echo "$report" >&2; exit 1; }
echo "installed as expected"
