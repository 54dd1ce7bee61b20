#!/usr/bin/env bash
# Runs each fuzz target of a built fuzz preset for SECONDS seconds on a copy
# of its seed corpus (fuzz/corpus/<target>) with its dictionary (fuzz/dict),
# in build/fuzz/runs/<target>. Exit status 1 when any target found a crash,
# leak, timeout or sanitizer report; the reproducer's path is printed.
#   scripts/run-fuzzers.sh BUILD_DIR SECONDS [TARGET...]
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$1 seconds=$2
shift 2
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=($(cd "$root/fuzz/corpus" && ls))

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
failed=()
for target in "${targets[@]}"; do
  program="$build/fuzz/zv-fuzz-$target"
  run="$build/runs/$target"
  rm -rf "$run"
  mkdir -p "$run/corpus" "$run/crashes"
  cp "$root/fuzz/corpus/$target"/* "$run/corpus/"
  args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
        -artifact_prefix="$run/crashes/")
  [ -f "$root/fuzz/dict/$target.dict" ] && args+=(-dict="$root/fuzz/dict/$target.dict")
  # Media inputs may grow to the demux target's cap; the parsers' seeds set theirs.
  [ "$target" = demux ] && args+=(-max_len=65536)
  echo "== $target: $seconds s"
  # Scratch files of a target (settings.ini) go to a folder in memory,
  # removed afterwards: a crashed run does not clean up after itself.
  scratch=$(mktemp -d /dev/shm/zv-fuzz.XXXXXX 2>/dev/null || mktemp -d)
  TMPDIR=$scratch "$program" "${args[@]}" "$run/corpus" >"$run/log" 2>&1
  status=$?
  rm -rf "$scratch"
  grep -E '^stat::(number_of_executed_units|peak_rss_mb)|^#[0-9]+.*DONE' "$run/log" | tr '\n' ' '
  echo
  if [ $status -ne 0 ]; then
    failed+=("$target")
    grep -E 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error|SUMMARY' "$run/log" | head -5
    for artifact in "$run/crashes"/*; do
      [ -e "$artifact" ] && echo "reproducer: $artifact (rerun: $program $artifact)"
    done
    echo "log: $run/log"
  fi
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "Fuzzing found faults in: ${failed[*]}"
  exit 1
fi
echo "Fuzzing: no fault in ${targets[*]}"
