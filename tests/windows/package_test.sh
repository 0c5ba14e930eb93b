#!/bin/sh
# The Windows installer end to end under wine: scripts/windows-package.sh on
# a build folder whose corvanta.exe is a stand-in importing what the station
# imports; setup.exe /S installs it, the installed program starts with
# nothing but the installed files, the uninstaller removes the program and
# its Start-menu entry and leaves the logs and the settings; the zip holds
# the same program. What is shipped is stripped, with the programs' symbols
# kept beside the package; the program carries its icon and version; the
# uninstall entry its size. While the installed program runs, neither the
# installer nor the uninstaller changes anything: each says why and exits 2.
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
fail() {
    echo "package_test: $*" >&2
    # Ends an installed program the test left running.
    [ -d "$work/wine/drive_c" ] && : >"$work/wine/drive_c/end.txt"
    exit 1
}

build=$work/build
mkdir -p "$build/bin"
version=$(sed -n 's/^project(Corvanta VERSION \([0-9.]*\).*/\1/p' "$repo/CMakeLists.txt")
echo "CMAKE_PROJECT_VERSION:STATIC=$version" >"$build/CMakeCache.txt"
# The station's own resource file: its icon and version information.
sed -e "s|@CORVANTA_ICO@|$repo/src/app/windows/corvanta.ico|" -e "s|@PROJECT_VERSION@|$version|g" \
    -e "s|@CORVANTA_VERSION_COMMAS@|$(echo "$version.0.0.0" | cut -d. -f1-4 | tr . ,)|g" \
    "$repo/src/app/windows/corvanta.rc.in" >"$build/corvanta.rc"
x86_64-w64-mingw32-windres "$build/corvanta.rc" -O coff -o "$build/corvanta.res.o"
# With debug information, as the station is built, so that stripping shows.
x86_64-w64-mingw32-g++-posix -std=c++20 -O1 -g -Wno-attributes -DUNICODE -D_UNICODE -I"$qt/include" \
    -I"$qt/include/QtCore" -I"$qt/include/QtGui" -I"$qt/include/QtWidgets" -I"$qt/include/QtSerialPort" \
    -I"$mosquitto/include" -o "$build/bin/corvanta.exe" "$repo/tests/windows/package_stand_in.cpp" "$build/corvanta.res.o" \
    -L"$qt/lib" -L"$mosquitto/lib" -lQt6Widgets -lQt6Gui -lQt6SerialPort -lQt6Core -lmosquitto
cp "$build/bin/corvanta.exe" "$build/bin/corvanta.com"

"$repo/scripts/windows-package.sh" "$build"
setup=$build/package/corvanta-$version-setup.exe
zip=$build/package/corvanta-$version-windows-x86_64.zip
[ -f "$setup" ] && [ -f "$zip" ] || fail "no installer or zip"

export WINEPREFIX=$work/wine WINEDEBUG=-all
unset WINEPATH QT_PLUGIN_PATH QT_QPA_PLATFORM 2>/dev/null || true
c=$WINEPREFIX/drive_c
wine "$setup" /S >"$work/wine.log" 2>&1
wineserver -w
installed="$c/Program Files/Corvanta"
menu="$c/ProgramData/Microsoft/Windows/Start Menu/Programs/Corvanta"
for file in corvanta.exe corvanta.com uninstall.exe LICENSE.txt README.txt Corvanta.ini Qt6Core.dll Qt6Widgets.dll Qt6SerialPort.dll libmosquitto.dll \
            libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll platforms/qwindows.dll platforms/qoffscreen.dll \
            styles/qwindowsvistastyle.dll; do
    [ -f "$installed/$file" ] || fail "not installed: $file"
done
[ -f "$menu/Corvanta.lnk" ] || fail "no Start-menu entry"
wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Corvanta' /v DisplayVersion 2>/dev/null |
    grep -q "$version" || fail "no uninstall entry for $version"

key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Corvanta'
estimated=$(wine reg query "$key" /v EstimatedSize 2>/dev/null | sed -n 's/.*REG_DWORD[[:space:]]*0x\([0-9a-fA-F]*\).*/\1/p')
used=$(du -sk "$installed" | cut -f1)
[ -n "$estimated" ] && [ $((0x$estimated)) -gt $((used * 9 / 10)) ] && [ $((0x$estimated)) -lt $((used * 11 / 10)) ] ||
    fail "EstimatedSize ${estimated:-missing} (hex KB) for $used KB installed"

# Shipped without debug information; the symbols stay beside the package,
# linked from the program they belong to.
for file in corvanta.exe corvanta.com libstdc++-6.dll Qt6Core.dll; do
    ! x86_64-w64-mingw32-objdump -h "$installed/$file" | grep -q '\.debug_' || fail "$file is shipped with debug information"
done
x86_64-w64-mingw32-objdump -h "$build/package/symbols/corvanta.exe.debug" | grep -q '\.debug_info' ||
    fail "no symbols kept for corvanta.exe"
x86_64-w64-mingw32-objdump -s -j .gnu_debuglink "$installed/corvanta.exe" | grep -q 'corvanta.exe.deb' ||
    fail "corvanta.exe does not name its symbols"
# The icon and the version Explorer shows.
python3 - "$installed/corvanta.exe" "$version" <<'PY' || fail "corvanta.exe lacks its icon or version information"
import sys
data = open(sys.argv[1], "rb").read()
sys.exit(0 if all(text.encode("utf-16-le") in data for text in ("ProductVersion", sys.argv[2], "corvanta.exe"))
         and b"\x89PNG" in data else 1)
PY
# A zip user reads README.txt in Notepad: CR LF, the version, what to run.
grep -q "^Corvanta $version for Windows$(printf '\r')\$" "$installed/README.txt" &&
    grep -q "Run corvanta.com" "$installed/README.txt" || fail "README.txt: $(head -n 1 "$installed/README.txt")"

# While the station runs, the installer and the uninstaller change nothing,
# say why and exit 2: from the installed folder, windowed or on a console.
# (The uninstaller runs in place, "_?=", to give its own exit status: started
# plainly it hands over to a copy of itself and exits 0 at once. "_?=" must
# be followed by the folder unquoted, which only a batch file passes on.)
printf '@"C:\\Program Files\\Corvanta\\uninstall.exe" /S _?=C:\\Program Files\\Corvanta\r\n@exit %%ERRORLEVEL%%\r\n' \
    >"$c/uninstall-in-place.bat"
refused() {
    what=$1
    shift
    status=0
    wine "$@" >"$work/refused.out" 2>"$work/refused.err" || status=$?
    [ "$status" = 2 ] || fail "the $what with $program running: exit status $status, not 2"
    grep -q "Corvanta is running (C:\\\\Program Files\\\\Corvanta\\\\$program)" "$work/refused.out" "$work/refused.err" ||
        fail "the $what with $program running did not say why: $(cat "$work/refused.out" "$work/refused.err")"
    [ -f "$installed/corvanta.exe" ] && [ -f "$installed/uninstall.exe" ] || fail "the $what removed files while $program ran"
    wine reg query "$key" /v DisplayVersion >/dev/null 2>&1 || fail "the $what removed the uninstall entry while $program ran"
}
for program in corvanta.exe corvanta.com; do
    rm -f "$c/running.txt" "$c/end.txt"
    wine "C:\\Program Files\\Corvanta\\$program" -platform offscreen 'C:\running.txt' 'C:\end.txt' >>"$work/wine.log" 2>&1 &
    running=$!
    for _ in $(seq 600); do [ -s "$c/running.txt" ] && break; sleep 0.2; done
    [ -s "$c/running.txt" ] || fail "the installed $program did not start"
    refused installer "$setup" /S
    refused uninstaller cmd /c 'C:\uninstall-in-place.bat'
    : >"$c/end.txt"
    wait "$running" || true
done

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
