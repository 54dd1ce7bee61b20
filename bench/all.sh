#!/usr/bin/env bash
# Every speed and memory figure in one run, each as a ratio against its
# yardstick measured in the same run: one job against the ffmpeg program and
# HandBrakeCLI, the window's path against the engine mode, a batch against
# the CPU time of one job at a time over the cores, and the window's starts.
# Takes about half an hour on two cores; run it on an otherwise idle machine.
#   bench/all.sh [RUNS]   (default 5; the batch uses 3)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
echo "load before: $(uptime)"
echo "== One job: the engine against the ffmpeg program and HandBrakeCLI (30 s 1080p)"
bench/engine_vs_ffmpeg.sh "$runs"
echo
echo "== The window's path: zentravo-cli convert against the engine mode"
bench/convert_path.sh "$runs"
echo
echo "== A batch: wall time against the CPU time of one at a time over the cores"
bench/parallel.sh 3
echo
echo "== Starts: the window, and Add to the first 1080p preview"
bench/gui_startup.sh "$runs"
echo "load after: $(uptime)"
