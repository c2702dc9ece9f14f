#!/usr/bin/env bash
# The installed program on Wayland, under the session's Weston: add, revise and delete by
# real keys, and the open and settings dialogs over the main window. xdotool reaches no
# Wayland client, so it types into Weston's own window on Weston's X server, and Weston
# hands the keys to the window that has its focus. Which windows are shown, where and in
# which order is read from Weston's scene graph; results from the list file.
source "$(dirname "$0")/lib.sh"

[ -n "${PAPYRELL_WAYLAND_DISPLAY:-}" ] && [ -n "${PAPYRELL_WESTON_DISPLAY:-}" ] ||
    fail "the session has no Weston (tools/session.sh starts it)"
command -v weston-debug >/dev/null || fail "weston-debug is missing (bash tools/deps installs weston)"
# Every X tool below works on Weston's X server, where its output is the only window.
export DISPLAY=$PAPYRELL_WESTON_DISPLAY

install_program
docs=$work/docs
mkdir -p "$docs"
printf 'three\n' >"$docs/three.txt"
list=$portable/wl.pwl
new_list "$list"
put_record "$list" 0 1 one.txt /srv/docs kind1 memo1
put_record "$list" 1 2 two.txt /srv/docs kind2 memo2

# The program's windows in Weston's scene graph, topmost first, as "X1 Y1 X2 Y2 TITLE".
windows() {
    WAYLAND_DISPLAY=$PAPYRELL_WAYLAND_DISPLAY timeout 5 weston-debug scene-graph 2>/dev/null |
        awk -v pid="$app_pid" '
            /role xdg_toplevel, PID / {
                mine = index($0, "PID " pid ",") > 0
                title = $0
                sub(/^.*top-level window \047/, "", title)
                sub(/\047 of .*$/, "", title)
                next
            }
            mine && /position:/ {
                gsub(/->/, " ")
                gsub(/[(),]/, " ")
                print $2, $3, $4, $5, title
                mine = 0
            }'
}
# The place of the program's topmost window, and of its window titled TITLE, as
# "X1 Y1 X2 Y2"; they fail when there is none.
top_place() { windows | head -n 1 | grep . | cut -d' ' -f1-4; }
place_of() {
    windows | awk -v t="$1" '{ at = $1 " " $2 " " $3 " " $4; $1 = $2 = $3 = $4 = ""; sub(/^ +/, "") }
        $0 == t { print at; found = 1; exit } END { exit !found }'
}
top_title() { windows | head -n 1 | cut -d' ' -f5-; }
title_on_top() { [ "$(top_title)" = "$1" ]; }
# A window other than the main window lies on top: a dialog or a message box (which
# carries the main window's title).
other_on_top() { local top; top=$(top_place) && [ "$top" != "$main_place" ]; }
main_on_top() { [ "$(top_place)" = "$main_place" ]; }
# The topmost window is active, as its title bar shows: the title and the buttons that
# Qt draws on it are black then and grey otherwise (the icon at the left end aside).
# Nothing covers the title bar of the topmost window.
top_active() {
    local x1 y1 x2 y2 dark
    read -r x1 y1 x2 y2 < <(top_place) || return 1
    dark=$(import -window root -crop $((x2 - x1 - 40))x28+$((x1 + 40))+"$y1" +repage png:- |
        convert - -colorspace gray -threshold 25% -format '%[fx:1-mean]' info:) || return 1
    awk -v dark="$dark" 'BEGIN { exit !(dark > 0.002) }'
}
# A window over the main window has the keyboard.
other_active() { other_on_top && top_active; }
main_active() { main_on_top && top_active; }
# Weston gives the keyboard back to the main window a moment after it shows it on top
# again; keys typed before then are lost.
back_on_main() {
    wait_for 10 "$1" main_on_top
    wait_for 10 "the main window to take the keyboard again" main_active
}
# TEXT drawn at PIXELS height (0: the desktop's default face) in the topmost window.
top_shows() {
    local x1 y1 x2 y2
    read -r x1 y1 x2 y2 < <(top_place) || return 1
    shows_text root "$x1" "$y1" $((x2 - x1)) $((y2 - y1)) "$1" "$2"
}

# Keys into Weston's window, which has the X focus; Weston passes them on.
key() { xdotool key --delay 80 "$@"; }
type_text() { xdotool type --delay 50 "$1"; }

# Waits for a box on top showing LINE, answers it with KEY and waits until the main
# window is on top again.
answer_box() {
    wait_for 15 "a box over the main window" other_on_top
    wait_for 10 "the box to take the keyboard" other_active
    wait_for 10 "the box to show \"$1\"" top_shows 0 "$1"
    key "$2"
    back_on_main "the box to close"
}

weston_window=$(xdotool search --class '^Weston Compositor$' | head -n 1 || true)
[ -n "$weston_window" ] || fail "no Weston window on $DISPLAY"
xdotool windowfocus --sync "$weston_window"
# Weston draws its pointer into what it shows, in the middle of the screen at first, where
# it may cover a text looked for. In the corner only its tip is in sight, clear of any text.
xdotool mousemove --sync 1279 1023

# On Wayland only: no X display to fall back on.
env -u DISPLAY QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY="$PAPYRELL_WAYLAND_DISPLAY" \
    "$portable/papyrell" >"$work/papyrell.log" 2>&1 &
app_pid=$!
started+=("$app_pid")
wait_for 20 "the main window" place_of Papyrell
# The status bar's third panel, at the right end of the main window's bottom.
total_shows() {
    local x1 y1 x2 y2
    read -r x1 y1 x2 y2 < <(place_of Papyrell) || return 1
    shows_text root $((x2 - 170)) $((y2 - 30)) 170 30 12 "$1"
}
wait_for 20 'the total "データ総数: 2"' total_shows 'データ総数: 2'
main_place=$(place_of Papyrell)
main_on_top || fail "the main window is not on top"
wait_for 10 "the main window to take the keyboard" main_active
! total_shows 'データ総数: 3' || fail "the total check finds a total that is not shown"

# Add: the next number, a document from the file dialog, a type and a description.
key alt+d n
key space
wait_for 15 "the file dialog" other_on_top
wait_for 10 "the file dialog to take the keyboard" other_active
type_text "$docs/three.txt"
key Return
back_on_main "the file dialog to close"
key Tab
type_text kind3
key Tab
type_text memo3
key alt+d a
answer_box "にデータを追加しました." Return
expect_slot 2 "3|three.txt|$docs|kind3|memo3"
wait_for 10 'the total "データ総数: 3"' total_shows 'データ総数: 3'

# Revise: the description of the registration that the panel still shows.
key ctrl+a
type_text memo3b
key alt+d c
answer_box "のデータを変更しました." Return
expect_slot 2 "3|three.txt|$docs|kind3|memo3b"

# Delete: the list area by Tab, the first row by the arrow key, the Delete key, OK.
key Tab Tab Down Delete
answer_box "選択されたデータ (資料番号:1) を削除します." Return
expect_slot 0 "1|two.txt|/srv/docs|kind2|memo2"
expect_slot 1 "2|three.txt|$docs|kind3|memo3b"
expect_slot 2 "3||||" # texts gone; a slot keeps its number
wait_for 10 'the total "データ総数: 2"' total_shows 'データ総数: 2'
cp "$list" "$work/after-delete.pwl"

# The open and settings dialogs come up over the main window, where Weston puts them,
# take the keys and go with Escape, leaving the list as it was.
for dialog in "alt+f o|資料リストを開く|資料リスト一覧：" "alt+o s|ユーザー設定|登録可能な資料リスト:"; do
    IFS='|' read -r keys title label <<<"$dialog"
    # shellcheck disable=SC2086
    key $keys
    wait_for 15 "the dialog $title on top" title_on_top "$title"
    wait_for 10 "the dialog $title to take the keyboard" other_active
    wait_for 10 "the dialog $title to show \"$label\"" top_shows 12 "$label"
    key Escape
    back_on_main "the dialog $title to close"
    ! place_of "$title" >/dev/null || fail "the dialog $title is still shown"
done
cmp "$list" "$work/after-delete.pwl" || fail "the dialogs changed the list"

key alt+f x
tries=100
while kill -0 "$app_pid" 2>/dev/null && [ $((tries -= 1)) -gt 0 ]; do sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "終了(&X) did not end the program"
rc=0
wait "$app_pid" || rc=$?
[ "$rc" = 0 ] || fail "the program ended with $rc: $(cat "$work/papyrell.log")"
echo PASS
