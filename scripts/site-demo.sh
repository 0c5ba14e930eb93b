#!/usr/bin/env bash
# The site console with a private broker: mosquitto on 127.0.0.1 with the
# stations' listener and the console's WebSockets listener (http_dir: the
# built console), and two headless stations ("line-a" and "line-b" of site
# "demo") on the unit simulator's demo. Prints the address to open and runs
# until Ctrl+C (or for CORVANTA_SITE_SECONDS seconds). Everything lives under
# build/site-demo; no setting of the operator's is read or written.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${CORVANTA_BUILD_DIR:-$PWD/build}"
bin="$build/bin"
demo="$build/site-demo"
port="${CORVANTA_SITE_PORT:-18830}"
http="${CORVANTA_CONSOLE_PORT:-19001}"

if [ ! -e "$build/console/mqtt.min.js" ]; then
  echo "The console has no MQTT client: $(cat "$build/console/UNAVAILABLE" 2>/dev/null || echo 'build it first')" >&2
  exit 1
fi
rm -rf "$demo"
mkdir -p "$demo"
cat > "$demo/mosquitto.conf" <<CONF
per_listener_settings false
allow_anonymous true
log_dest file $demo/mosquitto.log
user $(id -un)
listener $port 127.0.0.1
listener $http 127.0.0.1
protocol websockets
http_dir $build/console
CONF
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT INT TERM
mosquitto -c "$demo/mosquitto.conf" &
pids+=($!)

for name in line-a line-b; do
  link="$demo/$name-com1"
  scenario=()
  # line-b: a unit that goes quiet, so that the console shows a silent one too.
  [ "$name" = line-b ] && scenario=(-e '09 wait 5' -e '09 stop')
  "$bin/corvanta-unitsim" --link "$link" --demo "${scenario[@]}" > "$demo/$name-unitsim.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do [ -e "$link" ] && break; sleep 0.05; done
  cat > "$demo/$name.ini" <<CONF
[Station]
Port=1
[Ports]
Com1=$link
[Logs]
Folder=$demo/$name-logs
[Units]
07=Fire panel east
12=Door hall B
[Site]
Broker=mqtt://127.0.0.1:$port
Site=demo
Station=$name
AcceptCommands=true
CONF
  "$bin/corvanta" --headless --settings "$demo/$name.ini" > "$demo/$name.log" 2>&1 &
  pids+=($!)
done

echo "Site console: open http://127.0.0.1:$http/ (stations line-a and line-b of site \"demo\")"
echo "Stations' broker: mqtt://127.0.0.1:$port; logs and settings in $demo. Ctrl+C ends it."
if [ -n "${CORVANTA_SITE_SECONDS:-}" ]; then sleep "$CORVANTA_SITE_SECONDS"; else wait "${pids[0]}"; fi
