#!/usr/bin/env bash
# Builds everything with g++ and clang++ in each of the four build types, warnings as
# errors, side by side in build-matrix/<compiler>-<type>/. One line per build, "ok: ..." or
# "FAIL: ..." (with the end of its log), and a non-zero exit when one fails.
#   scripts/builds.sh
set -uo pipefail
cd "$(dirname "$0")/.."
mkdir -p build-matrix
builds=()
pids=()
for cxx in g++ clang++; do
    for type in Debug Release RelWithDebInfo MinSizeRel; do
        dir="build-matrix/$cxx-$type"
        (CXX="$cxx" cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE="$type" -DKELDRIX_WERROR=ON \
            -DKELDRIX_TESTS=ON && cmake --build "$dir" -j2) >"$dir.log" 2>&1 &
        builds+=("$cxx $type")
        pids+=("$!")
    done
done
failures=0
for i in "${!builds[@]}"; do
    log="build-matrix/${builds[$i]/ /-}.log"
    if wait "${pids[$i]}" && ! grep -q 'warning:' "$log"; then
        echo "ok: ${builds[$i]}"
    else
        grep -E 'warning:|error:' "$log" | head -n 20
        echo "FAIL: ${builds[$i]} (log: $log)"
        failures=$((failures + 1))
    fi
done
[ "$failures" -eq 0 ]
