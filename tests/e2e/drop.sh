#!/usr/bin/env bash
# A document dragged from another program and dropped on the drop sign fills the entry
# panel; registering it then writes its name and folder into a new list.
source "$(dirname "$0")/lib.sh"

install_program
start_program

folder=$work/docs/資料
name=報告書.txt
mkdir -p "$folder"
echo "report" >"$folder/$name"
echo "other" >"$folder/other.txt"

# drag FILE...: from a window of another process that overlaps the main window's right
# edge and has the focus, pressed, moved in steps, released on the drop sign (the frame
# at 385,15 in the entry panel at 10,35, below the menu bar).
# The source lives on after the drop, for the target to fetch the data: the next drag ends it.
source_pid=""
drag() {
    if [ -n "$source_pid" ]; then
        kill "$source_pid"
        wait "$source_pid" || true
    fi
    "$PAPYRELL_DRAG_SOURCE" 560 100 200 80 "$@" >"$work/drag.out" 2>&1 &
    source_pid=$!
    started+=("$source_pid")
    wait_for 15 "the drag source window" grep -qx ready "$work/drag.out"
    source_window=$(xdotool search --all --onlyvisible --pid "$source_pid" --name '^papyrell-drag-source$')
    focus "$source_window"
    xdotool mousemove 700 140 mousedown 1
    wait_for 15 "the drag to start" grep -qx dragging "$work/drag.out"
    local x y step
    read -r x y < <(screen_point 500 95)
    # At a hand's pace: the target answers each position before the release.
    for step in 690,138 670,130 640,120 600,110 "$x,$y"; do
        xdotool mousemove "${step%,*}" "${step#*,}"
        sleep 0.2
    done
    xdotool mouseup 1
    wait_for 15 "the end of the drag" grep -qE '^(accepted|refused)$' "$work/drag.out"
    grep -qx accepted "$work/drag.out" || fail "Papyrell refused the drop: $(cat "$work/drag.out")"
}

# The entry panel's read-only fields, in regions around their places (13-pixel text on white).
panel_shows() {
    shows_text "$main_window" 170 60 230 60 13 "$1" white &&
        shows_text "$main_window" 5 115 630 50 13 "$2" white
}

# Several files at once are refused and leave the panel empty.
drag "$folder/$name" "$folder/other.txt"
dismiss_message １度に複数のファイルをドロップすることはできません.
! panel_shows "$name" "$folder" || fail "a drop of two files filled the panel"

drag "$folder/$name"
wait_for 10 "the dropped document in the entry panel" panel_shows "$name" "$folder"
wait_for 5 "the window to come to the front after the drop" above "$main_window" "$source_window"
[ "$(xdotool getwindowfocus)" = "$main_window" ] || fail "the window did not take the focus after the drop"

# Register it: データ操作 → データを追加; no list is in use, so it offers a new one.
focus "$main_window"
xdotool key alt+d
xdotool key a
focus_dialog 確認 >/dev/null
xdotool key Return
focus_dialog 新規リストを作成して保存 >/dev/null
xdotool type --delay 20 e2e.pwl
xdotool key Return
dismiss_message "資料リスト: e2e.pwl"

list=$portable/e2e.pwl
[ -f "$list" ] || fail "no list file e2e.pwl"
[ "$(stat -c %s "$list")" = $list_size ] || fail "e2e.pwl is not $list_size bytes"
[ "$(hex_at "$list" 0 4)" = 01000000 ] || fail "slot 0 does not hold number 1"
expect_name=$(cp932 "$name" | od -An -v -tx1 | tr -d ' \n')
expect_folder=$(cp932 "$folder" | od -An -v -tx1 | tr -d ' \n')
[ "$(short_at "$list" $at_filename)" = "$expect_name" ] ||
    fail "slot 0's file name is $(short_at "$list" $at_filename)"
[ "$(short_at "$list" $at_folder)" = "$expect_folder" ] ||
    fail "slot 0's folder is $(short_at "$list" $at_folder)"
[ "$(hex_at "$list" $((record_size + at_filename)) 1)" = 00 ] || fail "slot 1 is not empty"

stop_program
echo PASS
