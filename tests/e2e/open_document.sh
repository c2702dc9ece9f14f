#!/usr/bin/env bash
# A double-click in a row's gap, and 資料を開く in the rows' menu, open the registered
# document with the application the desktop associates with its type: xdg-open, here
# pointed at a handler that writes down what it was given.
source "$(dirname "$0")/lib.sh"
command -v xdg-open >/dev/null || fail "xdg-open is missing (bash tools/deps installs xdg-utils)"

install_program
folder=$work/docs/議事録
name=会議.txt
mkdir -p "$folder"
echo "minutes of the meeting" >"$folder/$name"
list=$portable/open.pwl
new_list "$list"
put_record "$list" 0 1 "$name" "$folder" 議事録 定例会議

use_test_handler
[ "$(xdg-mime query filetype "$folder/$name")" = text/plain ] ||
    fail "the document is not text/plain to xdg-mime"

start_program
opened_count() { [ -f "$opened" ] && [ "$(wc -l <"$opened")" = "$1" ]; }

# The gap between the number and the file name field (5 pixels at 45 in the row).
read -r x y < <(row_point 0 1 47 12)
xdotool mousemove "$x" "$y" click --repeat 2 --delay 80 1
wait_for 20 "the handler to be started by the double-click" opened_count 1
[ "$(sed -n 1p "$opened")" = "$folder/$name" ] ||
    fail "the handler was given $(sed -n 1p "$opened") instead of $folder/$name"

# The double-click selected the row; the menu opens the selected row's document.
xdotool mousemove "$x" "$y" click 3
wait_for 10 "the rows' menu" other_window
xdotool key o
wait_for 20 "the handler to be started by 資料を開く" opened_count 2
[ "$(sed -n 2p "$opened")" = "$folder/$name" ] ||
    fail "資料を開く gave the handler $(sed -n 2p "$opened")"

stop_program
echo PASS
