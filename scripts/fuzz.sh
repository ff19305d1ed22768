#!/usr/bin/env bash
# Builds the fuzz targets (clang's libFuzzer with AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs every one at the same time, each from its seed corpus in fuzz/corpus/<target>/.
#   scripts/fuzz.sh [seconds per target, default 10]
# Prints one line per target, "ok: NAME" or "FAIL: NAME", and ends non-zero on a fault.
# A long run of one target keeps what it learns in a corpus folder of its own:
#   mkdir -p build-fuzz/corpus-loadtest
#   build-fuzz/loadtest -max_total_time=3600 build-fuzz/corpus-loadtest fuzz/corpus/loadtest
# A crash leaves its input as build-fuzz/<target>-crash-*; replay it with build-fuzz/<target> FILE.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-10}"

mkdir -p build-fuzz
if ! { CC=clang CXX=clang++ cmake -S fuzz -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKELDRIX_WERROR=ON && cmake --build build-fuzz -j"$(nproc)"; } >build-fuzz/build.log 2>&1; then
    tail -n 60 build-fuzz/build.log
    echo "FAIL: building the fuzz targets (log: build-fuzz/build.log)"
    exit 1
fi

# New inputs go to a scratch corpus; the checked-in seeds stay as they are.
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
targets=()
pids=()
for source in fuzz/fuzz_*.cpp; do
    target="$(basename "$source" .cpp)"
    target="${target#fuzz_}"
    [ -x "build-fuzz/$target" ] || continue
    mkdir -p "fuzz/corpus/$target" "$scratch/$target"
    "build-fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="build-fuzz/$target-" "$scratch/$target" "fuzz/corpus/$target" \
        >"$scratch/$target.log" 2>&1 &
    targets+=("$target")
    pids+=("$!")
done
echo "Running ${#targets[@]} fuzz targets for ${seconds}s"

faults=0
for i in "${!targets[@]}"; do
    target="${targets[$i]}"
    if wait "${pids[$i]}"; then
        echo "ok: $target ($(grep -E '^Done' "$scratch/$target.log" || echo done))"
    else
        tail -n 40 "$scratch/$target.log"
        echo "FAIL: $target (the input is in build-fuzz/$target-*)"
        faults=$((faults + 1))
    fi
done
[ "$faults" -eq 0 ]
