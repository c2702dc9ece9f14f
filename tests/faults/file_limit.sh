#!/bin/sh
# Started with few file descriptors, the program takes what the hard limit grants and
# starts; when even that is too few it says so and ends with 1, before touching anything.
# $1: the program.
set -u
program=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir -m 700 "$dir/run"
cp "$program" "$dir/papyrell"
export XDG_RUNTIME_DIR="$dir/run" QT_QPA_PLATFORM=offscreen HOME="$dir"
fail=0

for limit in 12 40; do
    timeout 30 prlimit --nofile=$limit:$limit "$dir/papyrell" >"$dir/out" 2>"$dir/err"
    code=$?
    if [ "$code" != 1 ] || ! grep -q "上限 ($limit) が少なすぎる" "$dir/err"; then
        echo "limit $limit:$limit: exit $code, stderr:"; cat "$dir/err"; fail=1
    fi
    if [ -e "$dir/Config.pwk" ]; then
        echo "limit $limit:$limit: Config.pwk was made"; fail=1
    fi
done

prlimit --nofile=12:4096 "$dir/papyrell" >"$dir/out" 2>"$dir/err" &
pid=$!
for _ in $(seq 100); do
    [ -e "$dir/Config.pwk" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid"; echo "limit 12:4096: ended with $?, stderr:"; cat "$dir/err"; fail=1
elif [ ! -e "$dir/Config.pwk" ]; then
    echo "limit 12:4096: start-up did not get as far as Config.pwk"; fail=1
fi
kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
exit $fail
