#!/bin/sh
# The Windows station's installer and zip from a Windows build folder:
#
#   scripts/windows-package.sh <build dir>
#
# writes <build dir>/package/corvanta-<version>-setup.exe (NSIS) and
# corvanta-<version>-windows-x86_64.zip (the same files in one folder, for a
# PC where nothing may be installed: unpack and start corvanta.exe).
#
# Staged by list, as there is no windeployqt for this Qt: the program (and
# corvanta.com, the same station for a command prompt), the
# platform plugins (windows, and offscreen for --headless on a PC without a
# desktop session), the Windows style, and every DLL these import that is
# found in Qt's bin folder, the MinGW runtime folders, libmosquitto's or the
# build's; DLLs found in none of them are Windows' own and are listed.
#
# Environment: CORVANTA_QT_MINGW (default ~/.cache/corvanta-win/qt6-mingw, where
# scripts/windows.sh unpacks it),
# CORVANTA_WIN_CACHE (libmosquitto's prefix is looked up there).
set -eu
[ $# -eq 1 ] || { echo "usage: $0 <build dir>" >&2; exit 2; }
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
cache=${CORVANTA_WIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/corvanta-win}
qt=${CORVANTA_QT_MINGW:-$cache/qt6-mingw}
exe=$build/bin/corvanta.exe
console=$build/bin/corvanta.com
for program in "$exe" "$console"; do
    [ -f "$program" ] || { echo "windows-package: no $program: build the Windows station first" >&2; exit 1; }
done

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
[ -n "$version" ] || version=$(sed -n 's/^project(Corvanta VERSION \([0-9.]*\).*/\1/p' "$repo/CMakeLists.txt")
version4=$(echo "$version.0.0.0" | cut -d. -f1-4)

out=$build/package
stage=$out/corvanta-$version
rm -rf "$out"
mkdir -p "$stage/platforms" "$stage/styles"
cp "$exe" "$console" "$stage/"
cp "$qt/plugins/platforms/qwindows.dll" "$qt/plugins/platforms/qoffscreen.dll" "$stage/platforms/"
cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$stage/styles/"
# The licence as Windows' Notepad shows it: CR LF.
sed 's/\r*$/\r/' "$repo/LICENSE" >"$stage/LICENSE.txt"
# For one who unpacked the zip, and a commented example of the settings.
sed -e 's/\r*$/\r/' -e "s/@VERSION@/$version/g" "$repo/packaging/windows/README.txt" >"$stage/README.txt"
sed 's/\r*$/\r/' "$repo/packaging/windows/Corvanta.ini" >"$stage/Corvanta.ini"

# Every DLL the staged files import, and theirs, until nothing new comes.
search="$qt/bin /usr/lib/gcc/x86_64-w64-mingw32/12-posix /usr/x86_64-w64-mingw32/lib $cache/mosquitto-2.0.11/bin $build/bin"
find_dll() {
    for folder in $search; do
        found=$(find "$folder" -maxdepth 1 -iname "$1" 2>/dev/null | head -n 1)
        [ -n "$found" ] && { echo "$found"; return 0; }
    done
    return 1
}
system=""
pending=$(find "$stage" -iname '*.exe' -o -iname '*.com' -o -iname '*.dll')
while [ -n "$pending" ]; do
    next=""
    for file in $pending; do
        for dll in $(x86_64-w64-mingw32-objdump -p "$file" | sed -n 's/^[[:space:]]*DLL Name: //p'); do
            [ -n "$(find "$stage" -maxdepth 1 -iname "$dll")" ] && continue
            if path=$(find_dll "$dll"); then
                cp "$path" "$stage/"
                next="$next $stage/$(basename "$path")"
            else
                case " $system " in *" $dll "*) ;; *) system="$system $dll" ;; esac
            fi
        done
    done
    pending=$next
done
echo "windows-package: from Windows itself:$system"

unstripped=$(du -sk "$stage" | cut -f1)
mkdir -p "$out/symbols"
for program in "$stage"/corvanta.exe "$stage"/corvanta.com; do
    name=$(basename "$program")
    x86_64-w64-mingw32-objcopy --only-keep-debug "$program" "$out/symbols/$name.debug"
    x86_64-w64-mingw32-strip --strip-all "$program"
    (cd "$out/symbols" && x86_64-w64-mingw32-objcopy --add-gnu-debuglink="$name.debug" "$program")
done
find "$stage" -iname '*.dll' -exec x86_64-w64-mingw32-strip --strip-unneeded {} +
echo "windows-package: staged $(( unstripped / 1024 )) MB, stripped $(( $(du -sk "$stage" | cut -f1) / 1024 )) MB"

# What the installer puts where, and what its uninstaller takes away again.
files=$out/files.nsh
unfiles=$out/unfiles.nsh
: >"$files"
: >"$unfiles"
(cd "$stage" && find . -type d | sort) | while read -r dir; do
    rel=${dir#./}
    target='$INSTDIR'
    [ "$rel" = "." ] || target="\$INSTDIR\\$(printf '%s' "$rel" | tr / '\\')"
    # printf, not echo: dash's echo takes "\c" in "$INSTDIR\corvanta.exe" for an escape.
    printf 'SetOutPath "%s"\n' "$target" >>"$files"
    (cd "$stage/$dir" && find . -maxdepth 1 -type f | sort) | while read -r file; do
        name=${file#./}
        printf 'File "%s"\n' "$stage/$rel/$name" | sed 's|/\./|/|' >>"$files"
        printf 'Delete "%s\\%s"\n' "$target" "$name" >>"$unfiles"
    done
done
# Folders deepest first; RMDir leaves one that still holds something.
(cd "$stage" && find . -mindepth 1 -type d | sort -r) | while read -r dir; do
    printf 'RMDir "$INSTDIR\\%s"\n' "$(printf '%s' "${dir#./}" | tr / '\\')" >>"$unfiles"
done
echo 'SetOutPath "$INSTDIR"' >>"$files"

setup=$out/corvanta-$version-setup.exe
makensis -V2 -DVERSION="$version" -DVERSION4="$version4" -DSTAGE="$stage" -DFILES="$files" -DUNFILES="$unfiles" \
    -DICON="$repo/src/app/windows/corvanta.ico" -DOUTFILE="$setup" "$repo/packaging/windows/corvanta.nsi"
zip=$out/corvanta-$version-windows-x86_64.zip
(cd "$out" && zip -qr -9 "$zip" "corvanta-$version")
ls -l "$setup" "$zip"
