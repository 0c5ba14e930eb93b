#!/usr/bin/env bash
# Renders every window of the station under a virtual display and saves them
# as PNG files in docs/screenshots (for the docs and for review). Needs a
# build (scripts/build.sh); runs the demo twice, for the 32- and 64-unit ranges.
#
# The pictures show the log folder's default under an operator's home,
# /home/operator/Logfiles, not a build folder: the demo runs in a mount
# namespace of its own with an empty /home, so nothing of the machine's real
# /home is read or written.
set -euo pipefail
cd "$(dirname "$0")/.."
out="$PWD/docs/screenshots"
build="$(cd "${CORVANTA_BUILD_DIR:-build}" && pwd)"
mkdir -p "$out"
seconds="${CORVANTA_DEMO_SECONDS:-25}"

if [ -z "${CORVANTA_SCREENSHOT_HOME:-}" ]; then
  case "$PWD/ $build/" in
    /home/*) echo "the work tree and the build must lie outside /home for the screenshots" >&2; exit 1 ;;
  esac
  userns=()
  [ "$(id -u)" -eq 0 ] || userns=(--map-root-user)
  exec unshare --mount "${userns[@]}" -- bash -c \
    'mount --make-rprivate / && mount -t tmpfs tmpfs /home && mkdir -p /home/operator &&
     CORVANTA_SCREENSHOT_HOME=/home/operator exec "$0"' "$0"
fi

run() {  # range
  env -u DISPLAY -u WAYLAND_DISPLAY HOME="$CORVANTA_SCREENSHOT_HOME" \
    CORVANTA_DEMO_LOGS="$CORVANTA_SCREENSHOT_HOME/Logfiles" CORVANTA_BUILD_DIR="$build" \
    CORVANTA_DEMO_RANGE="$1" CORVANTA_DEMO_SECONDS="$seconds" scripts/demo.sh > /dev/null
}

run 32
cp "$build"/demo/screenshots/*.png "$out/"
run 64
cp "$build"/demo/screenshots/status-64.png "$out/"
ls -l "$out"
