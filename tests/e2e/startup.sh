#!/usr/bin/env bash
# First start in an empty portable folder, then a second start while it runs.
source "$(dirname "$0")/lib.sh"

install_program
start_program

# The default configuration: lines 1-7 and 10-17 "未設定", 8-9 and 18-30 "空き", CR LF each.
for line in $(seq 30); do
    case $line in
    8 | 9 | 1[89] | 2? | 30) printf '\x8b\xf3\x82\xab\r\n' ;;
    *) printf '\x96\xa2\x90\xdd\x92\xe8\r\n' ;;
    esac
done >"$work/Config.expected"
size=$(stat -c %s "$portable/Config.pwk")
[ "$size" = 210 ] || fail "Config.pwk is $size bytes, not 210"
cmp "$work/Config.expected" "$portable/Config.pwk" || fail "Config.pwk is not the default configuration"

[ "$(visible_windows Papyrell | wc -l)" = 1 ] || fail "not exactly one window titled Papyrell"
status_shows 'データ総数: 0' || fail 'the status bar does not show "データ総数: 0"'
# The look-up must be able to fail: another total is not found.
! status_shows 'データ総数: 1' || fail 'the status text check finds a total that is not shown'

# Cover the window with another program's, so that coming to the front can be seen.
"$PAPYRELL_DRAG_SOURCE" 0 0 800 700 >/dev/null 2>&1 &
started+=($!)
wait_for 15 "the covering window" xdotool search --onlyvisible --name '^papyrell-drag-source$'
cover=$(xdotool search --onlyvisible --name '^papyrell-drag-source$')
xdotool windowraise "$cover"
wait_for 5 "the cover to lie above the window" above "$cover" "$main_window"

listing() { find "$portable" -printf '%P %s %T@ %i\n' | LC_ALL=C sort; }
listing >"$work/before"
# A hang guard only: the second start must end by itself, with exit code 0.
rc=0
timeout 20 "$portable/papyrell" >"$work/second.log" 2>&1 || rc=$?
[ "$rc" = 0 ] || fail "the second start ended with $rc: $(cat "$work/second.log")"
listing >"$work/after"
diff "$work/before" "$work/after" || fail "the second start created or changed files"

kill -0 "$app_pid" || fail "the first instance is gone"
[ "$(visible_windows Papyrell | wc -l)" = 1 ] || fail "not exactly one window titled Papyrell after the second start"
wait_for 5 "the running window to come to the front" above "$main_window" "$cover"
[ "$(xdotool getwindowfocus)" = "$main_window" ] || fail "the running window did not take the focus"

stop_program
echo PASS
