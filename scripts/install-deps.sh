#!/usr/bin/env bash
# Installs the Debian 12 packages the game, the server and the tests need.
# Idempotent: asks apt only for what is missing, never prompts.
set -euo pipefail

packages=(
  cmake g++ pkg-config ccache make
  libglm-dev libbullet-dev libenet-dev
  libsdl2-dev libsdl2-mixer-dev libglew-dev libimgui-dev libstb-dev
  nlohmann-json3-dev libcpp-httplib-dev libssl-dev libsodium-dev libsqlite3-dev libmicrohttpd-dev libcli11-dev
  libcurl4-openssl-dev
  libhiredis-dev libpqxx-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-dejavu-core fonts-noto-cjk
)
if [ "${1:-}" = "--tests" ]; then
  # Headless rendering for the screenshot test, clang for the fuzz targets.
  packages+=(xvfb xauth libgl1-mesa-dri clang libclang-rt-14-dev)
  # The fleet tests start their own Redis, the account tests their own PostgreSQL.
  packages+=(redis-server postgresql)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
echo "Installing: ${missing[*]}"
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
