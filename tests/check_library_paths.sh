#!/usr/bin/env bash
# Fails when a binary given searches for libraries in a folder that depends on
# where it is started: an empty or relative entry of its RUNPATH or RPATH is
# read from the current folder.
set -euo pipefail
status=0
for bin in "$@"; do
  paths=$(readelf -d "$bin" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]$/\2/p')
  # Each entry on a line of its own; a trailing or doubled ':' leaves an empty one.
  while IFS= read -r entry; do
    # shellcheck disable=SC2016 # the loader's own word, not the shell's
    case $entry in
      /* | '$ORIGIN' | '$ORIGIN/'*) ;;
      *) echo "$bin searches \"$entry\" for libraries (path: $paths)" >&2; status=1 ;;
    esac
  done < <([ -z "$paths" ] || printf '%s\n' "$paths" | tr ':' '\n')
done
exit $status
