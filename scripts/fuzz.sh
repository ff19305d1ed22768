#!/usr/bin/env bash
# Builds the fuzz targets (clang's libFuzzer with AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs each one briefly from its seed corpus in fuzz/corpus/<target>/.
#   scripts/fuzz.sh [seconds per target, default 10]
# A long run of one target keeps what it learns in a corpus folder of its own:
#   mkdir -p build-fuzz/corpus-loadtest
#   build-fuzz/loadtest -max_total_time=3600 build-fuzz/corpus-loadtest fuzz/corpus/loadtest
# A crash leaves its input as build-fuzz/<target>-crash-*; replay it with build-fuzz/<target> FILE.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-10}"

CC=clang CXX=clang++ cmake -S fuzz -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j"$(nproc)"

for source in fuzz/fuzz_*.cpp; do
    target="$(basename "$source" .cpp)"
    target="${target#fuzz_}"
    [ -x "build-fuzz/$target" ] || continue
    seeds="fuzz/corpus/$target"
    mkdir -p "$seeds"
    # New inputs go to a scratch corpus; the checked-in seeds stay as they are.
    scratch="$(mktemp -d)"
    echo "== $target: ${seconds}s"
    set +e
    "build-fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="build-fuzz/$target-" "$scratch" "$seeds" >"$scratch.log" 2>&1
    status=$?
    set -e
    if [ "$status" -ne 0 ]; then
        tail -n 40 "$scratch.log"
        echo "$target found a fault (exit $status); the input is in build-fuzz/$target-*" >&2
        exit 1
    fi
    grep -E '^Done' "$scratch.log" || true
    rm -rf "$scratch" "$scratch.log"
done
