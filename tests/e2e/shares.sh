# Sourced by the shared-folder tests: one server folder, $shares/server, shown through two
# network mounts each of SSH (sshfs) and SMB (smbnetfs), as two machines would see it.
# The servers run in a network namespace of their own (nothing listens on the machine's
# own addresses, so port 22 and 445 are free there whatever else runs), sshd with its own
# host key and a key made for the test, smbd with its own configuration and state.
# start_shares WORK [ssh] [smb] starts them; stop_shares unmounts and stops everything.
# Mounts: $ssh_a (sshfs, default options), $ssh_b (sshfs -o cache=no), $smb_a and $smb_b
# (smbnetfs); each shows the server folder at its root.

shares_pids=()
shares_mounts=()

shares_fail() {
    echo "FAIL: $*" >&2
    local log
    for log in "$shares"/*.log; do
        [ -s "$log" ] && sed "s|^|${log##*/}: |" "$log" | tail -n 20 >&2
    done
    exit 1
}

# Polls COMMAND... every 0.1 s until it succeeds; fails after SECONDS.
shares_wait() {
    local tries=$(($1 * 10)) what=$2
    shift 2
    until "$@" >/dev/null 2>&1; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || shares_fail "gave up waiting for $what"
        sleep 0.1
    done
}

net_of_its_own() { [ "$(readlink "/proc/$shares_net/ns/net")" != "$(readlink /proc/$$/ns/net)" ]; }
# In the servers' network namespace.
in_net() { nsenter --target "$shares_net" --net "$@"; }

start_shares() {
    local root=$1 want_ssh=false want_smb=false what
    shares=$root/shares
    shift
    for what in "$@"; do
        case $what in
        ssh) want_ssh=true ;;
        smb) want_smb=true ;;
        esac
    done
    [ "$(id -u)" = 0 ] ||
        shares_fail "needs root: the servers run in a network namespace of their own and smbd as root"
    [ -c /dev/fuse ] && [ -r /dev/fuse ] && [ -w /dev/fuse ] ||
        shares_fail "FUSE is not available (/dev/fuse is missing or closed to this user)"
    local tool
    for tool in unshare nsenter ip setsid fusermount fusermount3 sshfs ssh ssh-keygen /usr/sbin/sshd \
        smbd smbnetfs; do
        command -v "$tool" >/dev/null ||
            shares_fail "$tool is missing (bash tools/deps installs it)"
    done
    # A test stopped from outside still runs its EXIT trap, which calls stop_shares.
    trap 'exit 1' INT TERM HUP
    mkdir -p "$shares/server"
    chmod 755 "$root" "$shares" "$shares/server"

    unshare --net --mount true 2>/dev/null ||
        shares_fail "no network or mount namespace can be made here (unshare --net --mount)"
    # The namespace lives as long as this process does.
    unshare --net sleep infinity &
    shares_net=$!
    shares_pids+=("$shares_net")
    shares_wait 5 "the network namespace" net_of_its_own
    in_net ip link set lo up || shares_fail "cannot bring up the namespace's loopback"

    if $want_ssh; then start_ssh; fi
    if $want_smb; then start_smb; fi
}

start_ssh() {
    local s=$shares/ssh
    mkdir -p "$s" && chmod 700 "$s"
    ssh-keygen -q -t ed25519 -N '' -C papyrell-test-host -f "$s/host_key"
    ssh-keygen -q -t ed25519 -N '' -C papyrell-test-user -f "$s/user_key"
    cp "$s/user_key.pub" "$s/authorized_keys"
    cat >"$s/sshd_config" <<EOF
ListenAddress 127.0.0.1:22
HostKey $s/host_key
PidFile none
AuthorizedKeysFile $s/authorized_keys
PermitRootLogin prohibit-password
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
Subsystem sftp internal-sftp
EOF
    cat >"$s/ssh_config" <<EOF
Host papyrell-test
  HostName 127.0.0.1
  Port 22
  User root
  IdentityFile $s/user_key
  IdentitiesOnly yes
  HostKeyAlias papyrell-test
  UserKnownHostsFile $s/known_hosts
  GlobalKnownHostsFile /dev/null
  StrictHostKeyChecking yes
  BatchMode yes
EOF
    echo "papyrell-test $(cut -d' ' -f1-2 "$s/host_key.pub")" >"$s/known_hosts"
    # sshd wants its empty privilege separation folder at /run/sshd: a /run of its own.
    # Each server is started by nsenter itself, not through in_net, so that $! is the
    # server's process (and, through setsid, its process group).
    nsenter --target "$shares_net" --net setsid unshare --mount --propagation private sh -c \
        'mount -t tmpfs -o mode=755 papyrell-sshd /run && mkdir -m 755 /run/sshd &&
         exec /usr/sbin/sshd -D -e -f "$1"' sh "$s/sshd_config" >"$shares/sshd.log" 2>&1 &
    shares_pids+=($!)
    shares_wait 10 "sshd" grep -q "Server listening" "$shares/sshd.log"

    ssh_a=$shares/ssh-a ssh_b=$shares/ssh-b
    mount_sshfs "$ssh_a"
    mount_sshfs "$ssh_b" -o cache=no
}

mount_sshfs() {
    local at=$1
    shift
    mkdir -p "$at"
    in_net sshfs -F "$shares/ssh/ssh_config" "$@" "papyrell-test:$shares/server" "$at" \
        >>"$shares/sshfs.log" 2>&1 || shares_fail "sshfs could not mount $at"
    shares_mounts+=("$at")
    mountpoint -q "$at" || shares_fail "sshfs mounted nothing at $at"
}

start_smb() {
    local s=$shares/smb d
    for d in private state cache lock pid ncalrpc bind-dns log; do mkdir -p "$s/$d"; done
    chmod 700 "$s/private"
    cat >"$s/smb.conf" <<EOF
[global]
  netbios name = PAPYRELLTEST
  workgroup = PAPYRELL
  server role = standalone server
  interfaces = 127.0.0.1
  bind interfaces only = yes
  smb ports = 445
  disable netbios = yes
  private dir = $s/private
  state directory = $s/state
  cache directory = $s/cache
  lock directory = $s/lock
  pid directory = $s/pid
  ncalrpc dir = $s/ncalrpc
  binddns dir = $s/bind-dns
  log file = $s/log/%m.log
  passdb backend = tdbsam:$s/private/passdb.tdb
  load printers = no
  printcap name = /dev/null
  disable spoolss = yes
  map to guest = Bad User
  guest account = root
[papyrell]
  path = $shares/server
  read only = no
  guest ok = yes
  force user = root
EOF
    nsenter --target "$shares_net" --net setsid smbd --foreground --no-process-group \
        --debug-stdout -d 1 -s "$s/smb.conf" >"$shares/smbd.log" 2>&1 &
    shares_pids+=($!)
    shares_wait 10 "smbd" in_net bash -c 'exec 3<>/dev/tcp/127.0.0.1/445'

    smb_a=$shares/smb-a/127.0.0.1/papyrell smb_b=$shares/smb-b/127.0.0.1/papyrell
    mount_smbnetfs "$shares/smb-a"
    mount_smbnetfs "$shares/smb-b"
}

# smbnetfs reads its configuration from HOME/.smb: each mount a home of its own, as
# another machine would have.
mount_smbnetfs() {
    local at=$1 home=$1.home
    mkdir -p "$at" "$home/.smb"
    printf '[global]\n  workgroup = PAPYRELL\n  client min protocol = SMB2\n  disable netbios = yes\n' \
        >"$home/.smb/smb.conf"
    printf 'smb_query_browsers "false"\nlog_file "%s"\n' "$home/smbnetfs.log" \
        >"$home/.smb/smbnetfs.conf"
    chmod 600 "$home/.smb/smbnetfs.conf"
    HOME=$home in_net smbnetfs "$at" >>"$shares/smbnetfs.log" 2>&1 ||
        shares_fail "smbnetfs could not mount $at"
    shares_mounts+=("$at")
    shares_wait 20 "the share in $at" test -d "$at/127.0.0.1/papyrell"
}

# Unmounts and stops all that start_shares started; safe to call more than once.
stop_shares() {
    local at pid
    for at in ${shares_mounts[@]+"${shares_mounts[@]}"}; do
        mountpoint -q "$at" || continue
        fusermount3 -u "$at" 2>/dev/null || fusermount -u "$at" 2>/dev/null ||
            fusermount -uz "$at" 2>/dev/null || true
    done
    shares_mounts=()
    for pid in ${shares_pids[@]+"${shares_pids[@]}"}; do
        # setsid made each server the leader of a process group of its own.
        kill -- "-$pid" 2>/dev/null || kill "$pid" 2>/dev/null || true
    done
    for pid in ${shares_pids[@]+"${shares_pids[@]}"}; do
        wait "$pid" 2>/dev/null || true
    done
    shares_pids=()
}
