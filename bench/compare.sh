#!/usr/bin/env bash
# Compares every output of two builds of keldrix-tool on the benchmark's class folders of
# 10,000, 100,000 and 1,000,000 results: standard output, messages and exit status of each
# form of scores, questions and report must be the same byte for byte.
# Usage: bench/compare.sh OLD_TOOL NEW_TOOL [BENCH [SIZES...]]
#   BENCH: the benchmark program that makes the folders (build/bench/keldrix_tool_bench).
# Prints one line per folder and command; exits 1 when any output differs.
set -euo pipefail
if [ $# -lt 2 ]; then
    echo "usage: bench/compare.sh OLD_TOOL NEW_TOOL [BENCH [SIZES...]]" >&2
    exit 2
fi
old="$(realpath "$1")"
new="$(realpath "$2")"
bench="$(realpath "${3:-$(dirname "$0")/../build/bench/keldrix_tool_bench}")"
shift $(($# < 3 ? $# : 3))
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10000 100000 1000000)

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Each command as words; FOLDER and OUT stand for the class folder and the output file. A
# narrow table (COLUMNS=50) cuts names, which a wide one never does.
commands=(
    "scores FOLDER"
    "scores FOLDER --csv"
    "scores FOLDER --excel"
    "scores FOLDER --json"
    "scores FOLDER --csv --summary"
    "scores FOLDER --excel --summary"
    "scores FOLDER --since=2026-06-01"
    "scores FOLDER --csv --since=2026-06-01"
    "scores FOLDER/PLOXE.SCR --json"
    "questions FOLDER"
    "questions FOLDER --csv"
    "questions FOLDER --excel"
    "questions FOLDER --json"
    "questions FOLDER TEST3"
    "questions FOLDER TEST3.TST --csv"
    "questions FOLDER --since=2026-06-01"
    "report FOLDER -o OUT"
    "report FOLDER --since=2026-06-01 -o OUT"
    "report FOLDER -o -"
)
# The tables again for a narrow terminal.
narrow=(
    "scores FOLDER"
    "scores FOLDER --since=2026-06-01"
    "questions FOLDER"
    "questions FOLDER TEST3"
)

# Runs one command with one tool; everything it leaves goes into files under $3.
run() {
    local tool="$1" words="$2" out="$3" folder="$4" columns="$5"
    mkdir -p "$out"
    local -a args
    read -r -a args <<<"${words//FOLDER/$folder}"
    args=("${args[@]//OUT/$work/page.html}") # one name for both, as the message names it
    local status=0
    COLUMNS="$columns" "$tool" "${args[@]}" >"$out/stdout" 2>"$out/stderr" || status=$?
    echo "$status" >"$out/status"
    if [ -e "$work/page.html" ]; then mv "$work/page.html" "$out/page.html"; fi
}

differ=0
for size in "${sizes[@]}"; do
    folder="$work/class-$size"
    "$bench" "$new" "$size" "$folder" >/dev/null
    for columns in 80 50; do
        if [ "$columns" = 80 ]; then list=("${commands[@]}"); else list=("${narrow[@]}"); fi
        for words in "${list[@]}"; do
            rm -rf "$work/old" "$work/new"
            run "$old" "$words" "$work/old" "$folder" "$columns"
            run "$new" "$words" "$work/new" "$folder" "$columns"
            if diff -r -q "$work/old" "$work/new" >/dev/null; then
                verdict=same
            else
                verdict=DIFFERENT
                differ=1
                diff -r "$work/old" "$work/new" | head -20 >&2 || true
            fi
            printf '%8s results  COLUMNS=%s  %-48s %s (%s bytes)\n' "$size" "$columns" \
                "$words" "$verdict" "$(cat "$work/new/stdout" "$work/new/page.html" \
                2>/dev/null | wc -c)"
        done
    done
    rm -rf "$folder"
done
if [ "$differ" = 0 ]; then echo "every output the same"; else echo "outputs DIFFER"; fi
exit "$differ"
