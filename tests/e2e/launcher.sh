#!/usr/bin/env bash
# Started from a launcher: the launcher's startup notification ends for the first start,
# and for a second start, which hands its ID over to the running window, brought forward.
source "$(dirname "$0")/lib.sh"

install_program
"$PAPYRELL_STARTUP_WATCH" >"$work/startup.log" 2>&1 &
started+=($!)
wait_for 10 "the startup watch" grep -q '^ready$' "$work/startup.log"
# ended ID: the launcher was told that start ID has ended.
ended() { grep -q -E "^remove: ID=\"?$1\"?\$" "$work/startup.log"; }

DESKTOP_STARTUP_ID=papyrell-e2e/first-1_TIME0 start_program
wait_for 10 "the first start's notification to end" ended 'papyrell-e2e/first-1_TIME0'

cover_main_window

# The launcher's ID carries the time of the user's click, which is now.
second=papyrell-e2e/second-2_TIME$("$PAPYRELL_STARTUP_WATCH" --time)
rc=0
DESKTOP_STARTUP_ID=$second timeout 20 "$portable/papyrell" \
    >"$work/second.log" 2>&1 || rc=$?
[ "$rc" = 0 ] || fail "the second start ended with $rc: $(cat "$work/second.log")"
wait_for 10 "the second start's notification to end" ended "$second"
wait_for 5 "the running window to come to the front" above "$main_window" "$cover"
[ "$(xdotool getwindowfocus)" = "$main_window" ] || fail "the running window did not take the focus"
[ "$(grep -c '^remove:' "$work/startup.log")" = 2 ] || fail "not one end per start: $(cat "$work/startup.log")"

stop_program
echo PASS
