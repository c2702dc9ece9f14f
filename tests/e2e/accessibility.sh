#!/usr/bin/env bash
# A screen reader follows the rows: stepping them with the arrow keys tells the
# accessibility bus (AT-SPI) that the focus moved to the file name of the row reached, a
# cell that reads as selected and describes itself by its text. The test runs its own
# session bus and at-spi2-core's accessibility bus, and stops both.
source "$(dirname "$0")/lib.sh"
launcher=/usr/libexec/at-spi-bus-launcher
for tool in dbus-daemon "$launcher" /usr/bin/python3; do
    command -v "$tool" >/dev/null || fail "$tool is missing (bash tools/deps installs it)"
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || fail "python3-pyatspi is missing (bash tools/deps installs it)"

# The buses: a session bus of the test's own, and on it the accessibility bus, whose
# socket goes to a runtime folder of the test's own. Without DISPLAY the launcher leaves
# the shared X server's root window alone.
runtime=$work/runtime
mkdir -m 700 "$runtime"
bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1) || fail "no session bus"
DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<<"$bus")
export DBUS_SESSION_BUS_ADDRESS
bus_pid=$(sed -n 2p <<<"$bus")
started+=("$bus_pid")
env -u DISPLAY XDG_RUNTIME_DIR="$runtime" "$launcher" --launch-immediately >"$work/launcher.log" 2>&1 &
started+=("$!")
wait_for 15 "the accessibility bus" dbus-send --session --print-reply --dest=org.a11y.Bus \
    /org/a11y/bus org.a11y.Bus.GetAddress

# Three registrations whose documents exist.
install_program
mkdir -p "$work/docs"
list=$portable/資料.pwl
new_list "$list"
for i in 1 2 3; do
    : >"$work/docs/doc$i.txt"
    put_record "$list" $((i - 1)) "$i" "doc$i.txt" "$work/docs" 種類 "説明 $i"
done

events=$work/events.jsonl
/usr/bin/python3 "$(dirname "$0")/accessibility.py" "$events" "$work/ready" 60 \
    >"$work/listener.log" 2>&1 &
listener=$!
started+=("$listener")
wait_for 15 "the listener" test -e "$work/ready"

# Qt speaks to the accessibility bus only where a screen reader is said to run.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
start_program
wait_for 15 'the status bar to show "データ総数: 3"' status_shows 'データ総数: 3'
focus "$main_window"
# As a user who cannot see: Shift+Tab from the first button comes round to the list area,
# and the first Down selects the first row.
wait_for 10 "the first button's focus" grep -q '"name": "新規データ入力", "role": "push button"' "$events"
xdotool key shift+Tab

# focus_on NAME: the newest focus event names NAME, as a selected table cell.
focus_on() {
    /usr/bin/python3 - "$events" "$1" <<'PY'
import json, sys
focus = [e for e in map(json.loads, open(sys.argv[1], encoding="utf-8"))
         if e.get("type", "").startswith("object:state-changed:focused") and e.get("detail") == 1]
sys.exit(0 if focus and focus[-1].get("name") == sys.argv[2] else 1)
PY
}
last_focus() {
    grep '"object:state-changed:focused' "$events" | grep '"detail": 1' | tail -n 1
}
for step in "Down 資料のファイル名 1 doc1.txt" "Down 資料のファイル名 2 doc2.txt" "Down 資料のファイル名 3 doc3.txt" \
    "Up 資料のファイル名 2 doc2.txt"; do
    read -r key name number description <<<"$step"
    xdotool key "$key"
    wait_for 10 "the focus on $name $number after $key" focus_on "$name $number"
    event=$(last_focus)
    grep -q '"role": "table cell"' <<<"$event" || fail "the focus is no table cell: $event"
    grep -q '"selected": true' <<<"$event" || fail "the row reached is not selected: $event"
    grep -q "\"description\": \"$description\"" <<<"$event" ||
        fail "the cell does not describe itself by its text: $event"
done
stop_program
echo PASS
