# Starts and stops what the real-window tests need: an X server with a window manager
# (Openbox), a Wayland compositor and a sound server whose only output is a null sink.
# Sourced by tools/test and the benchmarks. start_session fails when any of them does not come up, so a run that
# should exercise real windows never passes by skipping them.

# start_session [bare]: bare leaves the tests' X server without a window manager (the
# benchmarks' figures are taken so, with nothing between the program and the server).
start_session() {
  session_wm=""
  session_dir=$(mktemp -d /tmp/papyrell-session-XXXXXX)
  export XDG_RUNTIME_DIR=$session_dir/run
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  # No session bus: nothing started under the session may spawn a dbus-daemon that outlives it.
  export DBUS_SESSION_BUS_ADDRESS=unix:path=$session_dir/no-bus

  if ! start_xvfb 1280x1024 "$session_dir/xvfb"; then
    session_xvfb=$started_xvfb
    session_failed "Xvfb" "$session_dir/xvfb.log"
    return 1
  fi
  session_xvfb=$started_xvfb
  export DISPLAY=$started_display
  # An idle client, as every desktop has: without one the server resets whenever its
  # last client leaves, and the next test meets a server in the middle of a reset.
  xprop -root -spy >/dev/null 2>&1 &
  session_holder=$!
  # No user has an X server without a window manager: places and focus are the ones a
  # desktop gives.
  if [ "${1:-}" != bare ]; then
    if ! start_window_manager openbox "$session_dir/openbox.log"; then
      stop_session
      return 1
    fi
    session_wm=$session_window_manager
  fi

  # As root PulseAudio only warns. Its own home stays inside the session folder, and
  # clients need no cookie on this private socket.
  HOME=$session_dir pulseaudio --daemonize=no --exit-idle-time=-1 --disallow-exit -n \
    --use-pid-file=no --log-target=stderr \
    --load="module-null-sink sink_name=papyrell_null" \
    --load="module-native-protocol-unix auth-anonymous=1" >"$session_dir/pulse.log" 2>&1 &
  session_pulse=$!
  local ready=""
  for _ in $(seq 100); do
    pactl info >/dev/null 2>&1 && { ready=1; break; }
    sleep 0.1
  done
  if [ -z "$ready" ] || ! pactl set-default-sink papyrell_null; then
    session_failed "PulseAudio" "$session_dir/pulse.log"
    return 1
  fi
  start_weston || return 1
  export PAPYRELL_SESSION=1
}

# Weston with its X11 backend, which gives it a seat (the headless one has none, and Qt's
# client then cannot take key events). It gets an X server of its own: on the tests' one
# its window would take part in every focus change of the xcb tests, and each such change
# takes the keyboard from the Wayland client under test; and the xcb and wayland tests
# can run side by side. Clients find it through PAPYRELL_WAYLAND_DISPLAY, not
# WAYLAND_DISPLAY: a program of the session that picks its platform itself stays on X.
start_weston() {
  unset WAYLAND_DISPLAY
  if ! start_xvfb 1280x1024 "$session_dir/weston-xvfb"; then
    session_weston_xvfb=$started_xvfb
    session_failed "Xvfb for Weston" "$session_dir/weston-xvfb.log"
    return 1
  fi
  session_weston_xvfb=$started_xvfb
  local display=${started_display#:}
  export PAPYRELL_WESTON_DISPLAY=:$display

  # Its socket lies in a folder of its own that other users may pass through (not list),
  # and takes their connections: the window tests that run as nobody reach it too, as
  # they reach the X server.
  local run=$session_dir/weston
  mkdir -p "$run" && chmod 711 "$session_dir" "$run"
  # No screen lock, no idle blanking, no on-screen keyboard: nothing but the program
  # under test takes the focus. The debug protocol lets the real-window tests read the
  # scene graph (which windows are shown, where, in which order).
  printf '[core]\nidle-time=0\n[shell]\nlocking=false\npanel-position=none\n[input-method]\npath=\n' \
    >"$session_dir/weston.ini"
  DISPLAY=:$display XDG_RUNTIME_DIR=$run weston --backend=x11-backend.so --use-pixman --debug \
    --width=1280 --height=1024 --socket=wayland-papyrell --config="$session_dir/weston.ini" \
    >"$session_dir/weston.log" 2>&1 &
  session_weston=$!
  local socket=$run/wayland-papyrell ready=""
  for _ in $(seq 100); do
    kill -0 "$session_weston" 2>/dev/null || break
    if [ -S "$socket" ] && WAYLAND_DISPLAY=$socket timeout 5 weston-info 2>/dev/null |
      grep -q 'capabilities:.*keyboard'; then
      ready=1
      break
    fi
    sleep 0.1
  done
  if [ -z "$ready" ]; then
    session_failed "Weston" "$session_dir/weston.log"
    return 1
  fi
  chmod 666 "$socket"
  export PAPYRELL_WAYLAND_DISPLAY=$socket
}

# Starts an Xvfb of a size (WIDTHxHEIGHT) that logs to PREFIX.log; sets started_display
# (":N") and started_xvfb (its process) and fails when no display number comes.
start_xvfb() {
  local size=$1 prefix=$2
  # Xvfb picks a free display number itself and writes it to fd 3.
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$prefix.display" >"$prefix.log" 2>&1 &
  started_xvfb=$!
  started_display=""
  local display=""
  for _ in $(seq 100); do
    display=$(cat "$prefix.display" 2>/dev/null || true)
    [ -n "$display" ] && break
    sleep 0.1
  done
  [ -n "$display" ] || return 1
  started_display=:$display
  for _ in $(seq 50); do DISPLAY=$started_display xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
}

# Starts a window manager on $DISPLAY and waits until it has taken the screen (it names
# its check window on the root window); its process is $session_window_manager.
start_window_manager() {
  local name=$1 log=$2
  case $name in
    openbox) openbox --sm-disable >"$log" 2>&1 & ;;
    xfwm4) xfwm4 --compositor=off --sm-client-disable >"$log" 2>&1 & ;;
    kwin_x11) KDE_DEBUG=0 kwin_x11 --replace >"$log" 2>&1 & ;;
    mutter) mutter --x11 --replace --sm-disable >"$log" 2>&1 & ;;
    *) echo "no such window manager: $name" >&2; return 1 ;;
  esac
  session_window_manager=$!
  for _ in $(seq 150); do
    if ! kill -0 "$session_window_manager" 2>/dev/null; then
      break
    fi
    if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
      return 0
    fi
    sleep 0.1
  done
  echo "$name did not start:" >&2
  cat "$log" >&2
  kill "$session_window_manager" 2>/dev/null
  wait "$session_window_manager" 2>/dev/null
  return 1
}

# Reports which server did not come up and takes down what did.
session_failed() {
  echo "$1 did not start:" >&2
  cat "$2" >&2
  stop_session
}

stop_session() {
  [ -n "${session_wm:-}" ] && kill "$session_wm" 2>/dev/null || true
  [ -n "${session_wm:-}" ] && wait "$session_wm" 2>/dev/null || true
  [ -n "${session_holder:-}" ] && kill "$session_holder" 2>/dev/null || true
  [ -n "${session_holder:-}" ] && wait "$session_holder" 2>/dev/null || true
  [ -n "${session_weston:-}" ] && kill "$session_weston" 2>/dev/null || true
  [ -n "${session_weston:-}" ] && wait "$session_weston" 2>/dev/null || true
  [ -n "${session_weston_xvfb:-}" ] && kill "$session_weston_xvfb" 2>/dev/null || true
  [ -n "${session_pulse:-}" ] && kill "$session_pulse" 2>/dev/null || true
  [ -n "${session_xvfb:-}" ] && kill "$session_xvfb" 2>/dev/null || true
  [ -n "${session_weston_xvfb:-}" ] && wait "$session_weston_xvfb" 2>/dev/null || true
  [ -n "${session_pulse:-}" ] && wait "$session_pulse" 2>/dev/null || true
  [ -n "${session_xvfb:-}" ] && wait "$session_xvfb" 2>/dev/null || true
  [ -n "${session_dir:-}" ] && rm -rf "$session_dir"
  return 0
}
