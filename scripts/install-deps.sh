#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the application need.
# Does nothing when all of them are already there.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  libssl-dev libcurl4-openssl-dev zlib1g-dev nlohmann-json3-dev
  libcpp-httplib-dev libsqlite3-dev libgeographiclib-dev libpq-dev
  postgresql postgresql-15-postgis-3
  libgeoclue-2-dev dbus python3-dbusmock
  libcairo2-dev libpango1.0-dev librsvg2-dev libfontconfig-dev libsdl2-dev
  libnm-dev
  fonts-wqy-microhei
  libgtest-dev libgmock-dev libbenchmark-dev
  dbus-daemon
  openssl iproute2 curl
  xvfb xauth xdotool xclip
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
