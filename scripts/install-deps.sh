#!/usr/bin/env bash
# Installs the Debian packages the project needs; does nothing when they are there.
#   install-deps.sh run    what building and running the programs need (./run)
#   install-deps.sh test   that, and what the tests, sanitizers and fuzzers need (./test)
set -euo pipefail

RUN_PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache
  libssl-dev libcurl4-openssl-dev zlib1g-dev nlohmann-json3-dev
  libsqlite3-dev libgeographiclib-dev libpq-dev
  libgeoclue-2-dev dbus
  libcairo2-dev libpango1.0-dev librsvg2-dev libfontconfig-dev libsdl2-dev
  libnm-dev
  fonts-wqy-microhei
  curl
)
TEST_PACKAGES=(
  clang libclang-rt-14-dev libcpp-httplib-dev
  postgresql postgresql-15-postgis-3
  python3-dbusmock dbus-daemon
  libgtest-dev libgmock-dev libbenchmark-dev
  openssl iproute2
  systemd python3-prometheus-client
  xvfb xauth xdotool xclip x11-apps
)

packages=("${RUN_PACKAGES[@]}")
case "${1:-test}" in
  run) ;;
  test) packages+=("${TEST_PACKAGES[@]}") ;;
  *) echo "usage: $0 [run|test]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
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
# dpkg unpacks without a sync per file: a fresh machine installs a few hundred packages.
$SUDO apt-get install -y -qq --no-install-recommends -o Dpkg::Options::=--force-unsafe-io "${missing[@]}"
