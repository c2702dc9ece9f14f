#!/usr/bin/env bash
# A list on a share whose reads stall: the find window closes at once, the program's
# windows close at once when it quits while the reads still wait, and a new start comes up
# meanwhile. The share is sshfs over a pipe to a local
# sftp-server; stopping the server (SIGSTOP) stalls every read until it goes on.
source "$(dirname "$0")/lib.sh"
server=/usr/lib/openssh/sftp-server
[ -x "$server" ] || fail "$server is missing (bash tools/deps installs openssh-sftp-server)"
command -v sshfs >/dev/null || fail "sshfs is missing (bash tools/deps installs it)"
[ -c /dev/fuse ] && [ -w /dev/fuse ] || skip "no FUSE here (/dev/fuse)"

install_program
share=$work/share
mnt=$work/mnt
mkdir -p "$share" "$mnt"
new_list "$share/z.pwl"
put_record "$share/z.pwl" 0 1 far.txt /srv far "on the share"
new_list "$portable/a.pwl"
put_record "$portable/a.pwl" 0 1 near.txt /home near "here"

mkfifo "$work/to-server" "$work/from-server"
"$server" <"$work/to-server" >"$work/from-server" &
server_pid=$!
sshfs -f -o passive,cache=no,dir_cache=no ":$share" "$mnt" >"$work/to-server" <"$work/from-server" &
sshfs_pid=$!
started+=("$sshfs_pid" "$server_pid")
# Nothing may stay stalled or mounted after the test, whatever ended it.
trap 'kill -CONT "$server_pid" 2>/dev/null || true; fusermount3 -u -z "$mnt" 2>/dev/null || true; cleanup' EXIT
wait_for 10 "the share to be mounted" test -s "$mnt/z.pwl"
ln -s "$mnt/z.pwl" "$portable/z.pwl"

# A thread of the program waits for an answer of the share.
stalled() { grep -qE 'request_wait_answer|fuse' /proc/"$app_pid"/task/*/wchan; }

start_program
status_shows "データ総数: 1" || fail "a.pwl is not the list in use"
kill -STOP "$server_pid"

focus "$main_window"
xdotool key ctrl+f
find=$(focus_dialog 資料の検索)
wait_for 15 "the find window's read of the share to stall" stalled
xdotool key Escape
# Not only hidden: the window is destroyed, which it is only after its search thread has
# been let go.
destroyed() { ! xwininfo -id "$1" >/dev/null 2>&1; }
wait_for 5 "the find window to go while its read stalls" destroyed "$find"
stalled || fail "the read ended before the window closed: this proves nothing"

# The main window still answers: a new find window comes, and stalls on the share too.
focus "$main_window"
xdotool key ctrl+f
find=$(focus_dialog 資料の検索)
# Quitting while both reads stall: ファイル → 終了(&X) closes every window at once. The
# process itself ends only when the kernel lets go of the stalled reads (a read that
# the share has taken cannot be interrupted), and then with code 0.
focus "$main_window"
xdotool key alt+f
xdotool key x
no_window() { window_gone "$main_window" && window_gone "$find"; }
wait_for 5 "the windows to close while the reads stall" no_window
stalled || fail "the reads ended before the windows closed: this proves nothing"
# What is left of it holds nothing a new start needs: the program starts again at once.
old_pid=$app_pid
start_program
status_shows "データ総数: 1" || fail "the new start does not show a.pwl"
kill -0 "$old_pid" || fail "the first process ended before its reads: this proves nothing"
stop_program
kill -CONT "$server_pid"
wait_for 10 "the first program to end once the share answers" eval '! kill -0 "$old_pid"'
rc=0
wait "$old_pid" || rc=$?
[ "$rc" = 0 ] || fail "the first program ended with $rc"
echo "PASS"
