#!/usr/bin/env bash
# Builds one libFuzzer target with clang and runs it for the given seconds (default 60).
#   scripts/fuzz.sh swf [SECONDS]    the format layer: every decoder on every tag
#   scripts/fuzz.sh movie [SECONDS]  the whole engine: load, ten frames with input, drawn small
# Seeds come from the shared corpus when it is there (as uncompressed FWS copies for the
# movie target, so that mutations reach the tags), and from the player's own idle movie.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
case "${1:-}" in
swf | fuzz_swf) target=swf ;;
movie | fuzz_movie) target=movie ;;
*)
    echo "usage: $0 swf|movie [SECONDS]" >&2
    exit 2
    ;;
esac
seconds="${2:-60}"
build="$root/build-fuzz"
cmake -S "$root" -B "$build" -DZT_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" --target "fuzz_$target" -j"$(nproc)" >/dev/null
seeds="$build/seeds-$target"
work="$build/work-$target"
mkdir -p "$seeds" "$work"
cp -f "$root/resources/logo.swf" "$seeds/logo.swf"
corpus="$root/../shared/corpus"
if [ -d "$corpus" ]; then
    # Small movies only: they keep each run quick and cover the most tags.
    find "$corpus" -name '*.swf' -size -64k -print0 | head -z -n 400 |
        while IFS= read -r -d '' f; do cp -f "$f" "$seeds/$(echo "$f" | md5sum | cut -c1-16).swf"; done ||
        true # head closing the pipe early is not a failure
    if [ "$target" = movie ]; then
        python3 - "$seeds" <<'PY'
import lzma, os, struct, sys, zlib
folder = sys.argv[1]
for name in os.listdir(folder):
    path = os.path.join(folder, name)
    data = open(path, "rb").read()
    try:
        if data[:3] == b"CWS":
            body = zlib.decompressobj().decompress(data[8:])
        elif data[:3] == b"ZWS":
            props = data[12:17]
            header = props + struct.pack("<q", -1)
            body = lzma.LZMADecompressor(lzma.FORMAT_ALONE).decompress(header + data[17:])
        else:
            continue
    except Exception:
        continue  # a damaged seed stays as it is
    plain = b"FWS" + data[3:4] + struct.pack("<I", 8 + len(body)) + body
    open(path, "wb").write(plain)
PY
    fi
fi
cd "$build"
"$build/engine/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=262144 -print_final_stats=1 "$work" "$seeds" 2>&1 | tail -n 15
