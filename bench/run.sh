#!/usr/bin/env bash
# Builds the program and the benchmark, runs one scripted session (about a minute) and
# prints the table of figures. Usage: bench/run.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build="${1:-build}"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target keldrix keldrix_bench
exec "$build/bench/keldrix_bench" "$build/keldrix" "$(command -v dialog || echo dialog)"
