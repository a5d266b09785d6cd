#!/usr/bin/env bash
# Builds the engine and the corpus runner, then runs the visual tests of the fidelity corpus
# (../shared/corpus). Arguments go to the runner: parts of test names to run only those,
# --out DIR to keep our pictures and the difference pictures. The last line is the score.
# Not part of scripts/test.sh: it takes minutes, not seconds.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ZT_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target corpus-runner -j"$(nproc)" >/dev/null
exec "$build/corpus-runner" --corpus "${ZT_CORPUS:-$root/../shared/corpus}" "$@"
