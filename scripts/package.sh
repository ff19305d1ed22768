#!/usr/bin/env bash
# Makes the Debian package keldrix_<version>_<arch>.deb with CPack, in BUILD_DIR/package/.
#   scripts/package.sh [--check] [BUILD_DIR, default build-package]
# A build folder that does not exist yet is made as a Release build of the programs alone.
# With --check the package is then checked (its contents, both programs in it, lintian, the
# hardening of both programs): one line "ok: ..." or "FAIL: ..." per check, and a non-zero
# exit when one fails.
set -euo pipefail
cd "$(dirname "$0")/.."
check=0
if [ "${1:-}" = --check ]; then
    check=1
    shift
fi
build="${1:-build-package}"

if [ "$check" -eq 1 ]; then scripts/setup.sh package-check; else scripts/setup.sh package; fi
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKELDRIX_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j"$(nproc)"
rm -rf "$build/package"
(cd "$build" && cpack -G DEB -B package >/dev/null)
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
deb="$build/package/keldrix_${version}_$(dpkg --print-architecture).deb"
if [ ! -f "$deb" ]; then
    echo "FAIL: no $deb; CPack made: $(ls "$build/package"/*.deb 2>/dev/null || echo nothing)"
    exit 1
fi
echo "Made $deb"
[ "$check" -eq 1 ] || exit 0
set +e

failures=0
result() { # result OK? WHAT
    if [ "$1" -eq 0 ]; then echo "ok: $2"; else
        echo "FAIL: $2"
        failures=$((failures + 1))
    fi
}

# The contents list: both programs, both manual pages, the copyright file, the changelog
# and one test per demo source.
expected=(./usr/bin/keldrix ./usr/bin/keldrix-tool
    ./usr/share/man/man1/keldrix.1.gz ./usr/share/man/man1/keldrix-tool.1.gz
    ./usr/share/doc/keldrix/copyright ./usr/share/doc/keldrix/changelog.gz)
for source in demo/src/*.csv; do
    stem="$(basename "$source" .csv)"
    expected+=("./usr/share/keldrix/demo/${stem^^}.TST")
done
listing="$(dpkg-deb -c "$deb" | awk '{print $NF}')"
absent=()
for path in "${expected[@]}"; do grep -qxF "$path" <<<"$listing" || absent+=("$path"); done
[ ${#absent[@]} -eq 0 ]
result $? "the package lists the programs, manual pages, demo tests, copyright and changelog${absent:+ (missing: ${absent[*]})}"

[ "$(dpkg-deb -f "$deb" Package)" = keldrix ] && [ "$(dpkg-deb -f "$deb" Version)" = "$version" ]
result $? "the package is keldrix $version"

unpacked="$(mktemp -d)"
trap 'rm -rf "$unpacked"' EXIT
dpkg -x "$deb" "$unpacked"
for program in keldrix keldrix-tool; do
    shown="$("$unpacked/usr/bin/$program" --version </dev/null 2>&1)"
    status=$?
    want="$program (KELDRIX) $version"
    [ "$status" -eq 0 ] && [ "$shown" = "$want" ]
    result $? "the unpacked $program --version prints \"$want\"$([ "$shown" = "$want" ] || echo " (printed: $shown)")"
done
tests=("$unpacked"/usr/share/keldrix/demo/*.TST)
"$unpacked/usr/bin/keldrix-tool" check "${tests[@]}" >/dev/null 2>&1
result $? "the unpacked keldrix-tool checks the packaged demo tests clean"
"$unpacked/usr/bin/keldrix-tool" init --demo "$unpacked/class" >/dev/null 2>&1 &&
    [ -f "$unpacked/class/PLOXE.SCR" ] &&
    [ "$(cd "$unpacked/class" && ls ./*.TST)" = "$(cd "$unpacked/usr/share/keldrix/demo" && ls ./*.TST)" ]
result $? "the unpacked keldrix-tool init --demo makes a class folder with the demo tests and a score log"
gzip -t "$unpacked"/usr/share/man/man1/*.gz "$unpacked"/usr/share/doc/keldrix/changelog.gz
result $? "the manual pages and the changelog are gzip files"

# Debian's package checker: no error or warning, and none of the informational tags of
# missing hardening or of sections a stripped program should not keep.
tags="$(lintian -I --fail-on error,warning --tag-display-limit 0 "$deb" 2>/dev/null)"
status=$?
flagged="$(grep -E '^[EW]: |hardening-|binary-has-unneeded-section|unstripped-binary' <<<"$tags")"
[ "$status" -eq 0 ] && [ -z "$flagged" ]
result $? "lintian finds no error, warning or hardening tag$([ -z "$flagged" ] || printf '\n%s' "$flagged")$([ "$status" -eq 0 ] || echo " (status $status)")"

# Every hardening feature that the distribution's build flags give. Control-flow protection
# counts only where they give it (dpkg's "branch" feature): Debian 12's C start files carry
# no such marking, so no program of that release can pass that one test.
skip=()
DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --query-features hardening |
    grep -qx 'Feature: branch' || skip=(--nocfprotection)
for program in keldrix keldrix-tool; do
    report="$(hardening-check "${skip[@]}" "$unpacked/usr/bin/$program" 2>/dev/null)"
    status=$?
    result $status "hardening-check passes the packaged $program$([ "$status" -eq 0 ] || printf '\n%s' "$report")"
done

[ "$failures" -eq 0 ]
