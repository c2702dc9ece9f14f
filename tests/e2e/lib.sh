# Sourced by every real-window test: a fresh portable folder, the installed program
# started in it, X input through xdotool, and list files written byte by byte here
# (not by the program's own store code).
set -euo pipefail

skip() {
    echo "SKIP: $*"
    exit 77
}
# Fails the test; leaves the screen as it was and the program's output for a look.
fail() {
    echo "FAIL: $*" >&2
    if [ -n "${work:-}" ]; then
        local shot
        shot=$PAPYRELL_BUILD_DIR/e2e-failures/$(basename "$0" .sh).png
        mkdir -p "${shot%/*}"
        import -window root "$shot" 2>/dev/null && echo "screen: $shot" >&2
        [ -s "$work/papyrell.log" ] && sed 's/^/papyrell: /' "$work/papyrell.log" >&2
    fi
    exit 1
}

if [ -z "${PAPYRELL_SESSION:-}" ] || [ -z "${DISPLAY:-}" ]; then
    skip "needs the X and sound session of tools/session.sh (tools/test starts it)"
fi
: "${PAPYRELL_BUILD_DIR:?}"
for tool in xdotool xwininfo import compare convert parec sox iconv cmp; do
    command -v "$tool" >/dev/null || fail "$tool is missing (bash tools/deps installs it)"
done

work=$(mktemp -d /tmp/papyrell-e2e-XXXXXX)
portable=$work/Papyrell
# Qt keeps the single-instance socket in TMPDIR: a Papyrell that already runs on this
# machine must not take over the test's start.
export TMPDIR=$work/tmp
mkdir -p "$TMPDIR"
# No session bus: nothing may start a dbus-daemon that outlives the test.
export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/no-bus
unset XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID

started=()
cleanup() {
    local pid
    for pid in ${started[@]+"${started[@]}"}; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in ${started[@]+"${started[@]}"}; do
        wait "$pid" 2>/dev/null || true
    done
    # What a test started beside the program (servers, mounts) goes before its folder.
    if [ "$(type -t extra_cleanup)" = function ]; then extra_cleanup; fi
    if [ -n "${PAPYRELL_E2E_KEEP:-}" ]; then
        echo "kept $work"
    else
        rm -rf "$work"
    fi
}
trap cleanup EXIT

# Polls COMMAND... every 0.1 s until it succeeds; fails the test after SECONDS.
wait_for() {
    local seconds=$1 what=$2
    shift 2
    local tries=$((seconds * 10))
    until "$@" >/dev/null 2>&1; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || fail "gave up waiting for $what"
        sleep 0.1
    done
}

install_program() {
    cmake --install "$PAPYRELL_BUILD_DIR" --prefix "$portable" >"$work/install.log" ||
        fail "install failed: $(cat "$work/install.log")"
    [ -x "$portable/papyrell" ] || fail "no papyrell in the installed folder"
}

# Starts the installed program; sets app_pid and main_window (the X window id).
start_program() {
    "$portable/papyrell" >"$work/papyrell.log" 2>&1 &
    app_pid=$!
    started+=("$app_pid")
    wait_for 30 "the main window" find_main_window
    main_window=$(find_main_window)
}

# The largest visible window of the started process titled exactly "Papyrell" (its
# message boxes carry the same title). xdotool matches any one of its conditions unless
# told --all: without it, --pid and --name give every window of the process.
find_main_window() {
    local id best="" best_area=0 w h
    for id in $(xdotool search --all --onlyvisible --pid "$app_pid" --name '^Papyrell$'); do
        eval "$(xdotool getwindowgeometry --shell "$id")"
        w=$WIDTH h=$HEIGHT
        if [ $((w * h)) -gt "$best_area" ]; then
            best=$id best_area=$((w * h))
        fi
    done
    [ -n "$best" ] && echo "$best"
}

# Visible windows titled exactly TITLE, of any process.
visible_windows() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true; }

# Ends the program as its user would, with ファイル → 終了(&X); it must end with code 0.
stop_program() {
    focus "$main_window"
    xdotool key alt+f
    xdotool key x
    local tries=100
    while kill -0 "$app_pid" 2>/dev/null && [ $((tries -= 1)) -gt 0 ]; do sleep 0.1; done
    kill -0 "$app_pid" 2>/dev/null && fail "終了(&X) did not end the program"
    local rc=0
    wait "$app_pid" || rc=$?
    [ "$rc" = 0 ] || fail "the program ended with $rc: $(cat "$work/papyrell.log")"
}

# Gives WINDOW the focus as a pager would: through the window manager, which raises it;
# on an X server without one (a test's own second server) the test does it itself.
focus() {
    if xprop -root _NET_SUPPORTED 2>/dev/null | grep -q _NET_ACTIVE_WINDOW; then
        xdotool windowactivate --sync "$1"
    else
        xdotool windowraise "$1" windowfocus --sync "$1"
    fi
}

# Waits for a visible window titled TITLE of the program and gives it the focus; prints its id.
focus_dialog() {
    local title=$1 id
    wait_for 15 "a window titled $title" xdotool search --all --onlyvisible --pid "$app_pid" --name "^$title\$"
    id=$(xdotool search --all --onlyvisible --pid "$app_pid" --name "^$title\$" | tail -n 1)
    focus "$id"
    echo "$id"
}

# A message box, a question or a pop-up menu of the program: a visible window of it,
# whatever its title, that is neither the main window nor a window inside it (Qt makes
# native children for a drop).
other_window() {
    local id inside
    inside=$(xwininfo -id "$main_window" -tree 2>/dev/null | awk '$1 ~ /^0x/ { print $1 }')
    for id in $(xdotool search --onlyvisible --pid "$app_pid"); do
        [ "$id" = "$main_window" ] && continue
        grep -qx "$(printf '0x%x' "$id")" <<<"$inside" && continue
        echo "$id"
        return 0
    done
    return 1
}

# Waits for the program's message box, checks that it shows the line TEXT when given,
# answers it with Enter and waits until it is gone.
dismiss_message() {
    wait_for 15 "a message box" other_window
    local box
    box=$(other_window)
    if [ -n "${1:-}" ]; then
        eval "$(xdotool getwindowgeometry --shell "$box")"
        # A window manager maps the box before its first paint: the text may come later.
        wait_for 5 "the message box to show \"$1\"" shows_text "$box" 0 0 "$WIDTH" "$HEIGHT" 0 "$1"
    fi
    focus "$box"
    xdotool key Return
    wait_for 10 "the message box to close" window_gone "$box"
}

# WINDOW lies above OTHER.
# The window manager's stacking order, bottom first: the clients themselves are no
# children of the root window, their frames are.
above() { [ "$(stack_position "$1")" -gt "$(stack_position "$2")" ]; }
stack_position() {
    xprop -root _NET_CLIENT_LIST_STACKING | sed 's/^[^#]*# //' | tr ',' '\n' |
        grep -n "^ *$(printf '0x%x' "$1")$" | cut -d: -f1
}

# Another program's window over the main window, focused: sets cover to its id.
cover_main_window() {
    "$PAPYRELL_DRAG_SOURCE" 0 0 800 700 >/dev/null 2>&1 &
    started+=($!)
    wait_for 15 "the covering window" xdotool search --onlyvisible --name '^papyrell-drag-source$'
    cover=$(xdotool search --onlyvisible --name '^papyrell-drag-source$')
    focus "$cover"
    wait_for 5 "the cover to lie above the window" above "$cover" "$main_window"
}

window_gone() { ! xwininfo -id "$1" 2>/dev/null | grep -q IsViewable; }

# The screen place of WINDOW's client area as "X Y". Not xdotool's getwindowgeometry:
# under a window manager it counts the frame's offset twice.
client_origin() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
        END { print x, y }'
}

# Client-area point X,Y of the main window in screen coordinates.
screen_point() {
    local x y
    read -r x y < <(client_origin "$main_window")
    echo $((x + $1)) $((y + $2))
}

# shows_text WINDOW X Y WIDTH HEIGHT PIXELS TEXT [BACKGROUND]: true when the window
# shows TEXT, drawn in the program's face at PIXELS height on BACKGROUND (default: the
# window colour), inside that rectangle of its client area. The text is rendered apart
# by Qt and looked for pixel by pixel in a screenshot.
shows_text() {
    local window=$1 x=$2 y=$3 w=$4 h=$5 pixels=$6 text=$7 shot=$work/shows-text
    import -window "$window" -crop "${w}x${h}+${x}+${y}" +repage "$shot-area.png"
    QT_QPA_PLATFORM=offscreen "$PAPYRELL_RENDER_TEXT" "$shot-text.png" "$pixels" "$text" \
        ${8:+"$8"} 2>/dev/null
    convert "$shot-text.png" -trim +repage "$shot-text.png"
    # compare prints the number of differing pixels at the best place, and fails when it is not 0.
    compare -metric AE -fuzz 10% -dissimilarity-threshold 1 -subimage-search \
        "$shot-area.png" "$shot-text.png" null: 2>"$shot.result" || true
    [ "$(cut -d' ' -f1 "$shot.result")" = 0 ]
}

# The first client-area point from X,Y going right (or down with "down") whose colour is
# HEX (e.g. a6caf0), as "X Y"; fails when the next LENGTH pixels hold none.
find_colour() {
    local x=$1 y=$2 direction=$3 length=$4 hex=$5 geometry
    if [ "$direction" = down ]; then geometry=1x$length+$x+$y; else geometry=${length}x1+$x+$y; fi
    import -window "$main_window" -crop "$geometry" +repage "$work/strip.png"
    convert "$work/strip.png" txt:- |
        awk -v x="$x" -v y="$y" -v hex="#${hex^^}" '
            NR > 1 && toupper($3) ~ "^" hex { split($1, at, /[,:]/); print x + at[1], y + at[2]; found = 1; exit }
            END { exit !found }'
}

# The top-left corner of the rows' scroll box inside its frame, as "X Y" in the client
# area, for a list of ROWS rows (that fit without scrolling): found by its sky-blue
# background, which begins right below the last row.
rows_origin() {
    local rows=$1 x y
    read -r x y < <(find_colour 300 200 down 330 a6caf0) || return 1
    y=$((y - 25 * rows))
    read -r x _ < <(find_colour 0 $((y + 25 * rows + 5)) right 100 a6caf0) || return 1
    echo "$x $y"
}

# Screen point X,Y inside row ROW (0 first) of a list of ROWS rows.
row_point() {
    local row=$1 rows=$2 x=$3 y=$4 left top
    read -r left top < <(rows_origin "$rows") || fail "the rows are not where the list area should be"
    screen_point $((left + x)) $((top + 25 * row + y))
}

# The status bar's third panel, at the right end of the bottom 19 pixels.
status_shows() {
    eval "$(xdotool getwindowgeometry --shell "$main_window")"
    shows_text "$main_window" $((WIDTH - 160)) $((HEIGHT - 19)) 160 19 12 "$1"
}

# The entry panel's file name field shows TEXT.
entry_shows() { shows_text "$main_window" 170 60 230 60 13 "$1" white; }

# ---------------------------------------------------------------- list files

# The list file's layout, for every script that reads or writes a list's bytes: 25
# records; in each the number (4 bytes, little-endian), then each text as a length byte
# and its capacity of bytes.
record_size=324
list_size=8100
at_filename=4 at_folder=36 at_type=164 at_memo=196

cp932() { printf '%s' "$1" | iconv -f UTF-8 -t CP932; }

# Writes BYTES-FILE's content at OFFSET into FILE without changing anything else.
put_bytes() {
    dd if="$2" of="$1" bs=1 seek="$3" conv=notrunc status=none
}

# A short string: its length byte, then the text in code page 932.
put_short() {
    local file=$1 offset=$2 text=$3 tmp=$work/short.bin
    cp932 "$text" >"$tmp.value"
    local length
    length=$(stat -c %s "$tmp.value")
    printf '%b' "\\x$(printf %02x "$length")" >"$tmp"
    cat "$tmp.value" >>"$tmp"
    put_bytes "$file" "$tmp" "$offset"
}

# new_list FILE: 25 empty slots.
new_list() { head -c $list_size /dev/zero >"$1"; }

# put_record FILE SLOT NUMBER FILENAME FOLDER TYPE MEMO (NUMBER 0..255)
put_record() {
    local file=$1 base=$(($2 * record_size))
    printf '%b' "\\x$(printf %02x "$3")\\x00\\x00\\x00" >"$work/docno.bin"
    put_bytes "$file" "$work/docno.bin" "$base"
    put_short "$file" $((base + at_filename)) "$4"
    put_short "$file" $((base + at_folder)) "$5"
    put_short "$file" $((base + at_type)) "$6"
    put_short "$file" $((base + at_memo)) "$7"
}

# The bytes of FILE from OFFSET, COUNT of them, as hex.
hex_at() { od -An -v -tx1 -j "$2" -N "$3" "$1" | tr -d ' \n'; }

# A short string field of a list file: the length byte and that many value bytes, as hex.
short_at() {
    local length
    length=$(od -An -tu1 -j "$2" -N 1 "$1" | tr -d ' ')
    hex_at "$1" "$(($2 + 1))" "$length"
}

# A desktop of its own: no desktop environment, so xdg-open takes its generic way through
# mimeapps.list and the desktop entries of XDG_DATA_HOME to a handler that writes each
# path it is given into $opened. Text documents only.
use_test_handler() {
    opened=$work/opened
    export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config
    mkdir -p "$XDG_DATA_HOME/applications" "$XDG_CONFIG_HOME"
    printf '#!/bin/sh\nprintf "%%s\\n" "$1" >>"%s"\n' "$opened" >"$work/handler"
    chmod +x "$work/handler"
    printf '[Desktop Entry]\nType=Application\nName=Papyrell test handler\nExec=%s %%f\nNoDisplay=true\n' \
        "$work/handler" >"$XDG_DATA_HOME/applications/papyrell-test-handler.desktop"
    printf '[Default Applications]\ntext/plain=papyrell-test-handler.desktop\n' \
        >"$XDG_CONFIG_HOME/mimeapps.list"
}

# The slot SLOT of the list file $list as "NUMBER|FILE NAME|FOLDER|TYPE|DESCRIPTION".
slot() {
    local base=$(($1 * 324)) field length
    printf '%d' "$(od -An -tu4 -j "$base" -N 4 "$list")"
    for field in 4 36 164 196; do
        length=$(od -An -tu1 -j $((base + field)) -N 1 "$list" | tr -d ' ')
        printf '|%s' "$(dd if="$list" bs=1 skip=$((base + field + 1)) count="$length" \
            status=none | iconv -f CP932 -t UTF-8)"
    done
    echo
}
expect_slot() { [ "$(slot "$1")" = "$2" ] || fail "slot $1 holds \"$(slot "$1")\", not \"$2\""; }

# ---------------------------------------------------------------- sound

# record_sink SINK [SERVER]: records the sink's monitor into $recording from now on.
record_sink() {
    recording=$work/monitor-$1.raw
    parec ${2:+--server="$2"} --device="$1.monitor" --format=s16le --rate=44100 --channels=2 \
        --latency-msec=20 >"$recording" 2>"$work/parec.log" &
    started+=($!)
    wait_for 10 "the recording to start" test -s "$recording"
}

# recorded: the bytes recorded so far, at a whole frame.
recorded() { echo $(($(stat -c %s "$recording") / 4 * 4)); }

# levels FROM [BYTES]: "RMS PEAK" of the recording from byte FROM, BYTES of it (default: all).
levels() {
    tail -c +$(($1 + 1)) "$recording" | head -c "${2:-999999999}" |
        sox -t raw -r 44100 -e signed -b 16 -c 2 - -n stat 2>&1 |
        awk '/^RMS +amplitude/ { rms = $3 } /^Maximum amplitude/ { peak = $3 }
             END { if (rms == "" || peak == "") exit 1; print rms, peak }'
}

# A sound since byte FROM: an RMS level and a peak that silence cannot reach.
sound_since() {
    local rms peak
    read -r rms peak < <(levels "$1") || return 1
    awk -v rms="$rms" -v peak="$peak" 'BEGIN { exit !(rms >= 0.002 && peak >= 0.1) }'
}

# Silence over the last 0.3 seconds recorded.
quiet_now() {
    local end rms peak
    end=$(recorded)
    [ "$end" -ge 52920 ] || return 1
    read -r rms peak < <(levels $((end - 52920)) 52920) || return 1
    awk -v peak="$peak" 'BEGIN { exit !(peak < 0.01) }'
}


# start_own_sound_server DIR: a PulseAudio of the test's own with a null sink "own_null"
# at unix:DIR/native, for a program told to use it before it was there; sets own_pulse.
start_own_sound_server() {
    mkdir -p "$1/home" "$1/run" && chmod 700 "$1/run"
    HOME=$1/home XDG_RUNTIME_DIR=$1/run pulseaudio --daemonize=no --exit-idle-time=-1 -n \
        --use-pid-file=no --log-target=stderr \
        --load="module-null-sink sink_name=own_null" \
        --load="module-native-protocol-unix auth-anonymous=1 socket=$1/native" \
        >"$1/pulse.log" 2>&1 &
    own_pulse=$!
    started+=("$own_pulse")
    wait_for 10 "our own sound server" pactl --server="unix:$1/native" info
}
