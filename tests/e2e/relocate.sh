#!/usr/bin/env bash
# A list brought over from Windows: its folders are Windows paths, its documents now
# lie in a folder tree here. Opening one of them finds it through the real question
# boxes and Qt's own folder dialog, revises all those moved along with it in one go,
# and opens it with the associated application.
source "$(dirname "$0")/lib.sh"
command -v xdg-open >/dev/null || fail "xdg-open is missing (bash tools/deps installs xdg-utils)"

install_program
moved=$work/moved
mkdir -p "$moved/2019/春"
echo "report" >"$moved/2019/報告.txt"
echo "minutes" >"$moved/2019/議事録.txt"
echo "figure" >"$moved/2019/春/図.txt"
list=$portable/win.pwl
new_list "$list"
put_record "$list" 0 1 報告.txt 'C:\資料\2019' 報告 一
put_record "$list" 1 2 議事録.txt 'C:\資料\2019' 議事録 二
put_record "$list" 2 3 図.txt 'C:\資料\2019\春' 図 三
put_record "$list" 3 4 表.txt 'D:\別' 表 四
cp "$list" "$work/before.pwl"
tree_before=$(cd "$moved" && find . -printf '%p %s\n' | sort)

use_test_handler

start_program
read -r x y < <(row_point 0 4 47 12)
xdotool mousemove "$x" "$y" click --repeat 2 --delay 80 1

# 指定された資料が存在しません … 別の場所を探しますか？ → OK
box=$(focus_dialog 確認)
xdotool key Return
wait_for 10 "the question to close" window_gone "$box"

dialog=$(focus_dialog 探すフォルダーの選択)
xdotool type --delay 20 "$moved"
xdotool key Return
# A completion list may take the first Return.
sleep 0.5
window_gone "$dialog" || xdotool key Return
wait_for 10 "the folder dialog to close" window_gone "$dialog"

# Found, with two others: all three at once.
box=$(focus_dialog 確認)
xdotool key alt+a
wait_for 10 "the choice to close" window_gone "$box"
dismiss_message
opened_count() { [ -f "$opened" ] && [ "$(wc -l <"$opened")" = "$1" ]; }
wait_for 20 "the handler to be started" opened_count 1
[ "$(sed -n 1p "$opened")" = "$moved/2019/報告.txt" ] ||
    fail "the handler was given $(sed -n 1p "$opened") instead of $moved/2019/報告.txt"

# Only the three folders changed, each in its length byte and value.
expect_folder() {
    local got want
    got=$(short_at "$list" $(($1 * record_size + at_folder)))
    want=$(cp932 "$2" | od -An -v -tx1 | tr -d ' \n')
    [ "$got" = "$want" ] || fail "slot $1 holds folder $got, expected $2 ($want)"
}
expect_folder 0 "$moved/2019"
expect_folder 1 "$moved/2019"
expect_folder 2 "$moved/2019/春"
expect_folder 3 'D:\別'
cmp -s <(head -c $at_folder "$list") <(head -c $at_folder "$work/before.pwl") ||
    fail "slot 0 changed before its folder"
for slot in 0 1 2 3; do
    after=$((slot * record_size + at_type))
    cmp -s <(tail -c +$((after + 1)) "$list" | head -c 160) \
        <(tail -c +$((after + 1)) "$work/before.pwl" | head -c 160) ||
        fail "the type or description of slot $slot changed"
done
[ "$(stat -c %s "$list")" = $list_size ] || fail "the list is no longer $list_size bytes"
[ "$(cd "$moved" && find . -printf '%p %s\n' | sort)" = "$tree_before" ] ||
    fail "the documents' folder tree changed"

stop_program
echo PASS
