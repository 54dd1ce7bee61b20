#!/usr/bin/env bash
# zentravo --version and --help answer without a display or a session bus;
# an unknown option gets the usage on standard error and status 2.
set -uo pipefail
program=${1:?usage: start_options_test.sh zentravo VERSION}
version=${2:?usage: start_options_test.sh zentravo VERSION}
run() { env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM=xcb timeout 20 "$program" "$@"; }
fail() { echo "$*" >&2; exit 1; }

out=$(run --version 2>&1); status=$?
[ $status -eq 0 ] || fail "--version: status $status: $out"
[ "$out" = "Zentravo $version" ] || fail "--version printed: $out"

out=$(run --help 2>/dev/null); status=$?
[ $status -eq 0 ] || fail "--help: status $status"
grep -q '^Usage: zentravo' <<<"$out" || fail "--help printed: $out"
grep -q -- '--version' <<<"$out" || fail "--help does not name --version: $out"

err=$(run --no-such-option 2>&1 >/dev/null); status=$?
[ $status -eq 2 ] || fail "unknown option: status $status: $err"
grep -q '^Usage: zentravo' <<<"$err" || fail "unknown option, standard error: $err"
echo "start options as expected"
