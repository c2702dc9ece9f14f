#!/usr/bin/env bash
# The program itself with its data folder on an SMB share, reached through smbnetfs as a
# desktop reaches one. The executable bit does not survive smbnetfs, so the program stays
# here, installed in the system layout, and XDG_DATA_HOME lies on the mount. Its first
# start makes Config.pwk there, a revise and a delete each save the list, and nothing
# but the list and Config.pwk is left in the folder.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/shares.sh"
extra_cleanup() { stop_shares; }
start_shares "$work" smb

install_program
system=$work/system
mkdir -p "$system/bin" "$system/share/papyrell"
cp "$portable/papyrell" "$system/bin/"
cp "$portable/Shutter.wav" "$portable/PAGEWARDEN.HLP" "$system/share/papyrell/"
portable=$system/bin # where start_program looks for papyrell
export HOME=$work/home
mkdir -p "$HOME"
export XDG_DATA_HOME=$smb_a/xdg

# The same data folder as the server holds it.
data=$shares/server/xdg/papyrell
mkdir -p "${data%/*}"
mkdir -m 700 "$data"
list=$data/共有.pwl
new_list "$list"
put_record "$list" 0 1 one.txt /srv/docs kind1 memo1
put_record "$list" 1 2 two.txt /srv/docs kind2 memo2

start_program
[ "$(stat -c %s "$data/Config.pwk" 2>/dev/null)" = 210 ] ||
    fail "the first start made no Config.pwk on the share"
wait_for 15 'the status bar to show "データ総数: 2"' status_shows 'データ総数: 2'

# Revise: the description of the registration the entry panel shows, three stops on.
focus "$main_window"
xdotool key Tab Tab Tab ctrl+a
xdotool type --delay 20 changed
xdotool key alt+d c
dismiss_message "のデータを変更しました."
expect_slot 0 "1|one.txt|/srv/docs|kind1|memo1"
expect_slot 1 "2|two.txt|/srv/docs|kind2|changed"

# Delete: the list area two stops on, its first row, the Delete key, OK.
focus "$main_window"
xdotool key Tab Tab Down Delete
box=$(focus_dialog 確認)
xdotool key Return
wait_for 10 "the question to close" window_gone "$box"
wait_for 10 "the first registration to go" eval '[ "$(slot 0)" = "1|two.txt|/srv/docs|kind2|changed" ]'
expect_slot 1 "2||||"
wait_for 10 'the status bar to show "データ総数: 1"' status_shows 'データ総数: 1'

left=$(ls -A "$data" | grep -vx -e 共有.pwl -e Config.pwk || true)
[ -z "$left" ] || fail "left in the data folder: $left"
stop_program
echo PASS
