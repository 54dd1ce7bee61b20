#!/usr/bin/env bash
# Times the desktop program's start (process start to the main window shown,
# the carried libraries written or linked on the way) and "Add" of a 1080p
# file to the Output Options dialog showing its first preview picture (the
# first add of a start, which also loads the engine, and the adds after it),
# over several starts, and prints the medians against the goals (0.5 s and
# 0.1 s) with the machine's load.
# Runs under a virtual X server when there is no display.
#   bench/gui_startup.sh [STARTS]
set -euo pipefail
shopt -s inherit_errexit  # a failing run inside $(...) ends the script
cd "$(dirname "$0")/.."
. bench/common.sh
build_bench gui_startup
source=$(source_1080p_pictures)

run() { "$build/bench/gui_startup" "$source" 5; }
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  run() { xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$build/bench/gui_startup" "$source" 5; }
fi
starts=${1:-5}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
for _ in $(seq "$starts"); do run 2>/dev/null >>"$out"; done
median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
startup=$(awk '/^start_to_window_s/ {print $2}' "$out" | median)
add=$(awk '/^add_to_preview_s/ {print $2}' "$out" | median)
first=$(awk '/^first_add_to_preview_s/ {print $2}' "$out" | median)
loaded=$(awk '/^window_to_engine_loaded_s/ {print $2}' "$out" | median)
echo "load: $(uptime | sed 's/.*load average/load average/')"
echo "process start -> main window shown: ${startup} s (goal 0.5 s), median of $starts starts"
echo "main window shown -> engine loaded ahead (no goal; the window is on screen, and an Add during the load waits for it): ${loaded} s"
echo "first Add of a start -> Output Options with its 1080p picture: ${first} s (goal 0.1 s), median of $starts starts"
echo "Add -> Output Options with its 1080p picture: ${add} s (goal 0.1 s), median of $starts starts x 5 adds"
