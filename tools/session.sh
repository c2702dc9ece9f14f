# Starts and stops what the real-window tests need: an X server and a sound server
# whose only output is a null sink. Sourced by tools/test and the benchmarks.
# start_session fails when either server does not come up, so a run that should
# exercise real windows never passes by skipping them.

start_session() {
  session_dir=$(mktemp -d /tmp/papyrell-session-XXXXXX)
  export XDG_RUNTIME_DIR=$session_dir/run
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  # No session bus: nothing started under the session may spawn a dbus-daemon that outlives it.
  export DBUS_SESSION_BUS_ADDRESS=unix:path=$session_dir/no-bus

  # Xvfb picks a free display number itself and writes it to fd 3.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp \
    3>"$session_dir/display" >"$session_dir/xvfb.log" 2>&1 &
  session_xvfb=$!
  local display=""
  for _ in $(seq 100); do
    display=$(cat "$session_dir/display" 2>/dev/null || true)
    [ -n "$display" ] && break
    sleep 0.1
  done
  if [ -z "$display" ]; then
    session_failed "Xvfb" "$session_dir/xvfb.log"
    return 1
  fi
  export DISPLAY=:$display
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  # An idle client, as every desktop has: without one the server resets whenever its
  # last client leaves, and the next test meets a server in the middle of a reset.
  xprop -root -spy >/dev/null 2>&1 &
  session_holder=$!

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
  export PAPYRELL_SESSION=1
}

# Reports which server did not come up and takes down what did.
session_failed() {
  echo "$1 did not start:" >&2
  cat "$2" >&2
  stop_session
}

stop_session() {
  [ -n "${session_holder:-}" ] && kill "$session_holder" 2>/dev/null || true
  [ -n "${session_holder:-}" ] && wait "$session_holder" 2>/dev/null || true
  [ -n "${session_pulse:-}" ] && kill "$session_pulse" 2>/dev/null || true
  [ -n "${session_xvfb:-}" ] && kill "$session_xvfb" 2>/dev/null || true
  [ -n "${session_pulse:-}" ] && wait "$session_pulse" 2>/dev/null || true
  [ -n "${session_xvfb:-}" ] && wait "$session_xvfb" 2>/dev/null || true
  [ -n "${session_dir:-}" ] && rm -rf "$session_dir"
  return 0
}
