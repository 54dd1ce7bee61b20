#!/usr/bin/env bash
# Runs the LauncherEntry test on a private session bus with a monitor, and
# checks the Update signals it sent: 45 of 90 shows half-way progress, the
# jobs left and a call for attention; a run's end hides progress and count
# but keeps the call; back at the minimum the progress is hidden.
set -euo pipefail
tests=${1:?usage: dbus_monitor_test.sh zv-shell-tests}
exec dbus-run-session -- bash -s "$tests" <<'INNER'
set -euo pipefail
log=$(mktemp)
trap 'rm -f "$log"' EXIT
dbus-monitor --session "type='signal',interface='com.canonical.Unity.LauncherEntry'" >"$log" 2>&1 &
monitor=$!
sleep 1
ZV_DBUS_TEST=1 "$1" --gtest_filter='LauncherEntry.*' --gtest_brief=1
sleep 0.5
kill "$monitor"
wait "$monitor" 2>/dev/null || true
# One "name value;" per property, in the order sent.
seq=$(awk '/member=Update/ {uri=""} /string "application:\/\// {uri=$2}
           /string "(progress|urgent|count)/ {name=$2; gsub(/"/, "", name)}
           /variant/ {print uri, name, $3 ";"}' "$log" | tr -d '\n')
app='"application://org.zentravo.Zentravo.desktop"'
# Each change posts an update, which sends what changed since the last one.
expected="$app progress 0.5;$app progress-visible true;$app count 2;$app count-visible true;$app urgent true;"
expected+="$app progress 0.5;$app progress-visible true;"
expected+="$app progress 0.5;$app progress-visible false;$app count 0;$app count-visible false;"
expected+="$app progress 0.5;$app progress-visible false;"
expected+="$app progress 0;$app progress-visible false;$app urgent false;"
if [[ "$seq" != *"$expected"* ]]; then
  echo "unexpected signals: $seq" >&2
  cat "$log" >&2
  exit 1
fi
echo "LauncherEntry signals as expected"
INNER
