#!/usr/bin/env bash
# Builds the format-layer fuzzer with clang and runs it for the given seconds
# (default 60) on seeds taken from the shared corpus.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
build="$root/build-fuzz"
cmake -S "$root" -B "$build" -DZT_ENGINE_ONLY=ON -DZT_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" --target fuzz_swf -j"$(nproc)" >/dev/null
seeds="$build/seeds"
work="$build/work"
mkdir -p "$seeds" "$work"
corpus="$root/../shared/corpus"
if [ -d "$corpus" ]; then
    # Small movies only: they keep each run quick and cover the most tags.
    find "$corpus" -name '*.swf' -size -64k -print0 | head -z -n 400 |
        while IFS= read -r -d '' f; do cp -f "$f" "$seeds/$(echo "$f" | md5sum | cut -c1-16).swf"; done ||
        true # head closing the pipe early is not a failure
fi
cd "$build"
"$build/engine/fuzz_swf" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 \
    -max_len=262144 -print_final_stats=1 "$work" "$seeds" 2>&1 | tail -n 15
