#!/usr/bin/env bash
# Cross-builds the station for 64-bit Windows into build-windows/ and, with
# "test", runs its tests under wine (the simulator and the reference station
# come from the Linux build in build/, which scripts/build.sh makes). Needs a Qt for MinGW-w64: $CORVANTA_QT_MINGW
# (an unpacked Qt or its tarball), else one unpacked before into the cache
# folder, else the tarball in ../shared/windows/ beside the repository. Without
# one it says so and succeeds. RE2, GoogleTest and libmosquitto
# (scripts/windows-deps.sh) are built for Windows into the cache folder once.
#   scripts/windows.sh [build|test]   (build is the default)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
WHAT=${1:-build}
CACHE=${XDG_CACHE_HOME:-$HOME/.cache}/corvanta-win
QT=$CACHE/qt6-mingw
DEPS=$CACHE/deps
BUILD=$ROOT/build-windows
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
mkdir -p "$CACHE"

# --- the Qt for MinGW ------------------------------------------------------
find_qt_tarball() {
  local common
  common=$(git rev-parse --path-format=absolute --git-common-dir 2>/dev/null || true)
  for dir in "$ROOT/../shared/windows" ${common:+"$(dirname "$common")/../shared/windows"}; do
    for f in "$dir"/qt6*-mingw-w64-x86_64.tar.xz; do
      [ -f "$f" ] && { echo "$f"; return; }
    done
  done
}
if [ -n "${CORVANTA_QT_MINGW:-}" ] && [ -d "$CORVANTA_QT_MINGW/lib/cmake/Qt6" ]; then
  QT=$CORVANTA_QT_MINGW
elif [ ! -d "$QT/lib/cmake/Qt6" ]; then
  tarball=${CORVANTA_QT_MINGW:-$(find_qt_tarball)}
  if [ -z "$tarball" ] || [ ! -f "$tarball" ]; then
    echo "Windows: no Qt for MinGW, skipped"
    exit 0
  fi
  echo "Unpacking $tarball into $CACHE"
  tar xJf "$tarball" -C "$CACHE"
fi
QT=$(cd "$QT" && pwd)
for tool in x86_64-w64-mingw32-g++-posix wine; do
  if ! command -v "$tool" >/dev/null; then
    echo "Windows: $tool is missing (scripts/setup.sh installs it)" >&2
    exit 1
  fi
done

TOOLCHAIN=(-DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64.cmake" -DQT_MINGW_PREFIX="$QT" -DCORVANTA_WIN_DEPS="$DEPS")

# --- RE2 and GoogleTest for Windows, once -----------------------------------
build_re2() {
  local src=$CACHE/src
  mkdir -p "$src" "$CACHE/apt/lists/partial"
  if ! ls "$src"/re2_*.orig.tar.* >/dev/null 2>&1; then
    # Debian's source of RE2 through a private list of sources, so the
    # machine's own apt configuration is left as it is.
    echo "deb-src http://deb.debian.org/debian bookworm main" >"$CACHE/apt/sources.list"
    local apt=(-q -o Dir::Etc::sourcelist="$CACHE/apt/sources.list" -o Dir::Etc::sourceparts=-
               -o Dir::State::Lists="$CACHE/apt/lists" -o APT::Get::List-Cleanup=0)
    apt-get "${apt[@]}" update >/dev/null
    (cd "$src" && apt-get "${apt[@]}" source --download-only re2 >/dev/null)
  fi
  rm -rf "$src/re2" && mkdir -p "$src/re2"
  tar xf "$src"/re2_*.orig.tar.* -C "$src/re2" --strip-components=1
  # Debian's source leaves out the generated tables: made here as Debian's
  # build makes them, from the machine's Unicode data (package unicode-data).
  (cd "$src/re2/re2" &&
    sed -i -e 's|^_UNICODE_DIR = .*|_UNICODE_DIR = "/usr/share/unicode"|' \
           -e 's|^from six.moves import urllib|import urllib.request|' unicode.py &&
    perl make_perl_groups.pl >perl_groups.cc &&
    python3 make_unicode_casefold.py >unicode_casefold.cc &&
    python3 make_unicode_groups.py >unicode_groups.cc)
  cmake -S "$src/re2" -B "$src/re2-build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${TOOLCHAIN[@]}" \
    -DCMAKE_INSTALL_PREFIX="$DEPS" -DRE2_BUILD_TESTING=OFF -DBUILD_SHARED_LIBS=OFF >/dev/null
  cmake --build "$src/re2-build" -j2 --target install >/dev/null
  mkdir -p "$DEPS/lib/pkgconfig"
  cat >"$DEPS/lib/pkgconfig/re2.pc" <<EOF
Name: re2
Description: RE2 for Windows
Version: 2022.06.01
Cflags: -I$DEPS/include
Libs: -L$DEPS/lib -lre2
EOF
}
build_gtest() {
  cmake -S /usr/src/googletest -B "$CACHE/src/gtest-build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${TOOLCHAIN[@]}" \
    -DCMAKE_INSTALL_PREFIX="$DEPS" -DBUILD_SHARED_LIBS=OFF -Dgtest_disable_pthreads=OFF >/dev/null
  cmake --build "$CACHE/src/gtest-build" -j2 --target install >/dev/null
}
[ -f "$DEPS/lib/pkgconfig/re2.pc" ] || { echo "Building RE2 for Windows"; build_re2; }
[ -f "$DEPS/lib/cmake/GTest/GTestConfig.cmake" ] || { echo "Building GoogleTest for Windows"; build_gtest; }
# libmosquitto, the site bus's client: built once by windows-deps.sh into the same cache.
MOSQUITTO=$(CORVANTA_WIN_CACHE=$CACHE WINDOWS_DEPS_LIB=1 sh -c '. scripts/windows-deps.sh && windows_deps_mosquitto')

# --- the station -------------------------------------------------------------
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$QT/lib/cmake/Qt6/qt.toolchain.cmake" \
  -DQT_CHAINLOAD_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64.cmake" -DQT_MINGW_PREFIX="$QT" -DCORVANTA_WIN_DEPS="$DEPS" \
  -DCORVANTA_WIN_MOSQUITTO="$MOSQUITTO" -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCORVANTA_BENCH=OFF -DCORVANTA_CORE_ONLY=OFF -DCORVANTA_ENGINE_ONLY=OFF \
  ${CORVANTA_WIN_CMAKE_ARGS:-} >/dev/null
start=$(date +%s)
cmake --build "$BUILD" -j2
echo "Windows build: $(( $(date +%s) - start )) s"

[ "$WHAT" = test ] || exit 0

# --- its tests under wine -----------------------------------------------------
export CORVANTA_QT_MINGW=$QT
exec tests/windows/wine_tests.sh "$BUILD" "$ROOT/build"
