#!/usr/bin/env bash
# No sound server answers: the user is told once, start-up runs to its end and every
# registration is shown. A sound server started later plays the next showing, and the
# shutter leaves no stream behind in its mixer.
source "$(dirname "$0")/lib.sh"

install_program
list=$portable/sound.pwl
new_list "$list"
put_record "$list" 0 1 first.txt /srv/docs 報告 一番目
put_record "$list" 1 2 second.txt /srv/docs 議事録 二番目

# The server the program is told to use is not there yet.
server_dir=$work/pulse
export PULSE_SERVER=unix:$server_dir/native

"$portable/papyrell" >"$work/papyrell.log" 2>&1 &
app_pid=$!
started+=("$app_pid")
wait_for 30 "the main window" find_main_window
main_window=$(find_main_window)
# Once its first frame is shown, the one message of the run.
dismiss_message "[Papyrell] シャッター音を鳴らせません."

wait_for 10 "the last registration in the entry panel" entry_shows second.txt
status_shows 'データ総数: 2' || fail 'the status bar does not show "データ総数: 2"'
# The rows are there (the shield is gone) and a click shows the registration, silently
# and without another message.
read -r x y < <(row_point 0 2 100 12)
xdotool mousemove "$x" "$y" click 1
wait_for 10 "the first registration in the entry panel" entry_shows first.txt
sleep 1
! other_window >/dev/null || fail "a second message about the sound"

# The server comes: the next showing plays, without a restart.
start_own_sound_server "$server_dir"
record_sink own_null "$PULSE_SERVER"
before_click=$(recorded)
read -r x y < <(row_point 1 2 100 12)
xdotool mousemove "$x" "$y" click 1
wait_for 10 "the second registration in the entry panel" entry_shows second.txt
wait_for 20 "the shutter sound once the server is there" sound_since "$before_click"
! other_window >/dev/null || fail "a message although the sound played"

# Played out, the stream is gone: only the recording's is left.
ours() { pactl --server="$PULSE_SERVER" list sink-inputs | grep -c 'application.name = "Papyrell"'; }
wait_for 10 "the shutter's stream to go" test "$(ours)" = 0

stop_program
echo PASS
