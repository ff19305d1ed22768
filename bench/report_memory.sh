#!/usr/bin/env bash
# The report on a big class: 30,000 students and 1,000,000 results (the last 90,000 with
# their answers), made in a temporary folder; prints what `keldrix-tool report` wrote (one
# page, or a folder of pages when one would be too large: their number, whole size and the
# largest), its time and its peak resident memory, which should not grow with the pages.
# Usage: bench/report_memory.sh [BUILD_DIR [STUDENTS [RESULTS]]]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
students="${2:-30000}"
results="${3:-1000000}"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j8 --target keldrix-tool keldrix_tool_bench >/dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$build/bench/keldrix_tool_bench" "$build/keldrix-tool" "$results" "$work/class" "$students"
/usr/bin/time -f "%e %M" -o "$work/measured" "$build/keldrix-tool" report "$work/class" \
    -o "$work/report.html" 2>/dev/null
read -r seconds rss <"$work/measured"
if [ -d "$work/report" ]; then
    pages=$(find "$work/report" -name '*.html' | wc -l)
    total=$(du -cb "$work/report"/*.html | tail -n 1 | cut -f 1)
    largest=$(find "$work/report" -name '*.html' -printf '%s\n' | sort -n | tail -n 1)
    echo "students $students, results $results: a folder of $pages pages, $((total >> 20)) MiB" \
        "in all, the largest $((largest >> 10)) KiB;"
else
    page=$(stat -c %s "$work/report.html")
    echo "students $students, results $results: one page of $page bytes ($((page >> 20)) MiB);"
fi
echo "  time $seconds s, peak memory $rss KiB ($((rss >> 10)) MiB)"
