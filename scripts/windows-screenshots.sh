#!/usr/bin/env bash
# The windowed Windows station under wine on a virtual display, its demo
# operator saving pictures of its windows; the main window and the status
# window go to docs/screenshots/windows-*.png. Needs both builds:
# scripts/build.sh (the simulator) and scripts/windows.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
qt=${CORVANTA_QT_MINGW:-${XDG_CACHE_HOME:-$HOME/.cache}/corvanta-win/qt6-mingw}
work=$(mktemp -d /tmp/corvanta-winshots-XXXXXX)
trap 'kill "$sim" 2>/dev/null || true; rm -rf "$work"' EXIT
export WINEPREFIX=$root/build-windows/wineprefix WINEDEBUG=-all QT_PLUGIN_PATH=$qt/plugins
export WINEPATH="$qt/bin;/usr/lib/gcc/x86_64-w64-mingw32/12-posix;/usr/x86_64-w64-mingw32/lib"
build/bin/corvanta-unitsim --link "$work/sim.lnk" --demo >"$work/sim.log" 2>&1 &
sim=$!
for _ in $(seq 100); do [ -e "$work/sim.lnk" ] && break; sleep 0.05; done
# COM9 is the simulator's link; the wine server reads the mapping when it starts.
wine reg add 'HKLM\Software\Wine\Ports' /v COM9 /t REG_SZ /d "$work/sim.lnk" /f >/dev/null 2>&1
wineserver -k >/dev/null 2>&1 || true
wineserver -w >/dev/null 2>&1 || true
mkdir -p "$work/shots"
printf '[Ports]\r\nCom1=COM9\r\n[Logs]\r\nFolder=Z:%s\r\n[Station]\r\nPort=1\r\nRange=32\r\nTiming=Xp\r\n' \
  "$(echo "$work/logs" | tr / '\\')" >"$work/station.conf"
CORVANTA_DEMO_AUTOPILOT=1 CORVANTA_DEMO_RANGE=32 CORVANTA_DEMO_UNITS=03,07,12,20 \
CORVANTA_DEMO_SHOTS="Z:$(echo "$work/shots" | tr / '\\')" CORVANTA_DEMO_SECONDS=20 \
  timeout 120 xvfb-run -a -s "-screen 0 1280x960x24" bash -c \
  'wineserver -p10 >/dev/null 2>&1; wine "$0" --settings "$1" >/dev/null 2>&1; wineserver -k' \
  "$root/build-windows/bin/corvanta-demo.exe" "Z:$(echo "$work/station.conf" | tr / '\\')"
cp "$work/shots/main-window.png" docs/screenshots/windows-main-window.png
cp "$work/shots/status-32.png" docs/screenshots/windows-status-32.png
ls -l docs/screenshots/windows-*.png
