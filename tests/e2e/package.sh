#!/usr/bin/env bash
# The Debian package: built by CPack from the system layout, unpacked into a scratch root
# and started from there as a user would. Its lists and Config.pwk go to the user's data
# folder, its sound and help come from share/papyrell, and the unpacked tree stays as it was.
source "$(dirname "$0")/lib.sh"
: "${PAPYRELL_SOURCE_DIR:?}"
for tool in cpack dpkg-deb dpkg-shlibdeps desktop-file-validate appstreamcli identify; do
    command -v "$tool" >/dev/null || fail "$tool is missing (bash tools/deps installs it)"
done

# A build of its own, kept beside the test's build so that a second run is quick.
pkg=$PAPYRELL_BUILD_DIR/package
{
    cmake -S "$PAPYRELL_SOURCE_DIR" -B "$pkg" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DPAPYRELL_LAYOUT=system -DCMAKE_INSTALL_PREFIX=/usr -DPAPYRELL_WERROR=ON \
        -DPAPYRELL_TESTS=OFF -DPAPYRELL_BENCH=OFF -DPAPYRELL_FUZZ=OFF &&
        cmake --build "$pkg" --parallel 8 &&
        rm -f "$pkg"/papyrell_*.deb &&
        (cd "$pkg" && cpack -G DEB)
} >"$work/package.log" 2>&1 || fail "the package was not built: $(tail -n 30 "$work/package.log")"
debs=("$pkg"/papyrell_*.deb)
[ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || fail "not exactly one package: ${debs[*]}"
deb=${debs[0]}

# The control fields: dependencies found by dpkg-shlibdeps plus the ones named.
field() { dpkg-deb -f "$deb" "$1"; }
for name in Maintainer Section Description; do
    [ -n "$(field "$name")" ] || fail "the package has no $name"
done
for dependency in libqt6widgets6 libpulse0 libc6 fonts-ipafont-gothic qt6-translations-l10n; do
    field Depends | tr ',' '\n' | grep -q "^ *$dependency\( \|$\)" ||
        fail "the package does not depend on $dependency: $(field Depends)"
done

root=$work/root
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x failed"
usr=$root/usr
for file in bin/papyrell share/papyrell/Shutter.wav share/papyrell/PAGEWARDEN.HLP \
    share/icons/hicolor/scalable/apps/papyrell.svg share/metainfo/org.papyrell.Papyrell.metainfo.xml; do
    [ -f "$usr/$file" ] || fail "the package holds no /usr/$file"
done
[ -x "$usr/bin/papyrell" ] || fail "/usr/bin/papyrell is not executable"
for size in 16 22 24 32 48 64 128 256; do
    png=$usr/share/icons/hicolor/${size}x$size/apps/papyrell.png
    [ "$(identify -format %wx%h "$png" 2>/dev/null)" = "${size}x$size" ] ||
        fail "the package holds no ${size}x$size icon"
done
entry=$usr/share/applications/papyrell.desktop
desktop-file-validate "$entry" || fail "the package's desktop entry does not validate"
grep -qx 'Exec=papyrell' "$entry" || fail "the desktop entry does not start papyrell from PATH"
grep -qx 'Icon=papyrell' "$entry" || fail "the desktop entry does not name the themed icon"
appstreamcli validate --no-net "$usr/share/metainfo/org.papyrell.Papyrell.metainfo.xml" \
    >"$work/appstream.log" 2>&1 || fail "the metadata does not validate: $(cat "$work/appstream.log")"

tree() { find "$root" -printf '%P %M %s %T@\n' | LC_ALL=C sort; }
tree >"$work/tree.before"

# The user's first start, from the unpacked tree.
export HOME=$work/home
mkdir -p "$HOME"
portable=$usr/bin # where start_program looks for papyrell
data=$work/xdg-data/papyrell
export XDG_DATA_HOME=${data%/papyrell}
start_program
[ -d "$data" ] || fail "the data folder $data was not made"
[ "$(stat -c %a "$data")" = 700 ] || fail "the data folder is not for its user alone"
[ "$(stat -c %s "$data/Config.pwk")" = 210 ] 2>/dev/null || fail "no default Config.pwk in $data"
wait_for 15 'the status bar to show "データ総数: 0"' status_shows 'データ総数: 0'
stop_program

# A list in the data folder: showing its registration at start-up plays Shutter.wav from
# share/papyrell (the data folder holds none; without it a message would stop the start),
# and the help opens from there.
list=$data/資料.pwl
new_list "$list"
put_record "$list" 0 1 report.txt /srv/docs 報告 一番目
start_program
wait_for 15 "the data folder's list to be shown" status_shows 'データ総数: 1'
! other_window || fail "a message came up at start"
# The help is share/papyrell's: its contents list the document's headings.
focus "$main_window"
xdotool key alt+h
xdotool key c
help=$(focus_dialog 'Papyrell ヘルプ')
eval "$(xdotool getwindowgeometry --shell "$help")"
# The document loads once the window shows.
wait_for 15 "the help's headings in its contents" \
    shows_text "$help" 0 0 "$WIDTH" "$HEIGHT" 0 'はじめて使うとき' white
stop_program

# A relative XDG_DATA_HOME is ignored: the default under HOME is used, nothing beside the
# working folder.
mkdir -p "$work/cwd"
cd "$work/cwd"
export XDG_DATA_HOME=relative
start_program
[ -f "$HOME/.local/share/papyrell/Config.pwk" ] || fail "no Config.pwk in ~/.local/share/papyrell"
[ -z "$(ls -A "$work/cwd")" ] || fail "the relative XDG_DATA_HOME was used: $(ls -A "$work/cwd")"
stop_program

# A data folder that cannot be made is the start-up error on Config.pwk; the program goes on.
: >"$work/not-a-folder"
export XDG_DATA_HOME=$work/not-a-folder
start_program
box=$main_window # the error comes before the main window, and Return closes it alone
eval "$(xdotool getwindowgeometry --shell "$box")"
# Its text begins a line with "ファイル"; where the path wraps depends on the folder's name.
wait_for 15 "the file error" shows_text "$box" 0 0 "$WIDTH" "$HEIGHT" 0 "ファイル"
[ ! -e "$XDG_DATA_HOME/papyrell" ] || fail "something was made in place of the data folder"
focus "$box"
xdotool key Return
wait_for 10 "the error to close" window_gone "$box"
wait_for 30 "the main window" find_main_window
main_window=$(find_main_window)
stop_program

tree >"$work/tree.after"
diff "$work/tree.before" "$work/tree.after" || fail "the program wrote into the unpacked tree"
echo PASS
