#!/usr/bin/env bash
# Installs what is missing, builds the game and starts a quick game on the embedded local server.
# Without a display it plays a headless bot game and prints what happens.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" "$root/build/release" Release
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [[ " $* " != *" --headless "* ]]; then
  echo "mimicry: no display found, running a headless game with bots"
  exec "$root/build/release/bin/mimicry" --headless "$@"
fi
# Through the main menu straight into a quick game; the menu is one Esc and "Leave game" away.
exec "$root/build/release/bin/mimicry" --quick-play "$@"
