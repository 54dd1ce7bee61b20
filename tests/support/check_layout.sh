#!/usr/bin/env bash
# Checks an installed tree, a `cmake --install` prefix or the usr/ of the
# unpacked package: every file of the layout, each icon at its size, the
# programs finding their own libraries there, the menu entry valid and
# offering the program for files (Open With), the metadata valid.
#   check_layout.sh PREFIX [MAN_SUFFIX]    (".gz" for the package's pages)
set -euo pipefail
prefix=${1:?usage: check_layout.sh PREFIX [MAN_SUFFIX]}
man=${2:-}
fail() { echo "FAIL: $*" >&2; exit 1; }
sizes=(16 24 32 48 64 128 256)
entry=$prefix/share/applications/org.zentravo.Zentravo.desktop

for file in bin/zentravo bin/zentravo-cli lib/zentravo/libdvddec.so lib/zentravo/libzentravo-engine.so \
            share/applications/org.zentravo.Zentravo.desktop share/metainfo/org.zentravo.Zentravo.metainfo.xml \
            share/icons/hicolor/scalable/apps/org.zentravo.Zentravo.svg \
            share/man/man1/zentravo.1$man share/man/man1/zentravo-cli.1$man \
            share/bash-completion/completions/zentravo-cli share/zentravo/translations/zentravo_de.qm; do
  [ -e "$prefix/$file" ] || fail "not installed: $file"
done
for size in "${sizes[@]}"; do
  icon=$prefix/share/icons/hicolor/${size}x${size}/apps/org.zentravo.Zentravo.png
  [ -e "$icon" ] || fail "no ${size} px icon"
  [ "$(python3 -c 'import struct,sys; print(*struct.unpack(">II", open(sys.argv[1],"rb").read(24)[16:24]))' "$icon")" = \
    "$size $size" ] || fail "the ${size} px icon has another size"
done

# The programs and the plug-in find the engine of this tree, not another.
for file in bin/zentravo bin/zentravo-cli lib/zentravo/libdvddec.so; do
  engine=$(ldd "$prefix/$file" | sed -n 's/.*libzentravo-engine.so => \(.*\) (0x.*/\1/p')
  [ "$(realpath -m "$engine")" = "$(realpath -m "$prefix/lib/zentravo/libzentravo-engine.so")" ] ||
    fail "$file does not find the engine under the prefix: $engine"
done
"$(dirname "$0")/../check_library_paths.sh" "$prefix/bin/zentravo" "$prefix/bin/zentravo-cli" \
  "$prefix/lib/zentravo/libdvddec.so" || fail "a program looks for libraries in the current folder"
# Nothing private lands among the system's libraries.
[ -z "$(find "$prefix/lib" -maxdepth 1 -type f)" ] || fail "files in lib/ itself"

desktop-file-validate "$entry"
grep -qx 'Exec=zentravo %F' "$entry" || fail "the menu entry does not start zentravo with the files"
grep -qx 'Icon=org.zentravo.Zentravo' "$entry" || fail "the menu entry names another icon"
# Every type named is one the shared MIME database knows (a misspelt one
# silently offers the program for nothing).
types=$(sed -n 's/^MimeType=//p' "$entry" | tr ';' '\n' | sed '/^$/d')
[ "$(wc -l <<<"$types")" -ge 40 ] || fail "too few types: $types"
while read -r type; do
  [ -e "/usr/share/mime/${type,,}.xml" ] || [ -e "/usr/share/mime/$type.xml" ] || fail "not a shared-mime-info type: $type"
done <<<"$types"
# The metadata validates and its launchable names the installed menu entry.
report=$(appstreamcli validate-tree --no-net "$prefix" 2>&1) || { echo "$report" >&2; fail "metadata"; }
