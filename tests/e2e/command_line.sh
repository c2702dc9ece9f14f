#!/usr/bin/env bash
# The command line: --help (-h) and --version answer on standard output with exit code 0,
# without a display and without touching the running instance or any file, in English
# where the locale cannot show Japanese. An unknown option, or a file name that cannot be
# handed on, is told with exit code 2 before anything starts. A start without any display
# says so in one line and ends with exit code 1.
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
grep -q '^使い方: papyrell \[ファイル\]$' "$work/help.out" || fail "no usage line: $(cat "$work/help.out")"
grep -q -- '--version' "$work/help.out" || fail "the usage text does not name --version"
"${bare[@]}" "$portable/papyrell" -h >"$work/h.out" 2>&1 || fail "-h failed: $(cat "$work/h.out")"
cmp -s "$work/help.out" "$work/h.out" || fail "-h did not print the usage text"
# Where the locale cannot show Japanese: English, and only ASCII.
for locale in LANG=C LC_ALL=C "LANG=ja_JP.EUC-JP" "LANG=ja_JP.UTF-8 LC_ALL=POSIX"; do
    env -u LC_ALL -u LC_CTYPE -u LANG $locale "${bare[@]}" "$portable/papyrell" --help \
        >"$work/help.c" 2>&1 || fail "--help failed under $locale"
    grep -q '^Usage: papyrell \[FILE\]$' "$work/help.c" || fail "not the English usage under $locale: $(cat "$work/help.c")"
    ! LC_ALL=C grep -q '[^ -~]' "$work/help.c" || fail "the usage under $locale is not ASCII"
done
env -u LC_ALL -u LC_CTYPE LANG=C.UTF-8 "${bare[@]}" "$portable/papyrell" --help | grep -q '^使い方' ||
    fail "no Japanese usage in a UTF-8 locale"

# An unknown option, or a file that cannot be handed on: exit status 2, the reason and the
# usage on standard error, nothing started (no display is needed to see that).
bad() {
    local rc=0
    env -u LC_ALL -u LC_CTYPE LANG=C "${bare[@]}" "$portable/papyrell" "$@" \
        >"$work/bad.out" 2>"$work/bad.err" || rc=$?
    [ "$rc" = 2 ] || fail "\"${*:0:40}\" ended with $rc, not 2: $(cat "$work/bad.err")"
    [ ! -s "$work/bad.out" ] || fail "\"${*:0:40}\" wrote to standard output"
    grep -qE '^papyrell: (unknown option|this file name cannot be taken)' "$work/bad.err" ||
        fail "\"${*:0:40}\" was not told: $(head -c 300 "$work/bad.err")"
}
bad --bogus
bad -x
bad file.pwl --frobnicate
bad "$(printf '/tmp/a\nb.pwl')"
bad "/$(head -c 4096 /dev/zero | tr '\0' x)"
bad ""
grep -q 'unknown option: "--frobnicate"' <(env -u LC_ALL -u LC_CTYPE LANG=C "${bare[@]}" "$portable/papyrell" a.pwl --frobnicate 2>&1) ||
    fail "the unknown option is not named"
grep -q '^Usage: papyrell' <(env -u LC_ALL -u LC_CTYPE LANG=C "${bare[@]}" "$portable/papyrell" --bogus 2>&1) ||
    fail "the unknown option is not told with the usage"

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
