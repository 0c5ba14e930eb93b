#!/usr/bin/env bash
# Runs the Windows build's tests under wine: the core's unit tests, the
# Windows platform pieces' test, the programs at a command prompt, and the headless station on a COM port
# mapped to the simulator (which, with the reference station, comes from the
# Linux build), and the windowed demo working the Remote Keyboard there.
#   tests/windows/wine_tests.sh WINDOWS_BUILD LINUX_BUILD
# Environment: CORVANTA_QT_MINGW, the Qt for MinGW the build was made with.
set -euo pipefail
windows=$(cd "$1" && pwd)
linux=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
qt=${CORVANTA_QT_MINGW:?the Qt for MinGW}
export WINEPREFIX=$windows/wineprefix WINEDEBUG=-all QT_PLUGIN_PATH=$qt/plugins
# libmosquitto's DLL from the prefix the build took it from.
mosquitto=$(sed -n 's/^CORVANTA_WIN_MOSQUITTO:[A-Z]*=//p' "$windows/CMakeCache.txt")
export WINEPATH="$qt/bin;/usr/lib/gcc/x86_64-w64-mingw32/12-posix;/usr/x86_64-w64-mingw32/lib;$mosquitto/bin"
status=0
start=$(date +%s)

echo "== core unit tests under wine"
wine "$windows/bin/corvanta_unit_tests.exe" --gtest_brief=1 >"$windows/unit-tests.log" 2>&1 || status=1
grep -E "^\[  (PASSED|FAILED)  \]|Failure" "$windows/unit-tests.log" | head -40 || true

if [ -x "$windows/bin/tst_windows_platform.exe" ]; then
  echo "== Windows platform pieces under wine"
  # On a pseudo-terminal wine gives the program a console, which Ctrl+C needs.
  (cd "$windows" && rm -f platform-result.txt &&
    script -qec "wine bin/tst_windows_platform.exe -o platform-result.txt,txt" /dev/null >/dev/null 2>&1 </dev/null) ||
    status=1
  grep -E "^(Totals|FAIL)" "$windows/platform-result.txt" 2>/dev/null || status=1
fi

echo "== the programs from a command prompt under wine"
python3 "$here/command_line_test.py" "$windows" || status=1

echo "== the headless station under wine"
python3 "$here/station_test.py" "$windows" "$linux" || status=1

wineserver -k >/dev/null 2>&1 || true
echo "wine tests: $(( $(date +%s) - start )) s"
exit $status
