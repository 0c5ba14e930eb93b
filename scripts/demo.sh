#!/usr/bin/env bash
# Starts the station against the unit simulator's demo (quiet units, some
# reporting lines, one unit going into alarm and out again), in a demo
# configuration of its own under build/demo: Com1 is the simulator's
# pseudo-terminal and the logs go to build/demo/logs (CORVANTA_DEMO_LOGS
# names another folder). The operator's own settings are never read or written.
#
# With a display the station starts as usual and the demo ends when it does.
# Without one it runs on a virtual display, plays the operator (confirms the
# settings, opens the status window and a few unit windows), saves pictures
# of the windows, lists the day's log files and ends by itself.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
build="${CORVANTA_BUILD_DIR:-$root/build}"  # another build tree, for a developer
bin="$build/bin"
demo="$build/demo"
seconds="${CORVANTA_DEMO_SECONDS:-25}"
logs="${CORVANTA_DEMO_LOGS:-$demo/logs}"

rm -rf "$demo/config" "$demo/screenshots"
mkdir -p "$demo/config/Corvanta" "$logs"
line="$demo/line"
cat > "$demo/config/Corvanta/Corvanta.conf" <<CONF
[Ports]
Com1=$line
[Logs]
Folder=$logs
CONF
export XDG_CONFIG_HOME="$demo/config"

"$bin/corvanta-unitsim" --link "$line" --demo > "$demo/unitsim.log" 2>&1 &
sim=$!
trap 'kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -e "$line" ] && break; sleep 0.05; done
[ -e "$line" ] || { echo "the unit simulator did not start; see $demo/unitsim.log" >&2; exit 1; }

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  echo "Corvanta demo: choose Com1 and press OK. Logs in $logs"
  "$bin/corvanta"
  exit 0
fi

echo "No display: running the demo on a virtual display for ${seconds} s."
CORVANTA_DEMO_AUTOPILOT=1 CORVANTA_DEMO_RANGE="${CORVANTA_DEMO_RANGE:-32}" \
CORVANTA_DEMO_UNITS="${CORVANTA_DEMO_UNITS:-03,07,12,20}" \
CORVANTA_DEMO_SHOTS="$demo/screenshots" CORVANTA_DEMO_SECONDS="$seconds" \
  timeout $((seconds + 25)) xvfb-run -a -s "-screen 0 1280x960x24" "$bin/corvanta-demo" \
  2> >(grep -v -e 'XDG_RUNTIME_DIR' -e 'PulseAudio' >&2)
echo "Screenshots in $demo/screenshots:"
ls "$demo/screenshots"
echo "Log files of the day in $logs:"
find "$logs" -type f -newer "$demo/config/Corvanta/Corvanta.conf" | sort | while read -r f; do
  printf '  %s (%s lines)\n' "${f#"$logs/"}" "$(wc -l < "$f")"
done
