#!/bin/sh
# The Windows installer end to end under wine: scripts/windows-package.sh on
# a build folder whose corvanta.exe is a stand-in importing what the station
# imports; setup.exe /S installs it, the installed program starts with
# nothing but the installed files, the uninstaller removes the program and
# its Start-menu entry and leaves the logs and the settings; the zip holds
# the same program.
#
#   tests/windows/package_test.sh [work folder]   (default: a new temporary one)
set -eu
repo=$(cd "$(dirname "$0")/../.." && pwd)
work=${1:-$(mktemp -d /tmp/corvanta-package-test.XXXXXX)}
# A fresh wine prefix and build each run: nothing of a run before may pass for this one.
rm -rf "$work/wine" "$work/build" "$work/wine.log"
cache=${CORVANTA_WIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/corvanta-win}
qt=${CORVANTA_QT_MINGW:-$cache/qt6-mingw}
if [ ! -d "$qt/include/QtCore" ]; then
    # The Qt for MinGW kept in ../shared/windows/ beside the repository.
    tarball=$(ls "$repo"/../shared/windows/qt6*-mingw-w64-x86_64.tar.xz 2>/dev/null | head -n 1 || true)
    [ -n "$tarball" ] || { echo "package_test: no Qt for MinGW, skipped"; exit 77; }
    mkdir -p "$cache" && tar xJf "$tarball" -C "$cache"
    qt=$cache/qt6-mingw
fi
mosquitto=$(WINDOWS_DEPS_LIB=1 . "$repo/scripts/windows-deps.sh" && windows_deps_mosquitto)
fail() { echo "package_test: $*" >&2; exit 1; }

build=$work/build
mkdir -p "$build/bin"
version=$(sed -n 's/^project(Corvanta VERSION \([0-9.]*\).*/\1/p' "$repo/CMakeLists.txt")
echo "CMAKE_PROJECT_VERSION:STATIC=$version" >"$build/CMakeCache.txt"
# With debug information, as a build has it: the package must leave it out.
x86_64-w64-mingw32-g++-posix -std=c++20 -O1 -g -Wno-attributes -DUNICODE -D_UNICODE -I"$qt/include" \
    -I"$qt/include/QtCore" -I"$qt/include/QtGui" -I"$qt/include/QtWidgets" -I"$qt/include/QtSerialPort" \
    -I"$mosquitto/include" -o "$build/bin/corvanta.exe" "$repo/tests/windows/package_stand_in.cpp" \
    -L"$qt/lib" -L"$mosquitto/lib" -lQt6Widgets -lQt6Gui -lQt6SerialPort -lQt6Core -lmosquitto

"$repo/scripts/windows-package.sh" "$build"
setup=$build/package/corvanta-$version-setup.exe
zip=$build/package/corvanta-$version-windows-x86_64.zip
[ -f "$setup" ] && [ -f "$zip" ] || fail "no installer or zip"
# Shipped stripped; the symbols kept beside the build, and the program linked to them.
has_debug() { x86_64-w64-mingw32-objdump -h "$1" | grep -q '\.debug_info'; }
has_debug "$build/bin/corvanta.exe" || fail "the stand-in has no debug information to strip"
for file in $(find "$build/package/corvanta-$version" -iname '*.exe' -o -iname '*.dll'); do
    ! has_debug "$file" || fail "shipped with debug information: ${file#$build/package/}"
done
has_debug "$build/symbols/corvanta.exe.debug" || fail "no symbols kept for corvanta.exe"
x86_64-w64-mingw32-objdump -h "$build/package/corvanta-$version/corvanta.exe" | grep -q '\.gnu_debuglink' ||
    fail "corvanta.exe does not point at its symbols"

export WINEPREFIX=$work/wine WINEDEBUG=-all
unset WINEPATH QT_PLUGIN_PATH QT_QPA_PLATFORM 2>/dev/null || true
c=$WINEPREFIX/drive_c
wine "$setup" /S >"$work/wine.log" 2>&1
wineserver -w
installed="$c/Program Files/Corvanta"
menu="$c/ProgramData/Microsoft/Windows/Start Menu/Programs/Corvanta"
for file in corvanta.exe uninstall.exe LICENSE.txt Qt6Core.dll Qt6Widgets.dll Qt6SerialPort.dll libmosquitto.dll \
            libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll platforms/qwindows.dll platforms/qoffscreen.dll \
            styles/qwindowsvistastyle.dll; do
    [ -f "$installed/$file" ] || fail "not installed: $file"
done
[ -f "$menu/Corvanta.lnk" ] || fail "no Start-menu entry"
wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Corvanta' /v DisplayVersion 2>/dev/null |
    grep -q "$version" || fail "no uninstall entry for $version"
# The size Apps shows: what was installed, in KiB, within a tenth.
estimated=$(wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Corvanta' /v EstimatedSize \
    2>/dev/null | tr -d '\r' | sed -n 's/.*REG_DWORD[[:space:]]*0x\([0-9a-fA-F]*\).*/\1/p')
[ -n "$estimated" ] || fail "no EstimatedSize in the uninstall entry"
estimated=$(printf '%d' "0x$estimated")
on_disk=$(du -sk "$installed" | cut -f1)
[ $((estimated * 10)) -ge $((on_disk * 9)) ] && [ $((estimated * 10)) -le $((on_disk * 11)) ] ||
    fail "EstimatedSize is $estimated KiB, installed $on_disk KiB"

# The program runs from its folder alone: no WINEPATH, no plugin path.
wine "C:\\Program Files\\Corvanta\\corvanta.exe" -platform offscreen 'C:\started.txt' >>"$work/wine.log" 2>&1
grep -q "platform=offscreen style=windowsvista mosquitto=2.0 ports=listed" "$c/started.txt" ||
    fail "the installed program did not start with its own files: $(cat "$c/started.txt" 2>/dev/null)"

# What the station wrote while it ran: logs, its journal, the operator's settings.
user=$(ls "$c/users" | grep -v -x Public | head -n 1)
mkdir -p "$c/Logfiles/12-14-2026" "$c/Logfiles/Events" "$c/users/$user/AppData/Roaming/Corvanta"
printf 'Fire\r\n' >"$c/Logfiles/12-14-2026/Address05.txt"
printf 'STATION-START\r\n' >"$c/Logfiles/Events/journal.txt"
printf '[Station]\r\nPort=5\r\n' >"$c/users/$user/AppData/Roaming/Corvanta/Corvanta.ini"

wine "C:\\Program Files\\Corvanta\\uninstall.exe" /S >>"$work/wine.log" 2>&1
wineserver -w
[ ! -e "$installed" ] || fail "left behind: $(cd "$installed" && find . | tr '\n' ' ')"
[ ! -e "$menu" ] || fail "the Start-menu entry is left"
[ "$(cat "$c/Logfiles/12-14-2026/Address05.txt")" = "$(printf 'Fire\r')" ] || fail "a log was touched"
[ -f "$c/Logfiles/Events/journal.txt" ] || fail "the journal was removed"
[ -f "$c/users/$user/AppData/Roaming/Corvanta/Corvanta.ini" ] || fail "the settings were removed"
if wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Corvanta' >/dev/null 2>&1; then
    fail "the uninstall entry is left"
fi

unzip -l "$zip" | grep -q "corvanta-$version/platforms/qwindows.dll" || fail "the zip lacks the platform plugin"
unzip -l "$zip" | grep -q "corvanta-$version/corvanta.exe" || fail "the zip lacks the program"
echo "package_test: installed, started, uninstalled with the logs and settings left; $(du -h "$setup" | cut -f1) setup, $(du -h "$zip" | cut -f1) zip"
