#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: unit, widget and end-to-end
# tests with ctest, then the format and core tests under ASan and UBSan, then a
# bounded fuzzing run of the format layer and of the whole engine. Exits non-zero on any
# failure.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
"$root/scripts/setup.sh" || exit 1

jobs=$(nproc)
failed=0
summary=()

step() { # name, command...
    local name="$1"; shift
    echo "== $name"
    if "$@"; then summary+=("ok      $name"); else summary+=("FAILED  $name"); failed=1; fi
}

step "build" "$root/scripts/build.sh" "$root/build"
ctest_log="$root/build/ctest-output.txt"
run_ctest() {
    ctest --test-dir "$root/build" --output-on-failure -j"$jobs" 2>&1 | tee "$ctest_log"
    return "${PIPESTATUS[0]}"
}
if [ $failed -eq 0 ]; then
    step "tests" run_ctest
fi

# The plain engine layers once more under AddressSanitizer and UBSan.
sanitized() {
    cmake -S "$root" -B "$root/build-asan" -DZT_ENGINE_ONLY=ON -DZT_SANITIZE=ON \
        -DCMAKE_BUILD_TYPE=Debug >/dev/null &&
    cmake --build "$root/build-asan" -j"$jobs" >/dev/null &&
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --test-dir "$root/build-asan" --output-on-failure -j"$jobs"
}
step "sanitizers" sanitized

# A bounded libFuzzer run of the format layer and of the whole engine, seeded with the
# corpus movies; the time is shared between the two targets.
fuzz() {
    local half=$(( (${FUZZ_SECONDS:-60} + 1) / 2 ))
    local failed=0
    "$root/scripts/fuzz.sh" swf "$half" || failed=1
    "$root/scripts/fuzz.sh" movie "$half" || failed=1
    return $failed
}
if [ "${ZT_SKIP_FUZZ:-0}" != 1 ]; then step "fuzz" fuzz; fi

echo
echo "== summary"
printf '%s\n' "${summary[@]}"
# One closing line with the counts of the main test run.
total=$(grep -oE 'tests failed out of [0-9]+' "$ctest_log" 2>/dev/null | grep -oE '[0-9]+$' | tail -n 1)
bad=$(grep -oE '[0-9]+ tests failed out of' "$ctest_log" 2>/dev/null | grep -oE '^[0-9]+' | tail -n 1)
total=${total:-0}; bad=${bad:-0}
steps_failed=$(printf '%s\n' "${summary[@]}" | grep -v '^FAILED  tests$' | grep -c '^FAILED' || true)
echo "tests: $((total - bad)) passed, $((bad + steps_failed)) failed"
exit $failed
