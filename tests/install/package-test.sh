#!/usr/bin/env bash
# Builds the Debian packages of a build folder with cpack, installs both with dpkg into a
# fresh root, and starts the service from the installed files as its unit would (the
# ExecStart line with the environment file's options) on a free loopback port.
# Exit 77 (skipped) when the programs are not built or the Debian tools are missing.
set -euo pipefail
build=$(cd "${1:?usage: package-test.sh BUILD_DIR}" && pwd)
for program in shell/lingdu-wifi server/lingdu-service; do
  [ -x "$build/$program" ] || { echo "SKIP: $program is not built in $build"; exit 77; }
done
for tool in cpack dpkg dpkg-deb dpkg-shlibdeps curl; do
  command -v $tool >/dev/null || { echo "SKIP: no $tool"; exit 77; }
done

work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}

# Uncompressed: a sanitizer build's programs are large, and only the contents matter here.
(cd "$work" && cpack -G DEB -B "$work/packages" --config "$build/CPackConfig.cmake" \
  -D CPACK_DEBIAN_COMPRESSION_TYPE=none >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack failed"; }
wifi=$(ls "$work"/packages/lingdu-wifi_*.deb 2>/dev/null) || fail "no lingdu-wifi package"
service=$(ls "$work"/packages/lingdu-service_*.deb 2>/dev/null) || fail "no lingdu-service package"

# dpkg-shlibdeps found the libraries the programs link. (Listings are read whole first:
# grep -q leaving early would fail the pipe.)
service_depends=$(dpkg-deb -f "$service" Depends)
wifi_depends=$(dpkg-deb -f "$wifi" Depends)
for library in libsqlite3 libpq5 libgeographiclib; do
  grep -q "$library" <<<"$service_depends" || fail "lingdu-service does not depend on $library: $service_depends"
done
for library in libsdl2 libcairo2 libpango libcurl; do
  grep -q "$library" <<<"$wifi_depends" || fail "lingdu-wifi does not depend on $library: $wifi_depends"
done
contents=$(dpkg-deb -c "$service")
grep -q '\./usr/lib/systemd/system/lingdu-service.service$' <<<"$contents" || fail "no unit in the package"
grep -q '^-rw------- .*\./etc/default/lingdu-service$' <<<"$contents" ||
  fail "the environment file is not in /etc/default, readable by root only"
conffiles=$(dpkg-deb -I "$service" conffiles)
grep -qx /etc/default/lingdu-service <<<"$conffiles" || fail "the environment file is no conffile"

# A fresh root with an empty package database; the packages' dependencies are the host's,
# and their maintainer scripts run outside it (they leave systemd alone under DPKG_ROOT).
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
touch "$root/var/lib/dpkg/status"
dpkg --root="$root" --force-not-root --force-depends --force-script-chrootless --log=/dev/null \
  -i "$wifi" "$service" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i failed"; }
for package in lingdu-wifi lingdu-service; do
  status=$(dpkg --root="$root" -s $package 2>/dev/null || true)
  grep -qx 'Status: install ok installed' <<<"$status" || fail "$package is not installed"
done
for path in usr/bin/lingdu-wifi usr/bin/lingdu-service usr/share/lingdu-wifi/Info.json \
  usr/share/applications/lingdu-wifi.desktop usr/lib/systemd/system/lingdu-service.service etc/default/lingdu-service; do
  [ -e "$root/$path" ] || fail "/$path is not installed"
done
unit=$root/usr/lib/systemd/system/lingdu-service.service
grep -qxF 'EnvironmentFile=-/etc/default/lingdu-service' "$unit" || fail "the unit reads no /etc/default/lingdu-service"

# The unit's command line, with the root's paths, %S as a state folder of our own and the
# environment file's options, then a free port (the last option given wins).
state=$work/state
mkdir -p "$state/lingdu-service"
exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
exec_start=${exec_start//\/usr\/bin\//$root/usr/bin/}
exec_start=${exec_start//%S/$state}
# shellcheck disable=SC1090,SC1091
. "$root/etc/default/lingdu-service"
read -r -a command <<<"${exec_start//\$LINGDU_SERVICE_OPTIONS/$LINGDU_SERVICE_OPTIONS}"
(cd "$state/lingdu-service" && exec "${command[@]}" --port 0 --seed-demo --quiet >"$work/out" 2>"$work/err") &
pid=$!
port=
for _ in $(seq 1 300); do
  port=$(sed -n 's/^port \([0-9]*\)$/\1/p' "$work/out")
  [ -n "$port" ] && break
  kill -0 "$pid" 2>/dev/null || { cat "$work/err"; fail "the installed service exited"; }
  sleep 0.1
done
[ -n "$port" ] || { cat "$work/err"; fail "the installed service did not start listening"; }
health=$(curl -s --max-time 10 "http://127.0.0.1:$port/healthz")
[ "$health" = '{"store":"ok"}' ] || fail "GET /healthz answered $health"
version=$(curl -s --max-time 10 "http://127.0.0.1:$port/app/ldwifi_version.ini")
grep -q '^major=2' <<<"$version" || fail "no version file: $version"
[ -s "$state/lingdu-service/lingdu-service.db" ] || fail "the SQLite file is not in the state folder"
kill -TERM "$pid"
wait "$pid" || fail "the service did not stop cleanly on SIGTERM"
pid=
echo "PASS: both packages installed into $root; the service ran from there on port $port"
