#!/usr/bin/env bash
# Two machines on one shared folder: two writers, each on a network mount of its own
# (sshfs with default options and with cache=no; two smbnetfs mounts of one SMB share),
# save near-simultaneously round after round; no change may be lost without its writer
# being told, the list never torn, nothing left in the folder. A single writer's saves,
# and the list and Config.pwk made through the mount, must all succeed.
# PAPYRELL_SHARE_ROUNDS sets the rounds of two writers (default 100); with
# PAPYRELL_SHARE_LOGS=DIR every round's line is kept there.
set -euo pipefail
: "${PAPYRELL_SHARED_ROUNDS:?the rounds program}"
rounds=${PAPYRELL_SHARE_ROUNDS:-100}
source "$(dirname "$0")/shares.sh"

work=$(mktemp -d /tmp/papyrell-shares-XXXXXX)
cleanup() {
    stop_shares
    rm -rf --one-file-system "$work"
}
trap cleanup EXIT
start_shares "$work" ssh smb

failed=0
# rounds LABEL FOLDER ROUNDS MOUNT...: FOLDER in the server folder, seen in each MOUNT.
rounds() {
    local label=$1 folder=$2 count=$3 mount rc=0
    shift 3
    local seen=()
    for mount in "$@"; do seen+=("$mount/$folder"); done
    "$PAPYRELL_SHARED_ROUNDS" "$shares/server/$folder" "$count" "${seen[@]}" \
        >"$work/$folder.log" 2>&1 || rc=$?
    echo "$label: $(grep '^summary:' "$work/$folder.log" || echo "no summary")"
    if [ -n "${PAPYRELL_SHARE_LOGS:-}" ]; then
        mkdir -p "$PAPYRELL_SHARE_LOGS" && cp "$work/$folder.log" "$PAPYRELL_SHARE_LOGS/"
    fi
    if [ "$rc" != 0 ]; then
        echo "FAIL: $label (exit code $rc):" >&2
        # The rounds that went wrong, the first 20 of them.
        grep -v '^round .*: [AB]: [^;]*; \(B: [^;]*; \)\?$' "$work/$folder.log" | sed 20q >&2 || true
        failed=1
    fi
}

rounds "sshfs, one writer" ssh-one 20 "$ssh_a"
rounds "sshfs, two writers (default, cache=no)" ssh-two "$rounds" "$ssh_a" "$ssh_b"
rounds "smbnetfs, one writer" smb-one 20 "$smb_a"
rounds "smbnetfs, two writers" smb-two "$rounds" "$smb_a" "$smb_b"
[ "$failed" = 0 ] || exit 1
echo PASS
