#!/usr/bin/env bash
# Two machines on one shared folder: two writers, each on a network mount of its own
# (sshfs with default options and with cache=no; two smbnetfs mounts of one SMB share),
# save near-simultaneously round after round; no change may be lost without its writer
# being told, the list never torn, nothing left in the folder. A single writer's saves,
# and the list and Config.pwk made through the mount, must all succeed.
# PAPYRELL_SHARE_ROUNDS sets the rounds of two writers (default 100),
# PAPYRELL_SHARE_SECONDS the time each run may take (default 100); with
# PAPYRELL_SHARE_LOGS=DIR every round's line is kept there.
set -euo pipefail
: "${PAPYRELL_SHARED_ROUNDS:?the rounds program}"
rounds=${PAPYRELL_SHARE_ROUNDS:-100}
source "$(dirname "$0")/shares.sh"

work=$(mktemp -d /tmp/papyrell-shares-XXXXXX)
cleanup() {
    if [ -n "${PAPYRELL_SHARE_LOGS:-}" ] && [ -n "${shares:-}" ]; then
        mkdir -p "$PAPYRELL_SHARE_LOGS"
        for log in "$shares"/*.log "$shares"/smb-?.home/smbnetfs.log "$shares"/smb/log/*; do
            [ -f "$log" ] && cp "$log" "$PAPYRELL_SHARE_LOGS/$(basename "$(dirname "$log")")-${log##*/}"
        done
    fi
    stop_shares
    rm -rf --one-file-system "$work"
}
trap cleanup EXIT
start_shares "$work" ssh smb

# Each run of the writers is cut off after this many seconds, well inside the test's own
# time limit, so that the servers and mounts are always taken down here.
seconds=${PAPYRELL_SHARE_SECONDS:-100}

# run LABEL FOLDER ROUNDS MOUNT...: the writers on FOLDER of the server folder, as each
# MOUNT shows it; what they found goes to $work/FOLDER.report.
run() {
    local label=$1 folder=$2 count=$3 mount rc=0 seen=()
    shift 3
    for mount in "$@"; do seen+=("$mount/$folder"); done
    timeout --kill-after=5 "$seconds" "$PAPYRELL_SHARED_ROUNDS" "$shares/server/$folder" \
        "$count" "${seen[@]}" >"$work/$folder.log" 2>&1 || rc=$?
    if [ -n "${PAPYRELL_SHARE_LOGS:-}" ]; then
        mkdir -p "$PAPYRELL_SHARE_LOGS" && cp "$work/$folder.log" "$PAPYRELL_SHARE_LOGS/"
    fi
    {
        echo "$label: $(grep '^summary:' "$work/$folder.log" || echo "no summary")"
        if [ "$rc" = 124 ] || [ "$rc" = 137 ]; then
            echo "FAIL: $label: not done in $seconds s, $(grep -c '^round' "$work/$folder.log") rounds run"
        elif [ "$rc" != 0 ]; then
            echo "FAIL: $label (exit code $rc)"
        fi
        if [ "$rc" != 0 ]; then
            # The rounds that went wrong, the first 20 of them.
            awk '!/^(round|summary)/ || /FAULT/' "$work/$folder.log" | sed 20q || true
        fi
    } >"$work/$folder.report"
}

# SSH and SMB side by side: they share nothing but the server folder's parent.
{
    run "sshfs, one writer" ssh-one 20 "$ssh_a"
    run "sshfs, two writers (default, cache=no)" ssh-two "$rounds" "$ssh_a" "$ssh_b"
} &
ssh_lane=$!
{
    run "smbnetfs, one writer" smb-one 20 "$smb_a"
    run "smbnetfs, two writers" smb-two "$rounds" "$smb_a" "$smb_b"
} &
smb_lane=$!
wait "$ssh_lane" "$smb_lane"
cat "$work"/{ssh-one,ssh-two,smb-one,smb-two}.report
! grep -q '^FAIL:' "$work"/*.report || exit 1
echo PASS
