# Starts and stops what the real-window tests need: an X server and a sound server
# whose only output is a null sink. Sourced by tools/test and the benchmarks.

start_session() {
  session_dir=$(mktemp -d /tmp/papyrell-session-XXXXXX)
  export XDG_RUNTIME_DIR=$session_dir/run
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  local display=:${PAPYRELL_DISPLAY:-97}
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$session_dir/xvfb.log" 2>&1 &
  session_xvfb=$!
  export DISPLAY=$display
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  pulseaudio --daemonize=no --exit-idle-time=-1 --disallow-exit -n \
    --load="module-null-sink sink_name=papyrell_null" \
    --load="module-native-protocol-unix" >"$session_dir/pulse.log" 2>&1 &
  session_pulse=$!
  for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
  pactl set-default-sink papyrell_null >/dev/null 2>&1 || true
  export PAPYRELL_SESSION=1
}

stop_session() {
  [ -n "${session_pulse:-}" ] && kill "$session_pulse" 2>/dev/null || true
  [ -n "${session_xvfb:-}" ] && kill "$session_xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  [ -n "${session_dir:-}" ] && rm -rf "$session_dir"
}
