#!/usr/bin/env bash
# Runs the GUI tests the way a desktop runs the program: a virtual X server
# (xvfb-run), a private session bus (dbus-run-session) and a monitor of the
# bus's taskbar signals and notification calls, whose log the tests read (ZV_DBUS_MONITOR_LOG).
set -euo pipefail
tests=${1:?usage: run_gui_tests.sh zv-ui-tests [gtest options]}
shift
here=$(cd "$(dirname "$0")" && pwd)
# Leaks inside the X, font and D-Bus libraries are not ours to report.
export LSAN_OPTIONS="suppressions=$here/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export QT_QPA_PLATFORM=xcb
# English texts whatever the developer's desktop speaks; ZV_TEST_LANGUAGE (a
# LANGUAGE value such as "de") runs the tests in another language.
export LC_ALL=C.UTF-8 LANGUAGE=${ZV_TEST_LANGUAGE:-}
exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
  dbus-run-session -- bash -c '
    set -u
    log=$(mktemp)
    dbus-monitor --session "type=signal,interface=com.canonical.Unity.LauncherEntry" \
      "type=method_call,interface=org.freedesktop.Notifications,member=Notify" >"$log" 2>&1 &
    monitor=$!
    # The monitor is listening before the first test starts.
    for _ in $(seq 50); do [ -s "$log" ] && break; sleep 0.1; done
    ZV_DBUS_MONITOR_LOG=$log "$@"
    status=$?
    kill "$monitor" 2>/dev/null
    wait "$monitor" 2>/dev/null
    rm -f "$log"
    exit $status' bash "$tests" "$@"
