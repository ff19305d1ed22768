#!/usr/bin/env bash
# The report's peak memory on a big class: 3,000 students and 1,000,000 results (the last
# 90,000 with their answers), made in a temporary folder; prints the page's size and the
# peak resident memory of `keldrix-tool report`, which should not grow with the page.
# Usage: bench/report_memory.sh [BUILD_DIR [STUDENTS [RESULTS]]]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
students="${2:-3000}"
results="${3:-1000000}"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j8 --target keldrix-tool keldrix_tool_bench >/dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$build/bench/keldrix_tool_bench" "$build/keldrix-tool" "$results" "$work/class" "$students"
/usr/bin/time -f "%M" -o "$work/rss" "$build/keldrix-tool" report "$work/class" \
    -o "$work/report.html" 2>/dev/null
page=$(stat -c %s "$work/report.html")
rss=$(cat "$work/rss")
echo "students $students, results $results: page $page bytes ($((page >> 20)) MiB)," \
    "peak memory $rss KiB ($((rss >> 10)) MiB)"
