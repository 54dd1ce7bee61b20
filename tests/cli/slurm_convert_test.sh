#!/usr/bin/env bash
# "convert --slurm" on the one-node cluster of scripts/local-slurm.sh against
# a local "convert" of the same files: the same output names (a name taken in
# the output folder, two sources of one name), the same lines on stdout, the
# same error for the damaged file and no file under its name, the same JSON
# summary; then "--no-wait" with sbatch options of its own, "slurm status",
# Ctrl+C, and a task's threads. The sources sit in a folder
# whose name needs quoting in the batch script.
#   slurm_convert_test.sh ZENTRAVO_CLI FIXTURE_DIR
# Needs SLURM_CONF of a running cluster; exits 77 (skipped) without root,
# except under CI, which must run it.
set -euo pipefail
cli=$1
fixtures=$2

if [ "$(id -u)" -ne 0 ]; then
  if [ -n "${CI:-}" ]; then
    echo "FAIL: CI must run the Slurm test as root" >&2
    exit 1
  fi
  echo "skipped: the local Slurm cluster needs root (slurmd starts jobs as their users)"
  exit 77
fi
[ -n "${SLURM_CONF:-}" ] || { echo "FAIL: SLURM_CONF is not set" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/zv-slurm-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
# Where --no-wait notes its batch for "slurm status".
export XDG_STATE_HOME=$work/state
chmod 755 "$work"
sources="$work/it's a folder"
mkdir -p "$sources/a" "$sources/b"
cp "$fixtures/av_3s.mkv" "$sources/a/clip.mkv"
cp "$fixtures/av_wide_2s.mkv" "$sources/b/clip.mkv"
cp "$fixtures/frames_50.mkv" "$sources/frames.mkv"
# Headers that open, then nothing: fails while it converts, on the node.
head -c 3000 "$fixtures/av_3s.mkv" >"$sources/damaged.mkv"
files=("$sources/a/clip.mkv" "$sources/b/clip.mkv" "$sources/damaged.mkv" "$sources/frames.mkv")
profile=(--profile "MPEG-4 Movie (*.mp4)")

failed=0
fail() {
  echo "FAIL: $*" >&2
  failed=1
}

# out DIR: an output folder where clip.mp4 is taken already.
prepare() {
  mkdir -p "$1"
  echo "not ours" >"$1/clip.mp4"
}

# The ERROR lines of a run's stderr, its progress lines left out.
errors() { tr '\r' '\n' <"$1" | grep '^ERROR: ' || true; }

prepare "$work/local"
prepare "$work/cluster"
set +e
"$cli" convert "${profile[@]}" --out "$work/local" "${files[@]}" >"$work/local.out" 2>"$work/local.err"
local_status=$?
"$cli" convert --slurm "${profile[@]}" --out "$work/cluster" "${files[@]}" >"$work/cluster.out" 2>"$work/cluster.err"
cluster_status=$?
set -e

[ "$local_status" = 1 ] || fail "the local run exited with $local_status, not 1"
[ "$cluster_status" = "$local_status" ] || fail "the cluster run exited with $cluster_status, the local one with $local_status"
sed "s|$work/local/|OUT/|" "$work/local.out" >"$work/local.lines"
sed "s|$work/cluster/|OUT/|" "$work/cluster.out" >"$work/cluster.lines"
diff -u "$work/local.lines" "$work/cluster.lines" || fail "the cluster run printed other outputs than the local run"
grep -qx 'not converted OUT/damaged.mp4' "$work/cluster.lines" || fail "the damaged file is not reported as not converted"
grep -qx 'converted OUT/clip_(2).mp4' "$work/cluster.lines" || fail "the second clip did not get the name clip_(2).mp4"
errors "$work/local.err" >"$work/local.errors"
errors "$work/cluster.err" >"$work/cluster.errors"
[ -s "$work/local.errors" ] || fail "the local run gave no error line for the damaged file"
diff -u "$work/local.errors" "$work/cluster.errors" || fail "the cluster run reported the damaged file otherwise"
grep -q 'Submitted 4 tasks to Slurm as job [0-9]* [0-9]' "$work/cluster.err" ||
  fail "4 tasks in arrays of at most 2 were not submitted as several arrays: $(grep Submitted "$work/cluster.err")"
for name in clip_\(1\).mp4 clip_\(2\).mp4 frames.mp4; do
  local_length=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$work/local/$name" || true)
  cluster_length=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$work/cluster/$name" || true)
  [ -n "$cluster_length" ] && [ "$cluster_length" = "$local_length" ] ||
    fail "$name: the cluster's output lasts \"$cluster_length\" s, the local one \"$local_length\" s"
done
[ "$(cat "$work/cluster/clip.mp4")" = "not ours" ] || fail "the file that was there is overwritten"
leftovers=$(find "$work/cluster" -maxdepth 1 -name 'damaged*' | wc -l)
[ "$leftovers" = 0 ] || fail "the damaged file left $(find "$work/cluster" -maxdepth 1 -name 'damaged*')"
ls -d "$work/cluster"/.zentravo-slurm-* >/dev/null 2>&1 || fail "the failed batch's task logs are not kept"

# The JSON lines: the same summary and the same error.
set +e
"$cli" convert --json "${profile[@]}" --out "$work/local-json" "${files[@]}" >"$work/local.json" 2>/dev/null
"$cli" convert --slurm --json "${profile[@]}" --out "$work/cluster-json" "${files[@]}" >"$work/cluster.json" 2>/dev/null
set -e
for file in local cluster; do
  grep -v '"event":"progress"' "$work/$file.json" | sed "s|$work/$file-json/|OUT/|" >"$work/$file.events"
done
diff -u <(grep '"summary"\|"task-end"' "$work/local.events" | sort) \
  <(grep '"summary"\|"task-end"' "$work/cluster.events" | sort) || fail "the JSON lines' ends differ"

# Submitted without waiting, looked at later.
set +e
"$cli" convert --slurm --no-wait --slurm-opt="--comment='zentravo test' --time=10" "${profile[@]}" \
  --out "$work/later" "$sources/frames.mkv" >"$work/later.out" 2>"$work/later.err"
status=$?
set -e
job=$(head -n1 "$work/later.out")
[ "$status" = 0 ] && [[ "$job" =~ ^[0-9]+$ ]] || fail "--no-wait exited with $status and printed \"$job\""
shown=$(scontrol -o show job "$job" || true)
[[ "$shown" == *"Comment=zentravo test "* && "$shown" == *"TimeLimit=00:10:00"* ]] ||
  fail "--slurm-opt did not reach sbatch as two options: $shown"
for _ in $(seq 120); do
  set +e
  "$cli" slurm status "$job" >"$work/status.out" 2>"$work/status.err"
  status=$?
  set -e
  [ "$status" = 3 ] || break
  sleep 0.5
done
[ "$status" = 0 ] || fail "slurm status $job exited with $status: $(cat "$work/status.out" "$work/status.err")"
grep -qx "converted $work/later/frames.mp4" "$work/status.out" || fail "slurm status printed: $(cat "$work/status.out")"

# Ctrl+C cancels the arrays: the task that had begun keeps its playable part
# and is not converted, as after a local stop; the one still waiting is
# skipped.
ffmpeg -v error -f lavfi -i testsrc2=size=1280x720:rate=25:duration=30 -c:v libx264 -preset ultrafast \
  "$sources/long.mkv"
cp "$sources/long.mkv" "$sources/long2.mkv"
cp "$sources/long.mkv" "$sources/long3.mkv"
"$cli" convert --slurm --json --jobs 1 --profile "Sony PS3 HD 720p Movie (*.mp4)" --out "$work/stopped" \
  "$sources/long.mkv" "$sources/long2.mkv" "$sources/long3.mkv" >"$work/stopped.json" 2>"$work/stopped.err" &
runner=$!
for _ in $(seq 600); do
  grep -q '"event":"progress".*"time":[1-9]' "$work/stopped.json" && break
  sleep 0.1
done
kill -INT "$runner"
set +e
wait "$runner"
status=$?
set -e
[ "$status" = 130 ] || fail "the interrupted cluster run exited with $status, not 130"
grep -q '"task-end","task":1,"status":"stopped","output":"'"$work"'/stopped/long.mp4"' "$work/stopped.json" ||
  fail "the interrupted task is not reported stopped: $(grep task-end "$work/stopped.json")"
grep -q '"summary","tasks":3,"converted":0,"failed":0,"stopped":1,"skipped":2' "$work/stopped.json" ||
  fail "the interrupted run's summary: $(tail -n1 "$work/stopped.json")"
grep -qx "not converted $work/stopped/long.mp4" "$work/stopped.err" || fail "the stopped task is not named not converted"
kept=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$work/stopped/long.mp4" || true)
[[ "$kept" =~ ^[0-9.]+$ ]] && [ "${kept%%.*}" -lt 30 ] || fail "the stopped task's part is not playable: \"$kept\" s"
[ -z "$(squeue -h -n zentravo)" ] || fail "tasks are left on the cluster: $(squeue -h -n zentravo)"

# A task's encoder takes the CPUs Slurm gave it, not the machine's.
SLURM_JOB_ID=1 SLURM_CPUS_PER_TASK=1 "$cli" convert -v "${profile[@]}" --out "$work/one-cpu" "$sources/frames.mkv" \
  >/dev/null 2>"$work/one-cpu.err" || fail "a conversion inside a Slurm job failed"
grep -q 'Conversion plan: 1 job at a time (1 core)' "$work/one-cpu.err" &&
  grep -q 'ParseOptions: .* -threads 1$' "$work/one-cpu.err" ||
  fail "SLURM_CPUS_PER_TASK=1 did not give the encoder one thread: $(grep -E 'plan|ParseOptions' "$work/one-cpu.err")"

if [ "$failed" = 0 ]; then
  echo "convert --slurm: outputs, summary and errors as the local run's"
else
  for file in local.err cluster.err; do
    echo "--- $file" >&2
    tr '\r' '\n' <"$work/$file" | tail -20 >&2
  done
fi
exit "$failed"
