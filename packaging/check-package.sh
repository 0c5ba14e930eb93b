#!/usr/bin/env bash
# Builds the Debian package from a built tree and checks it as a site's
# administrator meets it: what it holds, lintian, the desktop entry and the
# AppStream validators, the manual pages, and an installation into a
# throw-away root (maintainer script included) whose programs then run.
#
# usage: packaging/check-package.sh BUILD_DIR VERSION
set -euo pipefail

build=$(realpath "$1")
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The package.
if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  fail "cpack did not make the package"
fi
deb=$work/out/corvanta_${version}_amd64.deb
[ -f "$deb" ] || fail "no $(basename "$deb"); cpack made: $(ls "$work/out")"
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"

# Exactly these files: the programs and what the desktop, man and dpkg read.
icons=usr/share/icons/hicolor
expected=(
  usr/bin/corvanta usr/bin/corvanta-unitsim
  usr/share/applications/corvanta.desktop
  usr/share/metainfo/org.corvanta.Corvanta.metainfo.xml
  usr/share/man/man1/corvanta.1.gz usr/share/man/man1/corvanta-unitsim.1.gz
  usr/share/doc/corvanta/copyright usr/share/doc/corvanta/changelog.gz
  usr/share/doc/corvanta/README.Debian usr/share/doc/corvanta/examples/log-folder.conf
  lib/systemd/system/corvanta-station.service etc/corvanta/station.conf
  usr/bin/corvanta-notify usr/share/man/man1/corvanta-notify.1.gz
  lib/systemd/system/corvanta-notify.service etc/corvanta/notify.conf
  "$icons/scalable/apps/corvanta.svg"
  usr/share/doc/corvanta/examples/mosquitto-console.conf
)
# The console: its page, style, every module the page loads, and its MQTT
# client (fetched from npm at build time). A console that cannot connect is
# no package: a build made without the registry is refused here.
if [ ! -e "$build/console/mqtt.min.js" ]; then
  fail "the console has no MQTT client: $(cat "$build/console/UNAVAILABLE" 2>/dev/null || echo 'mqtt.min.js was not built')"
fi
for page in index.html console.css loader.js main.js store.js lines.js notifier.js view.js format.js render.js connection.js alert.js \
            mqtt.min.js; do
  expected+=("usr/share/corvanta/console/$page")
done
sizes=(16 22 24 32 48 64 128 256)
for side in "${sizes[@]}"; do expected+=("$icons/${side}x${side}/apps/corvanta.png"); done
diff -u <(printf '%s\n' "${expected[@]}" | sort) \
        <(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./||' | sort) \
  || fail "the package's files differ from the expected list (- expected, + packaged)"

control=$(dpkg-deb -f "$deb" Package Version Architecture Depends Recommends)
for field in "Package: corvanta" "Version: $version" "Architecture: amd64"; do
  grep -qx "$field" <<<"$control" || fail "control lacks '$field': $control"
done
# Computed from the binaries, plus the fonts the windows ask for.
for dependency in libqt6widgets6 libqt6serialport6 libqt6multimedia6 libmosquitto1 libc6 fonts-liberation fonts-dejavu-core; do
  grep -q "^Depends:.*\b$dependency\b" <<<"$control" || fail "Depends lacks $dependency: $control"
done
# Unit names in emoji or Chinese, Japanese and Korean need fonts that hold them.
for font in fonts-noto-color-emoji fonts-wqy-microhei; do
  grep -q "^Recommends:.*\b$font\b" <<<"$control" || fail "Recommends lacks $font: $control"
done

# lintian: no errors; whatever else it says is shown.
lintian --fail-on error --display-info "$deb" >"$work/lintian.txt" 2>&1 \
  || { cat "$work/lintian.txt"; fail "lintian found errors"; }
echo "lintian: $(grep -c '^E:' "$work/lintian.txt") errors, $(grep -c '^W:' "$work/lintian.txt") warnings," \
  "$(grep -c '^I:' "$work/lintian.txt") notes"
grep -E '^[EWI]:' "$work/lintian.txt" || true

# What the package holds, checked where dpkg puts it.
tree=$work/tree
dpkg-deb -x "$deb" "$tree"
desktop-file-validate "$tree/usr/share/applications/corvanta.desktop" || fail "desktop-file-validate"
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles | grep -qx /etc/corvanta/station.conf \
  || fail "/etc/corvanta/station.conf is not a conffile"
# The unit as systemd reads it, its program taken from the package.
unit=$work/corvanta-station.service
sed "s|/usr/bin/corvanta|$tree/usr/bin/corvanta|" "$tree/lib/systemd/system/corvanta-station.service" >"$unit"
systemd-analyze verify --man=no "$unit" || fail "systemd-analyze verify found faults in the unit"
exposure=$(systemd-analyze security --offline=true "$unit" 2>/dev/null | grep -o 'Overall exposure level.*')
echo "unit: $exposure"
! grep -qE 'UNSAFE|EXPOSED' <<<"$exposure" || fail "the unit is rated: $exposure"
level=$(grep -oE '[0-9]+\.[0-9]+' <<<"$exposure" | head -1)
awk -v level="$level" 'BEGIN { exit !(level != "" && level <= 3.5) }' || fail "the unit's exposure is $level, above 3.5"
# The documented drop-in for a log folder elsewhere, as systemd reads the unit
# with it (a repeated [Service] section adds to the first).
dropin=$tree/usr/share/doc/corvanta/examples/log-folder.conf
grep -qx 'ReadWritePaths=/srv/corvanta/logs' "$dropin" || fail "the log-folder drop-in does not allow /srv/corvanta/logs"
cat "$unit" "$dropin" >"$work/with-dropin.service"
systemd-analyze verify --man=no "$work/with-dropin.service" || fail "systemd-analyze verify refuses the unit with its drop-in"
for key in "ExecStart=/usr/bin/corvanta --headless --settings /etc/corvanta/station.conf" "User=corvanta" \
           "Restart=on-failure" "ProtectSystem=strict" "ProtectHome=yes" "PrivateTmp=yes" "NoNewPrivileges=yes" \
           "ReadWritePaths=/var/lib/corvanta/Logfiles" "RestartPreventExitStatus=2 3" "UMask=0027" \
           "StateDirectoryMode=0750" "WatchdogSec=30"; do
  grep -qxF "$key" "$tree/lib/systemd/system/corvanta-station.service" || fail "the unit lacks $key"
done
# The notifier's unit, held to the same checks.
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles | grep -qx /etc/corvanta/notify.conf \
  || fail "/etc/corvanta/notify.conf is not a conffile"
notify_unit=$work/corvanta-notify.service
sed "s|/usr/bin/corvanta-notify|$tree/usr/bin/corvanta-notify|" "$tree/lib/systemd/system/corvanta-notify.service" >"$notify_unit"
systemd-analyze verify --man=no "$notify_unit" || fail "systemd-analyze verify found faults in the notifier's unit"
exposure=$(systemd-analyze security --offline=true "$notify_unit" 2>/dev/null | grep -o 'Overall exposure level.*')
echo "notifier unit: $exposure"
! grep -qE 'UNSAFE|EXPOSED' <<<"$exposure" || fail "the notifier's unit is rated: $exposure"
level=$(grep -oE '[0-9]+\.[0-9]+' <<<"$exposure" | head -1)
awk -v level="$level" 'BEGIN { exit !(level != "" && level <= 3.5) }' || fail "the notifier's unit's exposure is $level, above 3.5"
for key in "ExecStart=/usr/bin/corvanta-notify --settings /etc/corvanta/notify.conf" "User=corvanta" \
           "StateDirectory=corvanta-notify" "RestartPreventExitStatus=2" "ProtectSystem=strict"; do
  grep -qxF "$key" "$tree/lib/systemd/system/corvanta-notify.service" || fail "the notifier's unit lacks $key"
done
grep -q '^SERVICE' <(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$tree/usr/share/man/man1/corvanta-notify.1.gz" 2>/dev/null) \
  || fail "corvanta-notify(1) has no SERVICE section"
grep -q '^SERVICE' <(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$tree/usr/share/man/man1/corvanta.1.gz" 2>/dev/null) \
  || fail "corvanta(1) has no SERVICE section"
appstreamcli validate --no-net "$tree/usr/share/metainfo/org.corvanta.Corvanta.metainfo.xml" \
  || fail "appstreamcli validate"
# Across the tree: the metainfo's launchable desktop entry and its icon are found.
appstreamcli validate-tree --no-net "$tree" >/dev/null || fail "appstreamcli validate-tree"
grep -q "<release version=\"$version\"" "$tree/usr/share/metainfo/org.corvanta.Corvanta.metainfo.xml" \
  || fail "the metainfo's release is not $version"
[ "$(zcat "$tree/usr/share/doc/corvanta/changelog.gz" | head -1)" = \
  "corvanta ($version) unstable; urgency=medium" ] || fail "the changelog's entry is not $version"

for side in "${sizes[@]}"; do
  # A PNG's width and height are the big-endian words at bytes 16 and 20.
  read -r w0 w1 w2 w3 h0 h1 h2 h3 < <(od -An -tu1 -j16 -N8 "$tree/$icons/${side}x${side}/apps/corvanta.png")
  width=$(( (w0 << 24) | (w1 << 16) | (w2 << 8) | w3 )) height=$(( (h0 << 24) | (h1 << 16) | (h2 << 8) | h3 ))
  [ "$width" = "$side" ] && [ "$height" = "$side" ] || fail "the ${side}x${side} icon is ${width}x${height}"
done

for page in corvanta corvanta-unitsim; do
  file=$tree/usr/share/man/man1/$page.1.gz
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$file" >"$work/$page.txt" 2>"$work/$page.warnings" \
    || fail "man cannot show $page(1)"
  [ ! -s "$work/$page.warnings" ] || { cat "$work/$page.warnings"; fail "$page(1) has formatting warnings"; }
  grep -q "Corvanta $version" "$work/$page.txt" || fail "$page(1) does not name version $version"
  for section in OPTIONS "EXIT STATUS"; do
    grep -q "^$section" "$work/$page.txt" || fail "$page(1) has no $section section"
  done
done
grep -q 'dialout' "$work/corvanta.txt" || fail "corvanta(1) does not name the dialout group"
# The licence, as Debian's tools read it, and the same as the project's LICENSE.
grep -qx 'License: Apache-2.0' "$tree/usr/share/doc/corvanta/copyright" \
  || fail "the copyright file does not state the licence Apache-2.0"
grep -q '/usr/share/common-licenses/Apache-2.0' "$tree/usr/share/doc/corvanta/copyright" \
  || fail "the copyright file does not point at the licence's text"
grep -q '^ *Apache License$' "$(dirname "$0")/../LICENSE" && grep -q '^ *Version 2.0, January 2004$' "$(dirname "$0")/../LICENSE" \
  || fail "LICENSE is not the Apache License 2.0"
grep -q '<project_license>Apache-2.0</project_license>' "$tree/usr/share/metainfo/org.corvanta.Corvanta.metainfo.xml" \
  || fail "the metainfo does not state the licence"
# Every option a program's --help lists has its entry in the manual page.
for page in corvanta corvanta-unitsim; do
  for option in $("$tree/usr/bin/$page" --help | grep -oE '^ +-(-[a-z][a-z-]*|[a-z])\b' | tr -d ' '); do
    grep -qE "^ +(-[a-z], )?$option( |$)" "$work/$page.txt" || fail "$page(1) does not describe $option"
  done
done
grep -q '^SCENARIO FILES' "$work/corvanta-unitsim.txt" || fail "corvanta-unitsim(1) does not describe scenarios"

for binary in corvanta corvanta-unitsim; do
  if readelf -d "$tree/usr/bin/$binary" | grep -qE 'RPATH|RUNPATH'; then
    fail "$binary carries a library search path: $(readelf -d "$tree/usr/bin/$binary" | grep -E 'RPATH|RUNPATH')"
  fi
  ! grep -qF "$build" "$tree/usr/bin/$binary" || fail "$binary names the build folder $build"
done

# Installed into a throw-away root by dpkg itself, the maintainer script run
# outside a chroot (the root has no shell of its own). The dependencies are
# those of this machine, so they are not looked for in the empty root.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/etc"
touch "$root/var/lib/dpkg/status"
# The accounts of a fresh Debian system, whatever this machine has (the
# package may be installed here, its user in dialout): the root is checked,
# never the host.
printf '%s\n' 'root:x:0:0:root:/root:/bin/bash' 'daemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin' \
  'nobody:x:65534:65534:nobody:/nonexistent:/usr/sbin/nologin' >"$root/etc/passwd"
printf '%s\n' 'root:x:0:' 'daemon:x:1:' 'dialout:x:20:' 'users:x:100:' 'nogroup:x:65534:' >"$root/etc/group"
printf '%s\n' 'root:*:19000:0:99999:7:::' 'daemon:*:19000:0:99999:7:::' 'nobody:*:19000:0:99999:7:::' >"$root/etc/shadow"
printf '%s\n' 'root:*::' 'daemon:*::' 'dialout:*::' 'users:*::' 'nogroup:*::' >"$root/etc/gshadow"
printf '%s\n' 'SYS_UID_MIN 100' 'SYS_UID_MAX 999' 'SYS_GID_MIN 100' 'SYS_GID_MAX 999' 'UID_MIN 1000' 'UID_MAX 60000' \
  'GID_MIN 1000' 'GID_MAX 60000' >"$root/etc/login.defs"
chmod 0640 "$root/etc/shadow" "$root/etc/gshadow"
passwd_before=$(cat /etc/passwd)
cp "$root/etc/group" "$work/group.seeded"
groups_before=$(cat /etc/group)
dpkg_root=(dpkg --root="$root" --log=/dev/null --force-not-root --force-script-chrootless)
"${dpkg_root[@]}" --force-depends -i "$deb" >"$work/install.log" 2>&1 \
  || { cat "$work/install.log"; fail "dpkg could not install the package"; }
"${dpkg_root[@]}" -s corvanta | grep -qx 'Status: install ok installed' || fail "dpkg does not list corvanta as installed"
grep -q 'usermod -a -G [a-z_][a-z0-9_-]* OPERATOR' "$work/install.log" \
  || { cat "$work/install.log"; fail "the installation did not tell how to give access to the serial ports"; }
[ "$(cat /etc/group)" = "$groups_before" ] || fail "installing the package changed /etc/group"
[ "$(cat /etc/passwd)" = "$passwd_before" ] || fail "installing into another root changed /etc/passwd"
grep -q '^corvanta:[^:]*:[0-9]*:[0-9]*:[^:]*:/var/lib/corvanta:/usr/sbin/nologin$' "$root/etc/passwd" \
  || fail "the package made no system user corvanta"
grep -q '^dialout:.*[:,]corvanta\(,\|$\)' "$root/etc/group" || fail "the user corvanta is not in dialout"
[ "$(stat -c %U "$root/var/lib/corvanta/Logfiles" 2>/dev/null || true)" != root ] \
  || fail "the service's log folder does not belong to its user"
# The logs are the group corvanta's to read (operators join it) and no one else's.
ids=$(awk -F: '$1 == "corvanta" { print $3 ":" $4 }' "$root/etc/passwd")
grep -q "^corvanta:[^:]*:${ids#*:}:" "$root/etc/group" || fail "the user corvanta's group is not the group corvanta"
for folder in var/lib/corvanta var/lib/corvanta/Logfiles; do
  [ "$(stat -c '%a %u:%g' "$root/$folder")" = "750 $ids" ] \
    || fail "/$folder is $(stat -c '%a %u:%g' "$root/$folder"), not 750 and the user and group corvanta ($ids)"
done
grep -qF 'usermod -a -G corvanta OPERATOR' "$work/install.log" \
  || { cat "$work/install.log"; fail "the installation did not tell how an operator reads the service's logs"; }
sed -n '/^Corvanta:/,/^More in/p' "$work/install.log"
# Beyond the service's own user, no group changed: operators are the site's to add.
diff <(grep -v '^corvanta:' "$root/etc/group" | sed 's/,corvanta$//; s/:corvanta$/:/') "$work/group.seeded" >/dev/null \
  || fail "installing the package changed a group beyond its own user: $(diff "$root/etc/group" "$work/group.seeded")"

# The demo's autopilot, which plays the operator, is not in the installed station.
! grep -q CORVANTA_DEMO_AUTOPILOT "$root/usr/bin/corvanta" || fail "the installed corvanta has the demo autopilot"
[ ! -e "$root/usr/bin/corvanta-demo" ] || fail "corvanta-demo is installed"

# The installed programs answer without a display or any setting of this user.
run() { env -i PATH=/usr/bin:/bin HOME="$work/home" "$@"; }
[ "$(run "$root/usr/bin/corvanta" --version)" = "corvanta $version" ] || fail "corvanta --version"
[ "$(run "$root/usr/bin/corvanta-unitsim" --version)" = "corvanta-unitsim $version" ] || fail "corvanta-unitsim --version"
run "$root/usr/bin/corvanta" --help | grep -q -- '--version' || fail "corvanta --help"
# What an X session manager adds when it restores the station is let through.
[ "$(run "$root/usr/bin/corvanta" -session 1a2b_3c --version)" = "corvanta $version" ] \
  || fail "corvanta -session ID is refused"
status=0
run "$root/usr/bin/corvanta" --no-such-option 2>/dev/null || status=$?
[ "$status" = 2 ] || fail "corvanta --no-such-option ended with $status, not 2"
# Without a display the station says so in one line and ends with status 2.
status=0
said=$(run "$root/usr/bin/corvanta" 2>&1) || status=$?
[ "$status" = 2 ] || fail "corvanta without a display ended with $status, not 2: $said"
[ "$(wc -l <<<"$said")" = 1 ] && grep -q 'no display' <<<"$said" \
  || fail "corvanta without a display does not say so in one line: $said"
# Started bare, the simulator points at --help, and its help at the manual page shipped above.
status=0
said=$(run "$root/usr/bin/corvanta-unitsim" 2>&1) || status=$?
[ "$status" = 2 ] || fail "corvanta-unitsim without arguments ended with $status, not 2"
grep -qF -- "corvanta-unitsim --help" <<<"$said" || fail "corvanta-unitsim without arguments does not point at --help: $said"
run "$root/usr/bin/corvanta-unitsim" --help | grep -qF 'corvanta-unitsim(1)' \
  || fail "corvanta-unitsim --help does not point at its manual page"
echo "installed: $(run "$root/usr/bin/corvanta" --version), $(run "$root/usr/bin/corvanta-unitsim" --version)"

# The shipped settings are what the station takes; a fault is named by file and line.
run "$root/usr/bin/corvanta" --check-settings "$root/etc/corvanta/station.conf" >"$work/check.txt" 2>&1 \
  || { cat "$work/check.txt"; fail "corvanta --check-settings refuses the shipped station.conf"; }
grep -qx 'Range=32 ; line [0-9]*' "$work/check.txt" || { cat "$work/check.txt"; fail "--check-settings does not show Range in force"; }
printf '[station]\nPort=1\n' >"$work/bad.conf"
status=0
said=$(run "$root/usr/bin/corvanta" --check-settings "$work/bad.conf" 2>&1 >/dev/null) || status=$?
[ "$status" = 2 ] && grep -qF "$work/bad.conf:1: [station] is not a section; did you mean [Station]?" <<<"$said" \
  || fail "--check-settings on a misspelt section ended with $status: $said"
# The notifier takes its shipped settings, and refuses a fault with status 2.
run "$root/usr/bin/corvanta-notify" --check-settings "$root/etc/corvanta/notify.conf" >"$work/notify-check.txt" 2>&1 \
  || { cat "$work/notify-check.txt"; fail "corvanta-notify --check-settings refuses the shipped notify.conf"; }
printf '[Site]\nBroker=mqtt://127.0.0.1\n[Rule.x]\nKinds=fire\nNotify=mailto:a@b\n' >"$work/bad-notify.conf"
status=0
run "$root/usr/bin/corvanta-notify" --check-settings "$work/bad-notify.conf" >/dev/null 2>&1 || status=$?
[ "$status" = 2 ] || fail "corvanta-notify --check-settings on a fault ended with $status"
# The headless station on a settings file that is not there ends at once, naming it.
status=0
said=$(run "$root/usr/bin/corvanta" --headless --settings "$work/missing.conf" 2>&1) || status=$?
[ "$status" = 2 ] && grep -qF "$work/missing.conf" <<<"$said" || fail "a missing --settings file ended with $status: $said"

# Purged again, nothing of it is left behind but what Debian keeps: the
# system user (files it owns may outlive the package) and its logs.
"${dpkg_root[@]}" -P corvanta >"$work/purge.log" 2>&1 || { cat "$work/purge.log"; fail "dpkg could not purge the package"; }
left=$(find "$root" \( -path "$root/var" -o -path "$root/etc" \) -prune -o -type f -print)
[ -z "$left" ] || fail "left behind after purging: $left"
[ ! -e "$root/etc/corvanta/station.conf" ] || fail "purging left /etc/corvanta/station.conf"
grep -q '^corvanta:' "$root/etc/passwd" || fail "purging removed the system user corvanta"
owner=$(stat -c %u "$root/var/lib/corvanta")
awk -F: -v id="$owner" '$3 == id { found = 1 } END { exit !found }' "$root/etc/passwd" \
  || fail "after purging /var/lib/corvanta belongs to user id $owner, which no account has"
# Installed again over the kept user, it is taken as it is.
"${dpkg_root[@]}" --force-depends -i "$deb" >"$work/reinstall.log" 2>&1 \
  || { cat "$work/reinstall.log"; fail "dpkg could not install the package over the kept user"; }
[ "$(grep -c '^corvanta:' "$root/etc/passwd")" = 1 ] || fail "installing again made a second user corvanta"
echo "package check passed"
