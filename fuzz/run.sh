#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs the decoder target for SECONDS (default 60) on a
# copy of the seed corpus. Usage: fuzz/run.sh BUILD_DIR [SECONDS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?build directory}
seconds=${2:-60}
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang >/dev/null
cmake --build "$build" -j4 >/dev/null
work="$build/corpus"
mkdir -p "$work"
cp -n "$here"/corpus/decoder/* "$work"/ 2>/dev/null || true
# -rss_limit_mb and -timeout keep a slow or hungry input a failure, not a hang.
"$build/decoder_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
  -print_final_stats=1 "$work" 2>&1 | tail -n 25
