# Sourced by the tests of an installed build; expects fail and work.

# check_file_type PACKAGE ENTRY: with only these two in a private XDG data folder ($work/xdg),
# a *.pwl is of the list type (by the desktop's own look-up, GIO's) and the entry is its
# default.
check_file_type() {
    local package=$1 entry=$2 xdg=$work/xdg id
    id=$(basename "$entry")
    [ -f "$package" ] || fail "no shared-mime-info package at $package"
    rm -rf "$xdg"
    mkdir -p "$xdg/mime/packages" "$xdg/applications"
    cp "$package" "$xdg/mime/packages/"
    cp "$entry" "$xdg/applications/"
    XDG_DATA_HOME=$xdg update-mime-database "$xdg/mime" 2>"$work/mime.log" && [ ! -s "$work/mime.log" ] ||
        fail "update-mime-database: $(cat "$work/mime.log")"
    update-desktop-database "$xdg/applications" || fail "update-desktop-database failed"
    head -c 8100 /dev/zero >"$work/資料 一覧.pwl"
    local -a desktop=(env XDG_DATA_HOME="$xdg" XDG_DATA_DIRS="$work/none"
        XDG_CONFIG_HOME="$work/config" XDG_CURRENT_DESKTOP=GNOME)
    [ "$("${desktop[@]}" xdg-mime query filetype "$work/資料 一覧.pwl")" = application/x-papyrell-list ] ||
        fail "a .pwl is not a list: $("${desktop[@]}" xdg-mime query filetype "$work/資料 一覧.pwl")"
    [ "$("${desktop[@]}" xdg-mime query default application/x-papyrell-list)" = "$id" ] ||
        fail "the list's handler is not $id: $("${desktop[@]}" xdg-mime query default application/x-papyrell-list)"
    "${desktop[@]}" gio mime application/x-papyrell-list >"$work/gio.out" 2>&1 || true
    grep -q "Default application for .*: $id\$" "$work/gio.out" ||
        fail "GIO does not open lists with $id: $(cat "$work/gio.out")"
    grep -q '<comment xml:lang="ja">' "$package" || fail "the list type has no Japanese comment"
    grep -q '<icon name="org.papyrell.papyrell"/>' "$package" || fail "the list type has no icon"
}
