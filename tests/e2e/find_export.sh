#!/usr/bin/env bash
# The find window and the CSV export on a real display: a word typed into the find
# window finds a registration in another list, Enter switches to that list, and the
# list is exported through Qt's own save dialog (over an older file, after its question)
# and read back with Python's csv module, every cell compared with the list file's texts.
source "$(dirname "$0")/lib.sh"
command -v python3 >/dev/null || fail "python3 is missing (bash tools/deps installs it)"

install_program
export HOME=$work/home
mkdir -p "$HOME/Documents"
unset XDG_DOCUMENTS_DIR

first=$portable/a.pwl
new_list "$first"
put_record "$first" 0 1 report.txt /home/docs report "first list"
second=$portable/b.pwl
new_list "$second"
put_record "$second" 0 1 'a,b.txt' /srv/資料 '"quoted"' "$(printf 'two\r\nlines')"
put_record "$second" 1 2 '=1+2.xls' /srv/資料 '@sum' "the needle, 2019"
put_record "$second" 2 3 ｶﾀｶﾅ.doc '-x' "$(printf '\tx')" '～－∥―￠￡￢'
put_record "$second" 3 4 報告.doc "/$(printf 'x%.0s' $(seq 1 126))" 報告 "$(printf 'm%.0s' $(seq 1 127))"
cp "$first" "$work/a.before"
cp "$second" "$work/b.before"

start_program
status_shows "データ総数: 1" || fail "the first list is not the one in use"

# データ操作 → 資料を検索 (Ctrl+F), a word, Down to the results, Enter.
focus "$main_window"
xdotool key ctrl+f
find=$(focus_dialog 資料の検索)
xdotool type --delay 30 "needle"
sleep 1
xdotool key Down Return
wait_for 15 "the found list to be in use" status_shows "データ総数: 4"
# Escape closes the find window.
focus "$find"
xdotool key Escape
wait_for 10 "the find window to close" window_gone "$find"

# ファイル → CSV ファイルに書き出す, over an older file of the proposed name.
echo old >"$HOME/Documents/b.csv"
focus "$main_window"
xdotool key alt+f
xdotool key e
dialog=$(focus_dialog "CSV ファイルに書き出す")
# The dialog's own question before a file is replaced (its default answer is No): the
# dialog window of that title that is not the save dialog. The name's completion list,
# a pop-up of the same title, may take a Return first.
find_question() {
    local id
    for id in $(xdotool search --all --onlyvisible --pid "$app_pid" --name '^CSV ファイルに書き出す$'); do
        [ "$id" != "$dialog" ] || continue
        xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_DIALOG &&
            echo "$id" && return 0
    done
    return 1
}
focus "$dialog"
xdotool key Return
question=""
for try in $(seq 1 40); do
    sleep 0.25
    # Taken only once it has stayed a moment: a box still being mapped drops the keys.
    if q=$(find_question); then
        sleep 0.3
        if [ "$(find_question || true)" = "$q" ]; then
            question=$q
            break
        fi
    elif [ "$try" = 4 ]; then
        focus "$dialog"
        xdotool key Return # the completion list took the first one
    fi
done
[ -n "$question" ] || fail "no question before the older file was replaced"
focus "$question"
sleep 0.2
xdotool key alt+y
wait_for 10 "the save dialog to close" window_gone "$dialog"
dismiss_message "資料リスト: b.pwl"

cmp -s "$first" "$work/a.before" || fail "the first list changed"
cmp -s "$second" "$work/b.before" || fail "the exported list changed"
python3 - "$HOME/Documents/b.csv" "$second" $record_size $at_filename $at_folder $at_type $at_memo \
    <<'PY' || fail "the exported file does not hold the list"
import csv, sys

csv_path, list_path = sys.argv[1], sys.argv[2]
record_size, at_filename, at_folder, at_type, at_memo = map(int, sys.argv[3:8])
raw = open(csv_path, 'rb').read()
assert raw.startswith(b'\xef\xbb\xbf'), 'no byte-order mark'
body = raw[3:]
assert body.count(b'\r\n') >= 5 and b'\n' not in body.replace(b'\r\n', b''), 'line ends'
# Every text cell quoted, the number bare: a spreadsheet told so keeps texts as texts.
assert b'\r\n1,"a,b.txt","/srv/' in body and b'\r\n2,"\'=1+2.xls",' in body, 'cells not quoted'
data = open(list_path, 'rb').read()

def text(record, offset, capacity):
    length = min(record[offset], capacity)
    value = record[offset + 1:offset + 1 + length]
    return value.decode('cp932', errors='replace')

def guarded(cell):
    return "'" + cell if cell[:1] in ('=', '+', '-', '@', '\t', '\r') else cell

expected = [['資料No.', '資料のファイル名', 'ディレクトリ', '資料の種類', '資料の説明', 'フルパス']]
for slot in range(25):
    record = data[slot * record_size:(slot + 1) * record_size]
    if record[at_filename] == 0:
        break
    number = int.from_bytes(record[0:4], 'little', signed=True)
    name, folder = text(record, at_filename, 31), text(record, at_folder, 127)
    expected.append([str(number), guarded(name), guarded(folder),
                     guarded(text(record, at_type, 31)), guarded(text(record, at_memo, 127)),
                     guarded(folder + '/' + name)])
with open(csv_path, newline='', encoding='utf-8-sig') as f:
    rows = list(csv.reader(f, strict=True))
if rows != expected:
    for got, want in zip(rows, expected):
        if got != want:
            print('got ', got, '\nwant', want)
    print(len(rows), 'rows, expected', len(expected))
    sys.exit(1)
PY

stop_program
echo PASS
