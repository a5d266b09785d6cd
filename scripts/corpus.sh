#!/usr/bin/env bash
# Builds the engine and the corpus runner, then runs the visual tests of the fidelity corpus
# (../shared/corpus) and its ActionScript trace tests. Arguments go to the runner: parts of
# test names to run only those, --out DIR to keep our pictures and the difference pictures.
# The last line of each part is its score.
# Not part of scripts/test.sh: it takes minutes, not seconds.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ZT_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target corpus-runner -j"$(nproc)" >/dev/null
corpus="${ZT_CORPUS:-$root/../shared/corpus}"
status=0
"$build/corpus-runner" --corpus "$corpus" "$@" || status=1
"$build/corpus-runner" --corpus "$corpus" --avm1 "$@" || status=1
exit $status
