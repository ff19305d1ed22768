#!/usr/bin/env bash
# Builds and checks everything, with warnings as errors:
#   1. the normal build with g++ in Release (build/) and its whole test suite;
#   2. the Debian package made from that build, its contents and both programs in it;
#   3. the sanitizer build with clang++ (AddressSanitizer, UndefinedBehaviorSanitizer) and
#      the whole test suite again (build-sanitize/);
#   4. a short run of every fuzz target.
# Ends with one line "N passed, N failed" over all of it, and non-zero when anything failed.
set -uo pipefail
cd "$(dirname "$0")/.."
jobs="$(nproc)"
passed=0
failed=0
failures=()

finish() {
    if [ ${#failures[@]} -gt 0 ]; then
        echo
        echo "Failed:"
        printf '  %s\n' "${failures[@]}"
    fi
    echo "$passed passed, $failed failed"
    [ "$failed" -eq 0 ]
    exit
}
fail() {
    failed=$((failed + 1))
    failures+=("$1")
}

# A step that is a check of its own: its output goes to LOG, shown when it fails.
step() {
    local name="$1" log="$2"
    shift 2
    echo "== $name"
    if "$@" >"$log" 2>&1; then
        return 0
    fi
    tail -n 60 "$log"
    fail "$name (log: $log)"
    return 1
}

# Counts ctest's results from its summary line "...% tests passed, F tests failed out of T".
run_ctest() {
    local name="$1" dir="$2"
    echo "== $name: ctest"
    ctest --test-dir "$dir" --output-on-failure -j"$jobs" 2>&1 | tee "$dir/ctest.log"
    local status=${PIPESTATUS[0]}
    local line total bad skipped
    line="$(grep -E '[0-9]+ tests failed out of [0-9]+' "$dir/ctest.log" | tail -n 1)"
    if [ -z "$line" ]; then
        fail "$name: ctest ran no tests (status $status)"
        return
    fi
    bad="$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")"
    total="$(sed -E 's/.* tests failed out of ([0-9]+).*/\1/' <<<"$line")"
    skipped="$(grep -cE '^[[:space:]]*[0-9]+ - .*\((Skipped|Disabled)\)$' "$dir/ctest.log")"
    passed=$((passed + total - bad - skipped))
    failed=$((failed + bad))
    [ "$skipped" -eq 0 ] || echo "$name: $skipped tests skipped"
    while IFS= read -r test; do
        failures+=("$name: $test")
    done < <(sed -n '/The following tests FAILED:/,$p' "$dir/ctest.log" | grep -E '^[[:space:]]*[0-9]+ - ' | sed -E 's/^[[:space:]]*[0-9]+ - //')
    if [ "$bad" -eq 0 ] && [ "$status" -ne 0 ]; then fail "$name: ctest ended with status $status"; fi
}

# Counts the "ok: ..." and "FAIL: ..." lines of a script that checks several things.
run_checks() {
    local name="$1" log="$2"
    shift 2
    echo "== $name"
    "$@" 2>&1 | tee "$log"
    local status=${PIPESTATUS[0]}
    local ok bad
    ok="$(grep -c '^ok: ' "$log")"
    bad="$(grep -c '^FAIL: ' "$log")"
    passed=$((passed + ok))
    failed=$((failed + bad))
    while IFS= read -r line; do failures+=("$name: ${line#FAIL: }"); done < <(grep '^FAIL: ' "$log")
    if [ "$bad" -eq 0 ] && [ "$status" -ne 0 ]; then fail "$name: ended with status $status"; fi
}

mkdir -p build build-sanitize
step "Installing the packages the tests need" build/setup.log scripts/setup.sh || finish

# 1. The build users get.
if step "g++ Release build" build/build.log \
    bash -c "CXX=g++ cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DKELDRIX_WERROR=ON \
             -DKELDRIX_TESTS=ON && cmake --build build -j$jobs"; then
    run_ctest "g++ Release" build
    # 2. Its Debian package.
    run_checks "Debian package" build/package.log scripts/package.sh --check build
fi

# 3. The sanitizer build.
if step "clang++ sanitizer build" build-sanitize/build.log \
    bash -c "CC=clang CXX=clang++ cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug \
             -DKELDRIX_SANITIZE=ON -DKELDRIX_WERROR=ON -DKELDRIX_TESTS=ON \
             && cmake --build build-sanitize -j$jobs"; then
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1
    run_ctest "clang++ sanitizer" build-sanitize
    unset ASAN_OPTIONS UBSAN_OPTIONS
fi

# 4. Ten seconds of every fuzz target, all at once.
mkdir -p build-fuzz
run_checks "Fuzz targets" build-fuzz/fuzz.log scripts/fuzz.sh 10

finish
