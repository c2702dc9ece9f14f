#!/usr/bin/env bash
# A screen reader follows the rows: stepping them with the arrow keys tells the
# accessibility bus (AT-SPI) that the cells of the row reached are selected and that the
# focus moved to its file name, a cell that describes itself by its text; the row left
# loses both. The test runs its own
# session bus and at-spi2-core's accessibility bus, and stops both.
source "$(dirname "$0")/lib.sh"
launcher=/usr/libexec/at-spi-bus-launcher
for tool in dbus-daemon dbus-send "$launcher" /usr/bin/python3; do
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
last_focus() {
    grep '"object:state-changed:focused' "$events" | grep '"detail": 1' | tail -n 1
}

# As a user who cannot see: Shift+Tab until the list area has the focus; there the first
# Down selects the first row.
list_focused() { last_focus | grep -q '"name": "資料一覧"'; }
for _ in 1 2 3 4 5 6 7 8; do
    list_focused && break
    xdotool key shift+Tab
    sleep 0.3
done
list_focused || fail "Shift+Tab never reached the list area: $(tail -n 3 "$events")"

# The newest event that took the focus away, and whether it names NAME.
last_unfocus() {
    grep '"object:state-changed:focused' "$events" | grep '"detail": 0' | tail -n 1
}
focus_on() { last_focus | grep -q "\"name\": \"$1\""; }

# Each step: the key, the row reached and the row left (none at first).
left=""
for step in "Down 1" "Down 2" "Down 3" "Up 2"; do
    read -r key row <<<"$step"
    xdotool key "$key"
    wait_for 10 "the focus on row $row after $key" focus_on "資料のファイル名 $row"
    event=$(last_focus)
    grep -q '"role": "table cell"' <<<"$event" || fail "the focus is no table cell: $event"
    grep -q '"selected": true' <<<"$event" || fail "the row reached is not selected: $event"
    grep -q "\"description\": \"doc$row.txt\"" <<<"$event" ||
        fail "the cell does not describe itself by its text: $event"
    # Each cell of the row reached says that it was selected.
    for column in 資料番号 資料のファイル名 資料の種類 資料の説明; do
        grep '"object:state-changed:selected"' "$events" | grep '"detail": 1' |
            grep -q "\"name\": \"$column $row\"" || fail "no selection event for $column $row"
    done
    if [ -n "$left" ]; then
        event=$(last_unfocus)
        grep -q "\"name\": \"資料のファイル名 $left\"" <<<"$event" &&
            grep -q '"selected": false' <<<"$event" ||
            fail "the row left does not lose the focus and the selection: $event"
    fi
    left=$row
done
stop_program
echo PASS
