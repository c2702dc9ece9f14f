#!/usr/bin/env bash
# Showing a registration plays the shutter sound: at start (the last registration) and
# on a click on a row. The null sink's monitor is recorded; a sound is a stretch of the
# recording well above the digital silence that the sink gives otherwise.
source "$(dirname "$0")/lib.sh"

install_program
list=$portable/sound.pwl
new_list "$list"
put_record "$list" 0 1 first.txt /srv/docs 報告 一番目
put_record "$list" 1 2 second.txt /srv/docs 議事録 二番目

recording=$work/monitor.raw
parec --device=papyrell_null.monitor --format=s16le --rate=44100 --channels=2 \
    --latency-msec=20 >"$recording" 2>"$work/parec.log" &
started+=($!)
wait_for 10 "the recording to start" test -s "$recording"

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

before_start=$(recorded)
start_program
wait_for 20 "the shutter sound at start" sound_since "$before_start"

entry_shows() { shows_text "$main_window" 170 60 230 60 13 "$1" white; }
wait_for 10 "the last registration in the entry panel" entry_shows second.txt
status_shows 'データ総数: 2' || fail 'the status bar does not show "データ総数: 2"'

# A click on the first row's file name field shows it, with a sound of its own.
wait_for 10 "the start-up sound to end" quiet_now
before_click=$(recorded)
! sound_since "$before_click" || fail "sound before the click"
read -r x y < <(row_point 0 2 100 12)
xdotool mousemove "$x" "$y" click 1
wait_for 20 "the shutter sound after the click" sound_since "$before_click"
wait_for 10 "the first registration in the entry panel" entry_shows first.txt

stop_program
echo PASS
