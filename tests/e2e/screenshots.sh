#!/usr/bin/env bash
# tools/screenshots still runs, and the screenshots it takes are those committed: the same
# sizes, and the same picture up to a text cursor's blink. A window that changed needs its
# screenshot taken again (bash tools/screenshots).
source "$(dirname "$0")/lib.sh"
: "${PAPYRELL_SOURCE_DIR:?}"
committed=$PAPYRELL_SOURCE_DIR/resources/screenshots
bash "$PAPYRELL_SOURCE_DIR/tools/screenshots" "$work/shots" >"$work/screenshots.log" 2>&1 ||
    fail "tools/screenshots failed: $(tail -n 30 "$work/screenshots.log")"
for name in main open settings; do
    shot=$work/shots/$name.png
    [ -f "$shot" ] || fail "tools/screenshots made no $name.png"
    size=$(identify -format %wx%h "$shot")
    [ "$size" = "$(identify -format %wx%h "$committed/$name.png")" ] ||
        fail "$name.png is $size now, the committed one $(identify -format %wx%h "$committed/$name.png")"
    # A window, not an empty frame.
    colours=$(identify -format %k "$shot")
    [ "$colours" -ge 16 ] || fail "$name.png has only $colours colours"
    pixels=$(compare -metric AE -fuzz 5% "$committed/$name.png" "$shot" null: 2>&1 || true)
    total=$(identify -format '%[fx:w*h]' "$shot")
    [ "$pixels" -le $((total / 200)) ] 2>/dev/null ||
        fail "$name.png differs from the committed one in $pixels of $total pixels: run tools/screenshots"
done
echo PASS
