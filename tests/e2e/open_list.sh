#!/usr/bin/env bash
# A list double-clicked in a file manager, as xdg-open opens it on a GNOME desktop (through
# GIO) in a private desktop session: its own XDG folders hold only the installed desktop
# entry and the list type's package. A list from elsewhere starts Papyrell, which offers
# to copy it into the data folder and opens the copy; with Papyrell running, a list of the
# data folder is handed over and opens in the running window. A name that cannot be handed
# over and a file that is no list are refused, and the window stays as it was.
source "$(dirname "$0")/lib.sh"
for tool in xdg-open xdg-mime gio update-mime-database update-desktop-database; do
    command -v "$tool" >/dev/null || fail "$tool is missing (bash tools/deps installs it)"
done

install_program
desktop=$work/desktop
export XDG_DATA_HOME=$desktop/data XDG_CONFIG_HOME=$desktop/config XDG_DATA_DIRS=$desktop/none
mkdir -p "$XDG_DATA_HOME/mime/packages" "$XDG_DATA_HOME/applications" "$XDG_CONFIG_HOME"
cp "$portable/org.papyrell.papyrell.xml" "$XDG_DATA_HOME/mime/packages/"
update-mime-database "$XDG_DATA_HOME/mime" || fail "update-mime-database failed"
cp "$portable/papyrell.desktop" "$XDG_DATA_HOME/applications/"
update-desktop-database "$XDG_DATA_HOME/applications" || fail "update-desktop-database failed"
double_click() { XDG_CURRENT_DESKTOP=GNOME xdg-open "$1" >>"$work/xdg-open.log" 2>&1; }

usb=$work/usb
mkdir -p "$usb"
offered="$usb/会議 2019.pwl"
new_list "$offered"
put_record "$offered" 0 1 議事録.doc 'C:\会議' 議事録 四月
put_record "$offered" 1 2 予定.xls 'C:\会議' 予定 五月
printf 'tail' >>"$offered"
cp "$offered" "$work/offered.before"
ours=$portable/ours.pwl
new_list "$ours"
for slot in 0 1 2; do put_record "$ours" $slot $((slot + 1)) "doc$slot.txt" /home/docs memo ''; done
[ "$(XDG_CURRENT_DESKTOP=GNOME xdg-mime query filetype "$offered")" = application/x-papyrell-list ] ||
    fail "the desktop does not take a .pwl for a list"

# Not running yet: the double-click starts Papyrell, which asks, copies and opens the copy.
double_click "$offered"
papyrell_window() { xdotool search --onlyvisible --name '^Papyrell$' | head -n 1; }
wait_for 30 "Papyrell to start for the file" papyrell_window
app_pid=$(xdotool getwindowpid "$(papyrell_window)")
started+=("$app_pid")
box=$(focus_dialog 確認)
eval "$(xdotool getwindowgeometry --shell "$box")"
shows_text "$box" 0 0 "$WIDTH" "$HEIGHT" 0 "この資料リストを データ フォルダーに取り込みますか?" ||
    fail "the question does not ask to take the list in"
xdotool key Return
wait_for 10 "the question to close" window_gone "$box"
main_window=$(find_main_window)
wait_for 15 "the copy to be in use" status_shows "データ総数: 2"
cmp "$offered" "$portable/会議 2019.pwl" || fail "the copy is not the list byte for byte"
cmp "$offered" "$work/offered.before" || fail "the offered list was written"

# Running: a list of the data folder is handed over and opens as the open dialog opens it.
double_click "$ours"
wait_for 15 "the handed-over list to be in use" status_shows "データ総数: 3"
[ "$(xdotool search --onlyvisible --name '^Papyrell$' | wc -l)" = 1 ] ||
    fail "a second window or a box came up for a list of the data folder"
# One file is opened; the next is named on standard error and ignored.
"$portable/papyrell" "$portable/会議 2019.pwl" "$offered" 2>"$work/two.err" ||
    fail "a start with two files failed: $(cat "$work/two.err")"
grep -qF "$offered" "$work/two.err" || fail "the ignored file is not named: $(cat "$work/two.err")"
wait_for 15 "the first of two files to be in use" status_shows "データ総数: 2"
sleep 0.5
! other_window || fail "the second file was opened too"
# A name relative to the second start's folder reaches the running window, which runs in
# another, as the whole path.
(cd "$portable" && ./papyrell ./ours.pwl) || fail "the hand-over of a relative name failed"
wait_for 15 "the list to be in use again" status_shows "データ総数: 3"
! other_window || fail "a relative name did not reach the window whole"

# Refused: a name with a line feed never reaches the window; what is no list is told there.
listing() { find "$portable" -printf '%P %s %T@\n' | LC_ALL=C sort; }
listing >"$work/before"
rc=0
"$portable/papyrell" "$(printf '%s/a\nb.pwl' "$usb")" 2>"$work/refused.err" || rc=$?
[ "$rc" = 2 ] || fail "a name with a line feed ended with $rc, not 2"
sleep 1
! other_window || fail "a name with a line feed reached the running window"
head -c 100 /dev/zero >"$usb/short.pwl"
double_click "$usb/short.pwl"
dismiss_message "次のファイルは資料リストとして開けません."
mkfifo "$usb/fifo.pwl"
"$portable/papyrell" "$usb/fifo.pwl" || fail "the hand-over of a FIFO failed"
dismiss_message "次のファイルは資料リストとして開けません."
status_shows "データ総数: 3" || fail "the window changed after a refusal"
listing >"$work/after"
diff "$work/before" "$work/after" || fail "a refusal wrote to the data folder"
# Started by the desktop, not by this shell: ended as its user ends it, and watched go.
focus "$main_window"
xdotool key alt+f
xdotool key x
wait_for 10 "終了(&X) to end the program" sh -c "! kill -0 $app_pid"
echo PASS
