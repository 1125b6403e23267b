#!/usr/bin/env bash
# Installs what is missing, builds the debug tree and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh" --tests
build="$root/build/debug"
bash "$root/scripts/build.sh" "$build" Debug -DMIMICRY_SANITIZE=ON
cd "$build"
ctest --output-on-failure -j"$(nproc)" --timeout 1500
