#!/usr/bin/env bash
# Installs the build into a temporary prefix, checks what lands where, and runs the
# installed program headless from another folder without --resources: it must find the
# installed resources beside itself. Exit 77 (skipped) when the programs are not built.
set -euo pipefail
build=${1:?usage: install-test.sh BUILD_DIR}
for program in shell/lingdu-wifi server/lingdu-service; do
  if [ ! -x "$build/$program" ]; then
    echo "SKIP: $program is not built in $build"
    exit 77
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log"

fail() {
  echo "FAIL: $*"
  exit 1
}
for path in bin/lingdu-wifi bin/lingdu-service share/lingdu-wifi/Info.json \
  share/lingdu-wifi/images/setting_icon.svg share/lingdu-wifi/scenarios/demo.json \
  share/lingdu-wifi/scripts/menu-tour.txt share/applications/lingdu-wifi.desktop \
  share/icons/hicolor/scalable/apps/lingdu-wifi.svg; do
  [ -e "$prefix/$path" ] || fail "$path is not installed"
done
desktop=$prefix/share/applications/lingdu-wifi.desktop
for line in 'Name=Lingdu WiFi' 'Name[zh_CN]=凌渡WiFi' 'Exec=lingdu-wifi' 'Icon=lingdu-wifi' 'Categories=Network;'; do
  grep -qxF "$line" "$desktop" || fail "the desktop entry lacks \"$line\""
done

# A version only the installed Info.json has proves where the resources came from.
info=$prefix/share/lingdu-wifi/Info.json
sed -i 's/"CFBundleShortVersionString": "[^"]*"/"CFBundleShortVersionString": "9.8.7"/' "$info"
cd "$work"
# The list's first messages cover the screen for a while after start; a slow machine gets
# longer before the tap (bounded).
found=
for settle in 3 6 12; do
  cat >"$work/menu.txt" <<SCRIPT
wait $settle
tap 25,42            # the menu button
wait 1
expect "V9.8.7"      # the version line of the side menu
expect "意见反馈"    # its first entry
shot
SCRIPT
  if env -u LINGDU_RESOURCES "$prefix/bin/lingdu-wifi" --script "$work/menu.txt" --out "$work/out" \
    --data-dir "$work/data" --service-url http://127.0.0.1:9/intf.php --web-host 127.0.0.1:9 \
    >"$work/run.log" 2>&1; then
    found=1
    break
  fi
done
if [ -z "$found" ]; then
  cat "$work/run.log"
  fail "the installed lingdu-wifi did not find its resources"
fi
[ -s "$work/out/shot-1.png" ] || fail "no screenshot was written"
echo "PASS: installed into $prefix and ran from there"
