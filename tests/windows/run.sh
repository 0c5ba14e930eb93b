#!/bin/sh
# Builds the Windows platform pieces' test with the MinGW-w64 cross compiler
# and runs it under wine; also compiles (without linking) the station's files
# that differ on Windows, so a Linux-only include or call shows up here.
#
#   tests/windows/run.sh [output folder]     (default /tmp/corvanta-wintest)
#
# Environment: CORVANTA_QT_MINGW (default ~/.cache/corvanta-win/qt6-mingw, where
# scripts/windows.sh unpacks it), WINEPREFIX
# (default: a prefix of its own in the output folder).
set -eu
repo=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-/tmp/corvanta-wintest}
qt=${CORVANTA_QT_MINGW:-${XDG_CACHE_HOME:-$HOME/.cache}/corvanta-win/qt6-mingw}
host=/usr/lib/qt6/libexec
cxx="${CCACHE:-ccache} x86_64-w64-mingw32-g++-posix"
mkdir -p "$out/gen"

# The generated pieces: the version header, the test's moc, the tone resource.
printf '#pragma once\nnamespace corvanta {\ninline constexpr char kVersion[] = "0.0-test";\n}\n' >"$out/gen/corvanta_version.h"
"$host/moc" "$repo/tests/windows/tst_windows_platform.cpp" -o "$out/gen/tst_windows_platform.moc"
"$host/moc" "$repo/src/platform/alarm_beeper.h" -o "$out/gen/moc_alarm_beeper.cpp"
printf '<RCC><qresource prefix="/corvanta/sounds"><file alias="alarm.wav">%s</file></qresource></RCC>\n' \
    "$repo/src/ui/resources/alarm.wav" >"$out/gen/sounds.qrc"
"$host/rcc" --no-zstd --name corvanta_sounds "$out/gen/sounds.qrc" -o "$out/gen/qrc_sounds.cpp"

flags="-std=c++20 -O1 -Wall -Wextra -Wno-attributes -DUNICODE -D_UNICODE -I$repo/src -I$out/gen -I$qt/include
       -I$qt/include/QtCore -I$qt/include/QtGui -I$qt/include/QtWidgets -I$qt/include/QtTest
       -I$qt/include/QtSerialPort -I$qt/include/QtNetwork -I$qt/include/QtPrintSupport"

# Compile only: the files that changed for Windows and depend on the rest
# (the line engine waits for the Win32 serial port, which is built apart).
mosquitto=${CORVANTA_WIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/corvanta-win}/mosquitto-2.0.11/include
for file in src/app/main.cpp src/app/headless.cpp src/app/display_check.cpp src/platform/alarm_beeper.cpp \
            src/platform/settings.cpp src/platform/station_settings.cpp src/platform/system_log.cpp \
            src/platform/port_lock.cpp src/platform/open_failure.cpp src/platform/site_link.cpp \
            src/platform/site_client.cpp src/platform/site_client_watch.cpp; do
    # shellcheck disable=SC2086
    $cxx $flags -I"$mosquitto" -c "$repo/$file" -o "$out/$(basename "$file" .cpp).o"
done
echo "compiled for Windows: the station's platform and app files"

# The core's parts the settings reach, as a library the linker takes from.
rm -f "$out/libcore.a"
for file in "$repo"/src/config/*.cpp "$repo"/src/site/*.cpp "$repo"/src/protocol/*.cpp \
            "$repo"/src/supervision/*.cpp "$repo"/src/link/*.cpp "$repo"/src/monitor/*.cpp; do
    # shellcheck disable=SC2086
    $cxx $flags -c "$file" -o "$out/core-$(basename "$file" .cpp).o"
done
x86_64-w64-mingw32-ar rcs "$out/libcore.a" "$out"/core-*.o

# shellcheck disable=SC2086
$cxx $flags -o "$out/tst_windows_platform.exe" \
    "$repo/tests/windows/tst_windows_platform.cpp" "$out/gen/qrc_sounds.cpp" "$out/gen/moc_alarm_beeper.cpp" \
    "$repo/src/platform/settings.cpp" "$repo/src/platform/open_failure.cpp" \
    "$repo"/src/platform/windows/*.cpp "$repo/src/platform/alarm_beeper.cpp" \
    -L"$out" -lcore -L"$qt/lib" -lQt6Test -lQt6Widgets -lQt6Gui -lQt6Core -lwinmm -ladvapi32 -lws2_32

export WINEPREFIX=${WINEPREFIX:-$out/wine}
export WINEDEBUG=-all
export WINEPATH="$qt/bin;/usr/lib/gcc/x86_64-w64-mingw32/12-posix;/usr/x86_64-w64-mingw32/lib"
export QT_PLUGIN_PATH="$qt/plugins"
cd "$out"
# On a pseudo-terminal wine gives the program a console, which Ctrl+C needs;
# the results go to QtTest's own file, apart from wine's talk.
rm -f result.txt
status=0
script -qec "wine tst_windows_platform.exe -o result.txt,txt" /dev/null >wine.log 2>&1 </dev/null || status=$?
cat result.txt
exit "$status"
