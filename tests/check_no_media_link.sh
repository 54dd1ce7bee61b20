#!/usr/bin/env bash
# Fails when a binary given has a media library among its load-time dependencies.
set -euo pipefail
status=0
for bin in "$@"; do
  if ldd "$bin" | grep -E 'lib(avcodec|avdevice|avfilter|avformat|avutil|swresample|swscale)\.so'; then
    echo "$bin links a media library" >&2
    status=1
  fi
done
exit $status
