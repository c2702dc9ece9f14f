#!/usr/bin/env bash
# The installed program in the desktop's default light palette keeps the layout's own
# colours: the sky-blue list area, the blue selected row, the white drop sign. A row
# whose document is gone shows its file name in red. Then the same program at a scale
# of 200 % on a 1920 x 1080 screen keeps to the screen.
source "$(dirname "$0")/lib.sh"

install_program
folder=$work/docs
mkdir -p "$folder"
echo one >"$folder/one.txt"
echo three >"$folder/three.txt"
list=$portable/colours.pwl
new_list "$list"
put_record "$list" 0 1 one.txt "$folder" 種類 説明
put_record "$list" 1 2 gone.txt "$folder" 種類 説明
put_record "$list" 2 3 three.txt "$folder" 種類 説明
cp "$list" "$work/list.before"
start_program

# The colour of one client-area pixel, as lower-case hex.
pixel() {
    import -window "$main_window" -crop "1x1+$1+$2" +repage "$work/pixel.png"
    convert "$work/pixel.png" -format '%[hex:p{0,0}]' info: | tr 'A-F' 'a-f' | cut -c1-6
}
# Some pixel of the strip X Y WIDTH HEIGHT is red-ish: much more red than green or blue.
has_red() {
    import -window "$main_window" -crop "${3}x${4}+$1+$2" +repage "$work/strip.png"
    convert "$work/strip.png" -depth 8 txt:- | sed -n 's/^[^(]*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p' |
        awk '$1 > 150 && $2 < 90 && $3 < 90 { found = 1 } END { exit !found }'
}

read -r left top < <(rows_origin 3) || fail "no sky-blue list area (a6caf0) below the rows"
[ "$(pixel $((left + 300)) $((top + 25 * 3 + 100)))" = a6caf0 ] ||
    fail "the list area is not sky blue at its middle"
# The drop sign: its white ground, in the entry panel above the list area.
find_colour $((left + 426)) $((top - 171)) right 100 ffffff >/dev/null ||
    fail "the drop sign has no white ground"

# The second row's file name is drawn in red, the first's and third's are not.
has_red $((left + 52)) $((top + 25 + 4)) 170 16 || fail "the missing document's name is not red"
! has_red $((left + 52)) $((top + 4)) 170 16 || fail "a present document's name is red"
! has_red $((left + 52)) $((top + 50 + 4)) 170 16 || fail "a present document's name is red"
cmp -s "$list" "$work/list.before" || fail "the list file changed"

# A click on the first row marks it pure blue in its gaps; the others stay button face.
face=$(pixel $((left + 47)) $((top + 25 + 12)))
read -r x y < <(screen_point $((left + 100)) $((top + 10)))
xdotool mousemove "$x" "$y" click 1
wait_for 10 "the first row to turn blue" test "$(pixel $((left + 47)) $((top + 12)))" = 0000ff
[ "$(pixel $((left + 47)) $((top + 25 + 12)))" = "$face" ] || fail "the second row changed colour"
[ "$face" != 0000ff ] && [ "$face" != a6caf0 ] || fail "an unselected row has the colour $face"
status_shows 'データ総数: 3' || fail 'the status bar does not show "データ総数: 3"'

# The keys reach the rows: Tab from the first stop past the entry panel and the refresh
# button, Down selects the next row, Enter opens it (its document is gone), the Menu
# key shows the rows' pop-up.
focus "$main_window"
xdotool key Tab Tab Tab Tab Tab
xdotool key Down
wait_for 10 "Down to select the second row" test "$(pixel $((left + 47)) $((top + 25 + 12)))" = 0000ff
[ "$(pixel $((left + 47)) $((top + 12)))" = "$face" ] || fail "the first row stayed selected"
xdotool key Return
dismiss_message "指定された資料が存在しません."
focus "$main_window"
xdotool key Menu
wait_for 10 "the rows' pop-up from the Menu key" other_window
# A pop-up shown but not yet holding the keyboard misses a single Escape on a busy machine.
escape_closes_popup() {
    xdotool key Escape
    ! other_window
}
wait_for 10 "the pop-up to close" escape_closes_popup
stop_program

# ---------------------------------------------------------------- 200 % on 1920 x 1080
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
started+=($!)
wait_for 10 "the second X server" test -s "$work/display"
export DISPLAY=:$(cat "$work/display")
wait_for 10 "the second X server to answer" xdpyinfo
QT_SCALE_FACTOR=2 start_program
eval "$(xdotool getwindowgeometry --shell "$main_window")"
read -r X Y < <(client_origin "$main_window")
[ $((Y + HEIGHT)) -le 1080 ] && [ $((X + WIDTH)) -le 1920 ] ||
    fail "the window runs off the screen: ${WIDTH}x${HEIGHT} at $X,$Y"
# The status bar is still at the window's bottom, with the total in it.
[ "$(pixel $((WIDTH / 2)) $((HEIGHT - 3)))" != a6caf0 ] || fail "the list area reaches the bottom"
import -window "$main_window" "$work/scaled.png"
stop_program
echo PASS
