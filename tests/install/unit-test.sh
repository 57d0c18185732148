#!/usr/bin/env bash
# The service's systemd unit, installed into a temporary prefix, passes
# `systemd-analyze verify` and keeps the sandboxing it promises. Exit 77 (skipped) where
# systemd-analyze is missing or the service is not built.
set -euo pipefail
build=${1:?usage: unit-test.sh BUILD_DIR}
command -v systemd-analyze >/dev/null || { echo "SKIP: no systemd-analyze (Debian package systemd)"; exit 77; }
[ -x "$build/server/lingdu-service" ] || { echo "SKIP: lingdu-service is not built in $build"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}
prefix=$work/usr
cmake --install "$build" --prefix "$prefix" --component service >"$work/install.log"
unit=$prefix/lib/systemd/system/lingdu-service.service
environment=$prefix/etc/default/lingdu-service
[ -f "$unit" ] || fail "the unit is not installed"
[ -f "$environment" ] || fail "the environment file is not installed"
[ "$(stat -c %a "$environment")" = 600 ] || fail "the environment file is readable by others"
grep -qxF "ExecStart=$prefix/bin/lingdu-service --db %S/lingdu-service/lingdu-service.db \$LINGDU_SERVICE_OPTIONS" \
  "$unit" || fail "ExecStart does not name the installed program"
grep -qxF "EnvironmentFile=-$environment" "$unit" || fail "the unit does not read the installed environment file"
for line in DynamicUser=yes StateDirectory=lingdu-service NoNewPrivileges=yes ProtectSystem=strict ProtectHome=yes \
  PrivateTmp=yes 'RestrictAddressFamilies=AF_INET AF_INET6 AF_UNIX' SystemCallFilter=@system-service; do
  grep -qxF "$line" "$unit" || fail "the unit lacks $line"
done
# verify loads the unit as the service manager would, and names any directive it does not
# know, a missing program or a malformed line; it exits 0 even for some of those, so its
# messages count too.
if ! systemd-analyze verify "$unit" >"$work/verify.log" 2>&1 || [ -s "$work/verify.log" ]; then
  cat "$work/verify.log"
  fail "systemd-analyze verify found problems"
fi
echo "PASS: the unit verifies"
