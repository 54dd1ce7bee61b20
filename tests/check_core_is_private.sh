#!/usr/bin/env bash
# Fails when a translation unit outside the engine (and its tests) includes,
# even through another header, the transcoding core or the encoder's task list.
# Reads the dependencies the compiler recorded for the last build.
set -euo pipefail
build=$1
leaks=$(ninja -C "$build" -t deps |
  awk '/^[^ ].*\.o: #deps/ { obj = $1; next }
       /engine\/core\/|engine\/RunnerTask\.h/ { print obj " " $1 }' |
  grep -Ev '^(engine|tests|bench)/' || true)
if [ -n "$leaks" ]; then
  echo "the transcoding core is reached from outside the engine:" >&2
  echo "$leaks" >&2
  exit 1
fi
