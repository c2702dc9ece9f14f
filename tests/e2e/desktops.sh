#!/usr/bin/env bash
# The placement and focus tests of the window tests (Screens/Desktop.*, each with and
# without a top panel) under the window managers users have, on 1280x1024 and 1024x768,
# and, with a smoke set of the window tests, on GNOME's and KDE's compositors nested in
# an X window. Each desktop gets an X server of its own, started and stopped here. The
# session's Openbox at 1280x1024 already runs them as the xcb copies. Prints each
# window's frame as the tests saw it (lines "frame: ...").
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/../../tools/session.sh"

tests=${PAPYRELL_UI_TESTS:-$PAPYRELL_BUILD_DIR/tests/ui/papyrell_ui_tests}
[ -x "$tests" ] || fail "no window tests at $tests"
placement='Screens/Desktop.*'
smoke="$placement:StartupTest.ConfigurationFillsTheBoxesAndItsDefaultIsLoaded"
smoke+=":DataCommandTest.AnAddLeavesTheNewRowLastAndNoRowSelected"
smoke+=":DataCommandTest.TheSlotNotTheCommandDecidesWhatIsWrittenAndSaid"
smoke+=":DataCommandTest.DeleteClosesTheGapInRowsPanelAndFile"
smoke+=":ListsTest.OpenDialogFormAndPlace:SetupTest.OpensCentredWithItsLayoutAndTabOrder"
smoke+=":AboutBoxTest.*:FindWindow.OpensBesideTheMainWindow"

# PAPYRELL_DESKTOPS="NAME..." runs only those (openbox-1024x768, mutter, kwin, ...).
only=" ${PAPYRELL_DESKTOPS:-} "
wanted() { [ "$only" = "  " ] || [[ $only == *" $1 "* ]]; }

desk=""
desk_xvfb="" desk_wm="" desk_bus="" desk_compositor=""
stop_desktop() {
    local pid
    for pid in $desk_compositor $desk_wm $desk_bus $desk_xvfb; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    desk_xvfb="" desk_wm="" desk_bus="" desk_compositor=""
}
trap 'stop_desktop; rm -rf "$work"' EXIT

failed=()
# run_tests NAME FILTER [ENV...]: the window tests of FILTER, their frames noted.
run_tests() {
    local name=$1 filter=$2
    shift 2
    echo "== $name"
    if env "$@" "$tests" --gtest_filter="$filter" >"$work/$name.log" 2>&1; then
        grep -E '^frame: ' "$work/$name.log" | sed "s|^|$name |" || true
    else
        failed+=("$name")
        { grep -E 'Failure|FAILED|^frame: |did not|error|Abort' -A4 "$work/$name.log" || true; } |
            head -60 >&2
    fi
}

# x_desktop WM SIZE: the placement tests under WM on a screen of SIZE.
x_desktop() {
    local wm=$1 size=$2 name=$1-$2
    desk=$work/$name
    start_xvfb "$size" "$desk-xvfb" || fail "Xvfb $size did not start"
    desk_xvfb=$started_xvfb
    # xfwm4 reads its settings over a session bus; each desktop has one of its own.
    start_bus || fail "no session bus for $name"
    if ! DISPLAY=$started_display DBUS_SESSION_BUS_ADDRESS=unix:path=$desk-bus \
        start_window_manager "$wm" "$desk-wm.log"; then
        stop_desktop
        # mutter on X11 is tried where it starts; the others must.
        [ "$wm" = mutter ] && echo "== $name: mutter --x11 did not start here, left out" && return
        failed+=("$name (did not start)")
        return
    fi
    desk_wm=$session_window_manager
    run_tests "$name" "$placement" QT_QPA_PLATFORM=xcb DISPLAY="$started_display" \
        DBUS_SESSION_BUS_ADDRESS="unix:path=$desk-bus"
    stop_desktop
}

# A session bus for the compositor (mutter needs one), this desktop's alone.
start_bus() {
    dbus-daemon --session --nofork --print-address=3 --address="unix:path=$desk-bus" \
        3>"$desk-bus.address" >"$desk-bus.log" 2>&1 &
    desk_bus=$!
    for _ in $(seq 50); do [ -s "$desk-bus.address" ] && break; sleep 0.1; done
    [ -s "$desk-bus.address" ]
}

# wayland_desktop NAME: the placement tests and the smoke set on a nested compositor.
wayland_desktop() {
    local name=$1
    desk=$work/$name
    start_xvfb 1280x1024 "$desk-xvfb" || fail "Xvfb for $name did not start"
    desk_xvfb=$started_xvfb
    local run=$desk-run socket=wayland-$name
    mkdir -p "$run" && chmod 700 "$run"
    case $name in
        mutter)
            start_bus || fail "no session bus for mutter"
            DISPLAY=$started_display XDG_RUNTIME_DIR=$run DBUS_SESSION_BUS_ADDRESS=unix:path=$desk-bus \
                MUTTER_DEBUG_DUMMY_MODE_SPECS=1280x1024 mutter --nested --wayland --no-x11 \
                --wayland-display="$socket" --sm-disable >"$desk-compositor.log" 2>&1 &
            ;;
        kwin)
            # A plain copy: the installed binary carries a file capability that a
            # container without cap_sys_resource refuses to run.
            local kwin=$desk-kwin_wayland
            cp "$(command -v kwin_wayland)" "$kwin"
            DISPLAY=$started_display XDG_RUNTIME_DIR=$run \
                "$kwin" --x11-display "$started_display" --socket "$socket" --width 1280 \
                --height 1024 >"$desk-compositor.log" 2>&1 &
            ;;
    esac
    desk_compositor=$!
    for _ in $(seq 150); do
        [ -S "$run/$socket" ] && break
        kill -0 "$desk_compositor" 2>/dev/null || break
        sleep 0.1
    done
    if [ ! -S "$run/$socket" ]; then
        sed 's/^/compositor: /' "$desk-compositor.log" >&2
        failed+=("$name (did not start)")
        stop_desktop
        return
    fi
    # The tests take the compositor from PAPYRELL_WAYLAND_DISPLAY in a session.
    run_tests "$name" "$smoke" QT_QPA_PLATFORM=wayland XDG_RUNTIME_DIR="$run" \
        PAPYRELL_WAYLAND_DISPLAY="$run/$socket" WAYLAND_DISPLAY="$run/$socket"
    stop_desktop
}

for wm in openbox xfwm4 kwin_x11 mutter; do
    for size in 1280x1024 1024x768; do
        # The session's Openbox on 1280x1024 runs them as the xcb copies.
        [ "$wm-$size" = openbox-1280x1024 ] && continue
        wanted "$wm-$size" && x_desktop "$wm" "$size"
    done
done
for compositor in mutter kwin; do
    wanted "$compositor" && wayland_desktop "$compositor"
done

[ ${#failed[@]} -eq 0 ] || fail "failed on: ${failed[*]}"
echo "PASS: every desktop"
