#!/usr/bin/env bash
# Configures and builds one build directory. Usage: build.sh DIR BUILD_TYPE [cmake args...]
set -euo pipefail
dir=$1; type=$2; shift 2
root=$(cd "$(dirname "$0")/.." && pwd)
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE="$type" "${launcher[@]}" "$@" >/dev/null
# MIMICRY_JOBS caps the parallel compiles (each takes about half a gigabyte under the sanitizers).
cmake --build "$dir" -j"${MIMICRY_JOBS:-$(nproc)}"
