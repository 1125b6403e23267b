#!/usr/bin/env bash
# Draws every map from above into content/UI/Maps/<Map>.png, the pictures the room panel's map
# choice shows. Run it after a map changes and commit the pictures with the map.
# Usage: make_map_pictures.sh [path/to/mimicry]   (default: build/release/bin/mimicry)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
game=${1:-"$root/build/release/bin/mimicry"}
out="$root/content/UI/Maps"
mkdir -p "$out"
# Scene 0 is the menu and 1 the tutorial; the maps follow in the order of content/scenes/build.json.
mapfile -t maps < <(python3 -c 'import json,sys; [print(s) for s in json.load(open(sys.argv[1]))["scenes"][2:]]' \
    "$root/content/scenes/build.json")
run=()
[ -z "${DISPLAY:-}" ] && run=(xvfb-run -a -s "-screen 0 1280x720x24")
for i in "${!maps[@]}"; do
    name=${maps[$i]}
    LIBGL_ALWAYS_SOFTWARE=1 SDL_AUDIODRIVER=dummy "${run[@]}" "$game" --map $((i + 2)) --map-picture \
        --window 1080x400 --screenshot "$out/$name.png" > /dev/null
    echo "$out/$name.png"
done
