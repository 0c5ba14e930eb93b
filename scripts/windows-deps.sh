#!/bin/sh
# The Windows station's third-party C library that Debian does not ship for
# MinGW: libmosquitto, the site bus's client, built once from Debian
# bookworm's source package with the MinGW-w64 cross compiler into a cache
# folder. Later runs find it there and do nothing.
#
#   scripts/windows-deps.sh                       build (or find) it; prints the prefix
#   WINDOWS_DEPS_LIB=1 . scripts/windows-deps.sh  only define the functions (for
#                                                 scripts/windows.sh: windows_deps_mosquitto)
#
# The prefix holds include/mosquitto.h, lib/libmosquitto.dll.a,
# bin/libmosquitto.dll and lib/pkgconfig/libmosquitto.pc (for
# pkg_check_modules with PKG_CONFIG_LIBDIR pointing there).
#
# No TLS: the Windows station talks plain mqtt:// only. OpenSSL for MinGW
# would add a 15-minute build on two cores and some 8 MB of DLLs to keep up to
# date for security fixes by hand; a site that needs its bus encrypted runs
# the broker's TLS listener for the Linux stations and a plain listener bound
# to the station network for the Windows ones. See the README, "On Windows".
#
# Environment: CORVANTA_WIN_CACHE (default ~/.cache/corvanta-win, as scripts/windows.sh).
MOSQUITTO_VERSION=2.0.11

windows_deps_cache() {
    echo "${CORVANTA_WIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/corvanta-win}"
}

# Debian's source package, through apt with a private sources list so the
# machine's own apt configuration stays as it is.
windows_deps_fetch_source() (
    set -e
    # $1: package, $2: folder to download into
    state="$2/apt"
    mkdir -p "$state/lists/partial" "$state/archives/partial" "$state/etc/sources.list.d" "$state/etc/preferences.d"
    cat >"$state/etc/sources.list" <<EOF
deb-src http://deb.debian.org/debian bookworm main
EOF
    opts="-o Dir::Etc::SourceList=$state/etc/sources.list -o Dir::Etc::SourceParts=$state/etc/sources.list.d
          -o Dir::Etc::Preferences=$state/etc/preferences -o Dir::Etc::PreferencesParts=$state/etc/preferences.d
          -o Dir::State::Lists=$state/lists -o Dir::Cache::Archives=$state/archives
          -o Debug::NoLocking=1 -o APT::Sandbox::User=root"
    # shellcheck disable=SC2086
    apt-get $opts -qq update
    # shellcheck disable=SC2086
    (cd "$2" && apt-get $opts -qq source --download-only "$1")
)

# Builds libmosquitto (the C client library only: no broker, no clients, no
# threads, since the station drives the socket from its own loop) and prints
# the install prefix.
windows_deps_mosquitto() (
    set -e
    cache=$(windows_deps_cache)
    prefix="$cache/mosquitto-$MOSQUITTO_VERSION"
    if [ -f "$prefix/lib/pkgconfig/libmosquitto.pc" ]; then
        echo "$prefix"
        return 0
    fi
    work="$cache/src"
    mkdir -p "$work"
    orig="$work/mosquitto_$MOSQUITTO_VERSION.orig.tar.gz"
    if [ ! -f "$orig" ]; then
        windows_deps_fetch_source mosquitto "$work" >&2
    fi
    [ -f "$orig" ] || { echo "windows-deps: $orig was not fetched" >&2; return 1; }
    src="$work/mosquitto-$MOSQUITTO_VERSION"
    rm -rf "$src" "$work/build-mosquitto"
    tar xzf "$orig" -C "$work"
    # Debian's patches carry the security fixes made since 2.0.11, the
    # client library's among them (a SUBACK without reason codes).
    debian=$(ls "$work"/mosquitto_"$MOSQUITTO_VERSION"-*.debian.tar.xz | tail -n 1)
    tar xJf "$debian" -C "$src"
    grep -v '^#' "$src/debian/patches/series" | while read -r patch; do
        [ -n "$patch" ] || continue
        patch -d "$src" -p1 -s --no-backup-if-mismatch <"$src/debian/patches/$patch"
    done
    toolchain="$work/mingw-w64.cmake"
    cat >"$toolchain" <<'EOF'
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
EOF
    cmake -S "$src" -B "$work/build-mosquitto" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DWITH_TLS=OFF -DWITH_TLS_PSK=OFF -DWITH_THREADING=OFF -DWITH_CJSON=OFF -DWITH_SRV=OFF \
        -DWITH_BROKER=OFF -DWITH_APPS=OFF -DWITH_CLIENTS=OFF -DWITH_PLUGINS=OFF -DWITH_LIB_CPP=OFF \
        -DWITH_STATIC_LIBRARIES=OFF -DDOCUMENTATION=OFF >&2
    cmake --build "$work/build-mosquitto" -j2 --target libmosquitto >&2
    mkdir -p "$prefix/include" "$prefix/lib/pkgconfig" "$prefix/bin"
    cp "$src/include/mosquitto.h" "$src/include/mqtt_protocol.h" "$prefix/include/"
    cp "$work/build-mosquitto/lib/libmosquitto.dll" "$prefix/bin/"
    cp "$work/build-mosquitto/lib/libmosquitto.dll.a" "$prefix/lib/"
    cat >"$prefix/lib/pkgconfig/libmosquitto.pc" <<EOF
prefix=$prefix
Name: libmosquitto
Description: mosquitto MQTT client library (MinGW, Debian's patches, no TLS)
Version: $MOSQUITTO_VERSION
Cflags: -I\${prefix}/include
Libs: -L\${prefix}/lib -lmosquitto
EOF
    rm -rf "$work/build-mosquitto" "$src"
    echo "$prefix"
)

if [ -z "${WINDOWS_DEPS_LIB:-}" ]; then
    set -eu
    windows_deps_mosquitto
fi
