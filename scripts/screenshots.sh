#!/usr/bin/env bash
# Renders every window of the station under a virtual display and saves them
# as PNG files in docs/screenshots (for the docs and for review). Needs a
# build (scripts/build.sh); runs the demo twice, for the 32- and 64-unit ranges.
set -euo pipefail
cd "$(dirname "$0")/.."
out="$PWD/docs/screenshots"
mkdir -p "$out"
seconds="${CORVANTA_DEMO_SECONDS:-25}"

run() {  # range
  env -u DISPLAY -u WAYLAND_DISPLAY CORVANTA_DEMO_RANGE="$1" CORVANTA_DEMO_SECONDS="$seconds" \
    scripts/demo.sh > /dev/null
}

run 32
cp "${CORVANTA_BUILD_DIR:-build}"/demo/screenshots/*.png "$out/"
run 64
cp "${CORVANTA_BUILD_DIR:-build}"/demo/screenshots/status-64.png "$out/"
ls -l "$out"
