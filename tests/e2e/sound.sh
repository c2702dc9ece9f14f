#!/usr/bin/env bash
# Showing a registration plays the shutter sound: at start (the last registration) and
# on a click on a row. The null sink's monitor is recorded; a sound is a stretch of the
# recording well above the digital silence that the sink gives otherwise.
source "$(dirname "$0")/lib.sh"

install_program
list=$portable/sound.pwl
new_list "$list"
put_record "$list" 0 1 first.txt /srv/docs 報告 一番目
put_record "$list" 1 2 second.txt /srv/docs 議事録 二番目

record_sink papyrell_null

before_start=$(recorded)
start_program
wait_for 20 "the shutter sound at start" sound_since "$before_start"

wait_for 10 "the last registration in the entry panel" entry_shows second.txt
status_shows 'データ総数: 2' || fail 'the status bar does not show "データ総数: 2"'

# A click on the first row's file name field shows it, with a sound of its own.
wait_for 10 "the start-up sound to end" quiet_now
before_click=$(recorded)
! sound_since "$before_click" || fail "sound before the click"
read -r x y < <(row_point 0 2 100 12)
xdotool mousemove "$x" "$y" click 1
wait_for 20 "the shutter sound after the click" sound_since "$before_click"
wait_for 10 "the first registration in the entry panel" entry_shows first.txt

stop_program
echo PASS
