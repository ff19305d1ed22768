#!/usr/bin/env bash
# Builds the tool and its benchmark, makes a class folder of 1,000,000 results and 100,000
# answered runs in a temporary folder and prints the table of times and memory.
# Usage: bench/tool.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build="${1:-build}"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target keldrix-tool keldrix_tool_bench
exec "$build/bench/keldrix_tool_bench" "$build/keldrix-tool"
