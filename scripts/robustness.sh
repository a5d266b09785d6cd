#!/usr/bin/env bash
# Every SWF of the fidelity corpus, whole and cut short at several points, must load and
# render its frames through zentrope-render without a crash, a hang (10 s per file) or
# memory beyond a bound (ulimit -v). Prints the failures and a summary line; exits
# non-zero when any run failed. Not part of scripts/test.sh: it takes minutes.
#   scripts/robustness.sh [FRAMES]   (frames rendered per movie, default 30)
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ZT_BUILD_DIR:-$root/build}"
corpus="${ZT_CORPUS:-$root/../shared/corpus}"
frames="${1:-30}"
memory_kb="${ZT_MEMORY_KB:-600000}"
jobs="${ZT_JOBS:-2}"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 1
cmake --build "$build" --target zentrope-render -j"$jobs" >/dev/null || exit 1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A copy, so that a rebuild during the run does not swap the program under it.
cp "$build/zentrope-render" "$work/zentrope-render"
tool="$work/zentrope-render"

# One run: prints "ok", or "FAIL <kind> <file>" for a crash, a hang or exhausted memory.
run_one() {
    local file="$1" label="$2" err rc
    err=$( (ulimit -v "$memory_kb"; timeout -k 2 10 "$tool" "$file" --bench --frames "$frames" \
        >/dev/null) 2>&1)
    rc=$?
    if [ $rc -le 1 ]; then echo ok; return; fi       # 0 played, 1 refused with a reason
    if [ $rc -eq 124 ] || [ $rc -eq 137 ]; then echo "FAIL hang $label"; return; fi
    if grep -q "bad_alloc" <<<"$err"; then echo "FAIL memory $label"; return; fi
    echo "FAIL crash($rc) $label: $(head -c 200 <<<"$err" | tr '\n' ' ')"
}
export -f run_one
export tool frames memory_kb

# The whole files, then copies cut after the header, at a quarter, a half and 90 %.
list="$work/list"
find "$corpus" -type f -name '*.swf' | sort >"$work/movies"
n=0
while IFS= read -r movie; do
    echo "$movie|$movie" >>"$list"
    size=$(stat -c %s "$movie")
    for cut in 30 $((size / 4)) $((size / 2)) $((size * 9 / 10)); do
        [ "$cut" -gt 0 ] && [ "$cut" -lt "$size" ] || continue
        n=$((n + 1))
        piece="$work/cut$n.swf"
        head -c "$cut" "$movie" >"$piece"
        echo "$piece|$movie cut at $cut bytes" >>"$list"
    done
done <"$work/movies"

results="$work/results"
tr '\n' '\0' <"$list" | xargs -0 -P "$jobs" -I{} bash -c \
    'IFS="|" read -r f l <<<"$1"; run_one "$f" "$l"' _ {} >"$results"

grep '^FAIL' "$results" | sort
runs=$(wc -l <"$results")
crashes=$(grep -c '^FAIL crash' "$results")
hangs=$(grep -c '^FAIL hang' "$results")
memory=$(grep -c '^FAIL memory' "$results")
echo "robustness: $(wc -l <"$work/movies") movies, $runs runs, $crashes crashes, $hangs hangs, $memory over memory"
[ $((crashes + hangs + memory)) -eq 0 ]
