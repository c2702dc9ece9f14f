#!/usr/bin/env bash
# The desktop entry of an installed build validates and names the program and its icon:
# in a portable folder by absolute paths (quoted and escaped where the folder name needs
# it), in the system layout by the AppStream id. It takes a file and names the list file
# type, whose shared-mime-info package is installed beside it: in a private XDG data
# folder with both, the desktop takes *.pwl for that type and the entry as its handler.
set -euo pipefail
: "${PAPYRELL_BUILD_DIR:?}"
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
for tool in desktop-file-validate update-desktop-database update-mime-database xdg-mime gio; do
    command -v "$tool" >/dev/null || fail "$tool is missing (bash tools/deps installs it)"
done

work=$(mktemp -d /tmp/papyrell-desktop-XXXXXX)
source "$(dirname "$0")/file_type.sh"
trap 'rm -rf "$work"' EXIT
layout=$(sed -n 's/^PAPYRELL_LAYOUT:[A-Z]*=//p' "$PAPYRELL_BUILD_DIR/CMakeCache.txt")

# check PREFIX EXEC ICON: installs into PREFIX; the entry must validate and hold exactly
# the Exec and Icon values given.
check() {
    local prefix=$1 exec=$2 icon=$3 entry
    cmake --install "$PAPYRELL_BUILD_DIR" --prefix "$prefix" >"$work/install.log" ||
        fail "install into $prefix failed: $(cat "$work/install.log")"
    if [ "$layout" = system ]; then
        entry=$prefix/share/applications/org.papyrell.papyrell.desktop
    else
        entry=$prefix/papyrell.desktop
    fi
    [ -f "$entry" ] || fail "no desktop entry at $entry"
    desktop-file-validate "$entry" || fail "$entry does not validate"
    grep -qxF "Exec=$exec %f" "$entry" || fail "$entry: Exec is not $exec %f: $(grep '^Exec=' "$entry")"
    grep -qxF "Icon=$icon" "$entry" || fail "$entry: Icon is not $icon: $(grep '^Icon=' "$entry")"
    grep -qx 'MimeType=application/x-papyrell-list;' "$entry" || fail "$entry names no list file type"
}


if [ "$layout" = system ]; then
    check "$work/usr" papyrell org.papyrell.papyrell
    check_file_type "$work/usr/share/mime/packages/org.papyrell.papyrell.xml" \
        "$work/usr/share/applications/org.papyrell.papyrell.desktop"
    for size in 16 22 24 32 48 64 128 256; do
        png=$work/usr/share/icons/hicolor/${size}x$size/apps/org.papyrell.papyrell.png
        [ "$(identify -format %wx%h "$png" 2>/dev/null)" = "${size}x$size" ] ||
            fail "no ${size}x$size icon at $png"
    done
    [ -f "$work/usr/share/icons/hicolor/scalable/apps/org.papyrell.papyrell.svg" ] || fail "no scalable icon"
else
    # Folder name -> Exec value: plain, with a space (quoted), with characters that the
    # quoting escapes and a percent sign (doubled); backslashes doubled again by the
    # string escapes of the format.
    check "$work/plain" "$work/plain/papyrell" "$work/plain/papyrell.png"
    # GIO itself cannot run programs in folders named as the ones below.
    check_file_type "$work/plain/org.papyrell.papyrell.xml" "$work/plain/papyrell.desktop"
    check "$work/with space" "\"$work/with space/papyrell\"" "$work/with space/papyrell.png"
    check "$work/a\$b\"c%d" "\"$work/a\\\\\$b\\\\\"c%%d/papyrell\"" "$work/a\$b\"c%d/papyrell.png"
    [ -f "$work/plain/papyrell.png" ] || fail "the icon the entry names is not installed"
fi
echo PASS
