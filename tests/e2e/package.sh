#!/usr/bin/env bash
# The Debian package: built by CPack from the system layout, twice, from two copies of the
# source, into packages that must be identical; checked by lintian; unpacked into a scratch
# root and started from there as a user would. Its lists and Config.pwk go to the user's
# data folder, its sound and help come from share/papyrell, its window icon from the icon
# theme, and the unpacked tree stays as it was.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/file_type.sh"
: "${PAPYRELL_SOURCE_DIR:?}"
for tool in cpack dpkg-deb dpkg-shlibdeps dpkg-parsechangelog lintian desktop-file-validate \
    appstreamcli identify man xprop readelf; do
    command -v "$tool" >/dev/null || fail "$tool is missing (bash tools/deps installs it)"
done

# build_package SOURCE BUILD: the package of SOURCE, built in BUILD (kept, so that a second
# run is quick); prints its path.
build_package() {
    local source=$1 build=$2 debs
    {
        cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
            -DPAPYRELL_LAYOUT=system -DCMAKE_INSTALL_PREFIX=/usr -DPAPYRELL_WERROR=ON \
            -DPAPYRELL_TESTS=OFF -DPAPYRELL_BENCH=OFF -DPAPYRELL_FUZZ=OFF &&
            cmake --build "$build" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" &&
            rm -f "$build"/papyrell_*.deb &&
            (cd "$build" && cpack -G DEB)
    } >"$work/package.log" 2>&1 || fail "the package was not built: $(tail -n 30 "$work/package.log")"
    debs=("$build"/papyrell_*.deb)
    [ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || fail "not exactly one package: ${debs[*]}"
    echo "${debs[0]}"
}
deb=$(build_package "$PAPYRELL_SOURCE_DIR" "$PAPYRELL_BUILD_DIR/package")

# The same files in another folder, every one with a new time: neither the build's path nor
# the checkout's times may reach the package.
copy=$PAPYRELL_BUILD_DIR/package-source
rm -rf "$copy"
mkdir -p "$copy"
(cd "$PAPYRELL_SOURCE_DIR" && git ls-files -z --cached --others --exclude-standard |
    xargs -0 tar --create --no-recursion --ignore-failed-read --file=-) | tar --extract --touch --directory="$copy" ||
    fail "the source could not be copied"
again=$(build_package "$copy" "$PAPYRELL_BUILD_DIR/package-again")
cmp "$deb" "$again" || fail "two builds of the same source gave different packages"

# lintian: no error and no warning.
lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 ||
    fail "lintian: $(grep -v 'running with root privileges' "$work/lintian.log")"

# The control fields: dependencies found by dpkg-shlibdeps plus the ones named.
field() { dpkg-deb -f "$deb" "$1"; }
for name in Maintainer Section Description; do
    [ -n "$(field "$name")" ] || fail "the package has no $name"
done
has() { field "$1" | tr ',' '\n' | grep -q "^ *$2\( \|$\)"; }
for dependency in libqt6widgets6 libpulse0 libc6 fonts-ipafont-gothic xdg-utils; do
    has Depends "$dependency" || fail "the package does not depend on $dependency: $(field Depends)"
done
has Recommends qt6-translations-l10n ||
    fail "the package does not recommend qt6-translations-l10n: $(field Recommends)"
! has Depends qt6-translations-l10n || fail "the package depends on qt6-translations-l10n"
[ "$(field Description | awk 'length > 80' | wc -l)" = 0 ] ||
    fail "the description has lines over 80 characters"

root=$work/root
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x failed"
usr=$root/usr
id=org.papyrell.papyrell
for file in bin/papyrell share/papyrell/Shutter.wav share/papyrell/PAGEWARDEN.HLP \
    share/icons/hicolor/scalable/apps/$id.svg share/metainfo/$id.metainfo.xml \
    share/doc/papyrell/copyright share/doc/papyrell/changelog.Debian.gz \
    share/man/man1/papyrell.1.gz share/man/ja/man1/papyrell.1.gz share/mime/packages/$id.xml; do
    [ -f "$usr/$file" ] || fail "the package holds no /usr/$file"
done
[ -x "$usr/bin/papyrell" ] || fail "/usr/bin/papyrell is not executable"
# The hardening flags reached the program: bound at load time, read-only after relocation,
# a stack protector and fortified calls.
readelf -d "$usr/bin/papyrell" | grep -q 'FLAGS.*BIND_NOW' || fail "the program is not bound at load time"
readelf -lW "$usr/bin/papyrell" | grep -q GNU_RELRO || fail "the program has no read-only relocations"
readelf --dyn-syms -W "$usr/bin/papyrell" >"$work/symbols"
grep -q ' __stack_chk_fail@' "$work/symbols" || fail "the program has no stack protector"
grep -qE ' __(memcpy|read)_chk@' "$work/symbols" || fail "the program calls no fortified function"
for size in 16 22 24 32 48 64 128 256; do
    png=$usr/share/icons/hicolor/${size}x$size/apps/$id.png
    [ "$(identify -format %wx%h "$png" 2>/dev/null)" = "${size}x$size" ] ||
        fail "the package holds no ${size}x$size icon"
done
entry=$usr/share/applications/$id.desktop
grep -qx 'Exec=papyrell %f' "$entry" || fail "the desktop entry does not start papyrell from PATH"
grep -qx "Icon=$id" "$entry" || fail "the desktop entry does not name the themed icon"

# The copyright file is machine-readable and carries the licence.
grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    "$usr/share/doc/papyrell/copyright" || fail "the copyright file is not in the DEP-5 form"
grep -q 'Permission is hereby granted' "$usr/share/doc/papyrell/copyright" ||
    fail "the copyright file does not hold the licence"

# The changelog and the metadata's releases tell one history, the package's version first.
metainfo=$usr/share/metainfo/$id.metainfo.xml
zcat "$usr/share/doc/papyrell/changelog.Debian.gz" >"$work/changelog"
[ "$(dpkg-parsechangelog -l "$work/changelog" -S Version)" = "$(field Version)" ] ||
    fail "the changelog's newest version is not the package's $(field Version)"
dpkg-parsechangelog -l "$work/changelog" --all --format rfc822 | sed -n 's/^Version: \(.*\)-[^-]*$/\1/p' \
    >"$work/changelog.versions"
grep -o '<release version="[^"]*"' "$metainfo" | cut -d'"' -f2 >"$work/metainfo.versions"
[ -s "$work/changelog.versions" ] && diff "$work/changelog.versions" "$work/metainfo.versions" ||
    fail "the changelog and the AppStream releases disagree"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
    fail "the metadata does not launch $id.desktop"
grep -q '<mediatype>application/x-papyrell-list</mediatype>' "$metainfo" ||
    fail "the metadata does not provide the list file type"

# AppStream and the desktop entry: not a word from either validator, pedantic notes
# included. A build given no web addresses names no screenshot and no home page, the
# copyright no upstream contact, and nothing names a made-up address.
appstreamcli validate --pedantic --no-net "$metainfo" >"$work/appstream.log" 2>&1 ||
    fail "the metadata does not validate: $(cat "$work/appstream.log")"
grep -E '^[EWIP]: ' "$work/appstream.log" && fail "the validator reported: $(cat "$work/appstream.log")"
desktop-file-validate "$entry" >"$work/desktop.log" 2>&1 && [ ! -s "$work/desktop.log" ] ||
    fail "the desktop entry: $(cat "$work/desktop.log")"
! grep -q '<screenshot' "$metainfo" || fail "screenshots named without a web address"
! grep -q '<url' "$metainfo" || fail "a web address named though none was given"
[ -z "$(field Homepage)" ] || fail "a Homepage though none was given: $(field Homepage)"
! grep -q '^Upstream-Contact:' "$usr/share/doc/papyrell/copyright" ||
    fail "an upstream contact though none was given"
grep -qx 'License: Expat' "$usr/share/doc/papyrell/copyright" ||
    fail "the copyright file does not call the MIT licence Expat"
[ "$(field Maintainer)" = "Papyrell local build <nobody@papyrell.invalid>" ] ||
    fail "the maintainer line is not the neutral one: $(field Maintainer)"
grep -rqi 'example\.\(org\|com\)\|papyrell\.example' "$usr/share/doc" "$metainfo" "$entry" &&
    fail "a made-up address is named"
[ ! -e "$usr/share/papyrell/screenshots" ] || fail "screenshots installed that nothing names"

# Given the addresses, the metadata, the control file and the copyright name them, and the
# metadata still validates: the home page, the screenshots under their base address, the
# contact as maintainer. Only the metadata is made again, in a build of its own.
given=$PAPYRELL_BUILD_DIR/package-addresses
cmake -S "$PAPYRELL_SOURCE_DIR" -B "$given" -G Ninja -DPAPYRELL_LAYOUT=system \
    -DCMAKE_INSTALL_PREFIX=/usr -DPAPYRELL_TESTS=OFF -DPAPYRELL_BENCH=OFF -DPAPYRELL_FUZZ=OFF \
    -DPAPYRELL_HOMEPAGE=https://papyrell.org/ -DPAPYRELL_CONTACT=team@papyrell.org \
    -DPAPYRELL_SCREENSHOT_URL=https://papyrell.org/shots/ >"$work/given.log" 2>&1 &&
    cmake --build "$given" --target papyrell_package_files >>"$work/given.log" 2>&1 ||
    fail "the build given addresses: $(tail -n 20 "$work/given.log")"
given_metainfo=$given/packaging/$id.metainfo.xml
appstreamcli validate --pedantic --no-net "$given_metainfo" >"$work/appstream.log" 2>&1 ||
    fail "the metadata with addresses does not validate: $(cat "$work/appstream.log")"
grep -E '^[EWIP]: ' "$work/appstream.log" && fail "the validator reported: $(cat "$work/appstream.log")"
grep -q '<url type="homepage">https://papyrell.org/</url>' "$given_metainfo" ||
    fail "the metadata does not name the home page"
for shot in main open settings; do
    grep -q "<image type=\"source\">https://papyrell.org/shots/$shot.png</image>" "$given_metainfo" ||
        fail "the metadata does not name $shot.png under the base address"
done
[ "$(grep -c '<screenshot type="default">' "$given_metainfo")" = 1 ] || fail "not one default screenshot"
grep -q '^Upstream-Contact: Papyrell developers <team@papyrell.org>$' "$given/packaging/copyright" ||
    fail "the copyright does not name the contact"
grep -q 'set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://papyrell.org/")' "$given/CPackConfig.cmake" ||
    fail "the control file would have no Homepage"
grep -q 'set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Papyrell developers <team@papyrell.org>")' \
    "$given/CPackConfig.cmake" || fail "the control file would not name the contact"

# The manual pages render without a warning, as lintian and man read them.
for page in man/man1 man/ja/man1; do
    LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z \
        "$usr/share/$page/papyrell.1.gz" >/dev/null 2>"$work/man.log" &&
        [ ! -s "$work/man.log" ] || fail "$page/papyrell.1: $(cat "$work/man.log")"
done

tree() { find "$root" -printf '%P %M %s %T@\n' | LC_ALL=C sort; }
tree >"$work/tree.before"

# The user's first start, from the unpacked tree.
export HOME=$work/home
mkdir -p "$HOME"
portable=$usr/bin # where start_program looks for papyrell
data=$work/xdg-data/papyrell
export XDG_DATA_HOME=${data%/papyrell}
# The unpacked icons, as a desktop finds the installed ones.
export XDG_DATA_DIRS=$usr/share:/usr/share
start_program
[ -d "$data" ] || fail "the data folder $data was not made"
[ "$(stat -c %a "$data")" = 700 ] || fail "the data folder is not for its user alone"
[ "$(stat -c %a "$XDG_DATA_HOME")" = 700 ] || fail "XDG_DATA_HOME, made by the program, is not for its user alone"
[ "$(stat -c %s "$data/Config.pwk")" = 210 ] 2>/dev/null || fail "no default Config.pwk in $data"
wait_for 15 'the status bar to show "データ総数: 0"' status_shows 'データ総数: 0'
# The window's icon is the theme's: it has the 64 pixel size, the built-in icon has not.
wait_for 15 "the icon theme's window icon" eval 'xprop -id "$main_window" _NET_WM_ICON | grep -q "Icon (64 x 64)"'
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

# Installed, the package's list type makes a .pwl a list that its entry opens; a
# double-click on one from elsewhere (xdg-open as GNOME has it) hands it to the running
# window, which takes it into the data folder.
# GIO offers only an entry whose program is on PATH.
PATH=$usr/bin:$PATH check_file_type "$usr/share/mime/packages/$id.xml" "$entry"
offered="$work/usb/受領 一覧.pwl"
mkdir -p "$work/usb"
new_list "$offered"
put_record "$offered" 0 1 a.txt /srv/docs 受領 一
put_record "$offered" 1 2 b.txt /srv/docs 受領 二
PATH=$usr/bin:$PATH XDG_DATA_DIRS=$work/xdg XDG_CURRENT_DESKTOP=GNOME xdg-open "$offered" \
    >"$work/xdg-open.log" 2>&1 || fail "xdg-open failed: $(cat "$work/xdg-open.log")"
box=$(focus_dialog 確認)
xdotool key Return
wait_for 10 "the question to close" window_gone "$box"
wait_for 15 "the copy to be in use" status_shows 'データ総数: 2'
cmp "$offered" "$data/受領 一覧.pwl" || fail "the copy in the data folder is not the list"
stop_program

# A relative XDG_DATA_HOME is ignored: the default under HOME is used, nothing beside the
# working folder.
mkdir -p "$work/cwd"
cd "$work/cwd"
export XDG_DATA_HOME=relative
start_program
[ -f "$HOME/.local/share/papyrell/Config.pwk" ] || fail "no Config.pwk in ~/.local/share/papyrell"
for folder in .local .local/share; do
    [ "$(stat -c %a "$HOME/$folder")" = 700 ] || fail "~/$folder, made by the program, is not for its user alone"
done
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
