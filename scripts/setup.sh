#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need; only what is missing.
set -euo pipefail

packages=(
  g++ clang cmake ninja-build ccache pkg-config
  dpkg-dev lintian desktop-file-utils appstream man-db fonts-liberation
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev qt6-multimedia-dev
  libgl-dev libxkbcommon-dev libsystemd-dev
  xvfb xauth poppler-utils fonts-dejavu-core fonts-liberation
  fonts-noto-color-emoji fonts-wqy-microhei
  python3 strace
  systemd passwd
  libmosquitto-dev mosquitto mosquitto-clients openssl
  chromium chromium-driver python3-selenium
  libre2-dev
  libcurl4-openssl-dev python3-aiosmtpd prometheus-alertmanager
)
# The Windows build and its tests under wine, where a Qt for MinGW is at hand
# (as scripts/windows.sh looks for one); unicode-data makes RE2's tables.
qt_mingw() {
  [ -n "${CORVANTA_QT_MINGW:-}" ] && return 0
  [ -d "${XDG_CACHE_HOME:-$HOME/.cache}/corvanta-win/qt6-mingw/lib/cmake/Qt6" ] && return 0
  ls ../shared/windows/qt6*-mingw-w64-x86_64.tar.xz >/dev/null 2>&1
}
if qt_mingw; then
  packages+=(g++-mingw-w64-x86-64-posix wine wine64 unicode-data nsis)
fi
# npm fetches the site console's MQTT client at build time; a Node.js from
# elsewhere brings its own npm, which Debian's package would clash with.
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
