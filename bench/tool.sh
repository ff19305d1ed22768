#!/usr/bin/env bash
# Builds the tool, its benchmark and the floor reader, makes class folders of 1,000,000 and
# 4,000,000 results (or the counts given) in a temporary folder and prints for each the table
# of times, floors, ratios and memory. The benchmark runs pinned to one processor (the
# variable KELDRIX_BENCH_CPU, else 2) when taskset is there, so that the figures hold still.
# Usage: bench/tool.sh [BUILD_DIR [RESULTS...]]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build="${1:-build}"
shift $(($# > 0 ? 1 : 0))
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1000000 4000000)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j8 --target keldrix-tool keldrix_tool_bench keldrix_floor_reader
pin=()
if command -v taskset >/dev/null; then pin=(taskset -c "${KELDRIX_BENCH_CPU:-2}"); fi
for results in "${counts[@]}"; do
    "${pin[@]}" "$build/bench/keldrix_tool_bench" "$build/keldrix-tool" "$results"
    echo
done
