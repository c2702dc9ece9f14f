#!/usr/bin/env bash
# The command line: --help and --version answer on standard output with exit code 0,
# without a display and without touching the running instance or any file. A start
# without any display says so in one line and ends with exit code 1.
source "$(dirname "$0")/lib.sh"

install_program
listing() { find "$portable" "$TMPDIR" -printf '%P %s %T@ %i\n' | LC_ALL=C sort; }
listing >"$work/before"

# Nothing of the desktop at all: no display, no sound server, no runtime folder.
bare=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_RUNTIME_DIR
      PULSE_SERVER=unix:/nonexistent/papyrell HOME="$work/home")
rc=0
"${bare[@]}" "$portable/papyrell" --help >"$work/help.out" 2>"$work/help.err" || rc=$?
[ "$rc" = 0 ] || fail "--help ended with $rc: $(cat "$work/help.err")"
[ ! -s "$work/help.err" ] || fail "--help wrote to standard error: $(cat "$work/help.err")"
grep -q '^使い方: papyrell \[--help | --version\]$' "$work/help.out" || fail "no usage line: $(cat "$work/help.out")"
grep -q -- '--version' "$work/help.out" || fail "the usage text does not name --version"

rc=0
"${bare[@]}" "$portable/papyrell" --version >"$work/version.out" 2>"$work/version.err" || rc=$?
[ "$rc" = 0 ] || fail "--version ended with $rc: $(cat "$work/version.err")"
[ "$(cat "$work/version.out")" = "Papyrell ${PAPYRELL_VERSION:?}" ] ||
    fail "--version printed \"$(cat "$work/version.out")\""
[ ! -e "$work/home" ] || fail "--help or --version made the home folder"

# While the program runs, --help does not bring it forward.
start_program
listing >"$work/before"
cover_main_window
"$portable/papyrell" --help >/dev/null || fail "--help failed beside the running instance"
sleep 1
above "$cover" "$main_window" || fail "--help brought the running window forward"
listing >"$work/after"
diff "$work/before" "$work/after" || fail "--help touched files"
stop_program

# No display: one line on standard error, exit code 1 (not Qt's abort).
runtime=$work/runtime
mkdir -m 700 "$runtime"
for display in none :987; do
    rc=0
    if [ "$display" = none ]; then
        # Nothing is claimed for a display that is not there: the runtime folder stays empty.
        env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$runtime" \
            "$portable/papyrell" >"$work/nodisplay.out" 2>"$work/nodisplay.err" || rc=$?
        [ -z "$(ls -A "$runtime")" ] || fail "a start without a display left $(ls -A "$runtime")"
    else
        # A display named but not there: the socket claimed for it goes again.
        env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=$display XDG_RUNTIME_DIR="$runtime" \
            "$portable/papyrell" >"$work/nodisplay.out" 2>"$work/nodisplay.err" || rc=$?
        [ "$(ls -A "$runtime")" = "papyrell-$(id -u)-_987.lock" ] ||
            fail "a start on a display that is not there left $(ls -A "$runtime")"
    fi
    [ "$rc" = 1 ] || fail "without a display ($display) the program ended with $rc"
    [ "$(wc -l <"$work/nodisplay.err")" = 1 ] ||
        fail "not one line without a display ($display): $(cat "$work/nodisplay.err")"
    grep -q '^Papyrell: 画面に接続できないため起動できません' "$work/nodisplay.err" ||
        fail "unexpected line: $(cat "$work/nodisplay.err")"
done
grep -q 'DISPLAY も WAYLAND_DISPLAY も設定されていません' "$work/nodisplay.err" && fail "the last line names no display"
grep -q 'DISPLAY=:987' "$work/nodisplay.err" || fail "the line does not name the display: $(cat "$work/nodisplay.err")"

echo PASS
