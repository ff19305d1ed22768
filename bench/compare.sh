#!/usr/bin/env bash
# Compares every output of two builds of keldrix-tool on the benchmark's class folders of
# 10,000, 100,000 and 1,000,000 results, and on a folder of odd score records: standard
# output, messages and exit status of each form of scores, questions and report must be the
# same byte for byte.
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

# A folder of odd score records besides: names alike but for case, spaces and zeros, code page
# 437 letters and control bytes, CSV and JSON specials, tests padded with zeros, percentages
# that are none, kinds that are not the program's, damaged length bytes, a partial tail.
odd_folder() {
    mkdir -p "$1"
    python3 - "$1/PLOXE.SCR" <<'PY'
import random, sys
random.seed(5)
def field(text, capacity, length=None):
    return bytes([len(text) if length is None else length]) + (text + bytes(capacity))[:capacity]
names = [b"Zoe Martin", b"zoe martin", b"  Zoe Martin", b"\x00Zoe Martin", b"Zoe\x00Martin",
         b"ZOE MARTIN", b"\x82mile", b"\x90mile", b"Zoe[", b"Zoe{", b"Zo\xc5", b"Zo\xe5", b"A" * 40,
         b"a" * 40, b"=cmd", b"-1+2", b'Jo "Ace" O\\Neil', b"semi;colon", b"comma,name",
         b"\x1b[31mred", b"tab\x09x", b"", b"   ", b"\x7f\x01\x02", b"Anna B\x82rard", b"\xff\xfe\xfd"]
tests = [b"FRENCH", b"french", b"FRENCH\x00", b"FR\x00NCH", b" FRENCH", b"T", b"SYN,ONYM", b"\x82T", b""]
percents = [b" 75.00", b"100.00", b"  0.05", b"75.00 ", b"\x00 5.00", b"100.01", b"7.500", b".50",
            b"7,50", b"\x825.00", b"", b" 99.99", b" 10.10", b"  3.13"]
kinds = [(b"TST*", None)] * 8 + [(b"TST", None), (b"XYZ*", None), (b"TST*", 5)]
out = b""
for i in range(400):
    name = random.choice(names)
    if random.random() < 0.8:
        name += b" " * (40 - len(name))
    kind, kind_length = random.choice(kinds)
    out += (field(name, 40, 45 if random.random() < 0.03 else None) +
            field(random.choice(tests), 8) + field(kind, 4, kind_length) +
            field(random.choice(percents), 6))
open(sys.argv[1], "wb").write(out + b"\x28abc")
PY
}

differ=0
for size in "${sizes[@]}" odd; do
    folder="$work/class-$size"
    if [ "$size" = odd ]; then odd_folder "$folder"; else "$bench" "$new" "$size" "$folder" >/dev/null; fi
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
            label="$size results"
            [ "$size" != odd ] || label="odd records"
            printf '%15s  COLUMNS=%s  %-48s %s (%s bytes)\n' "$label" "$columns" \
                "$words" "$verdict" "$(cat "$work/new/stdout" "$work/new/page.html" \
                2>/dev/null | wc -c)"
        done
    done
    rm -rf "$folder"
done
if [ "$differ" = 0 ]; then echo "every output the same"; else echo "outputs DIFFER"; fi
exit "$differ"
