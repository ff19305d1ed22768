#!/usr/bin/env bash
# Installs the Debian packages a command needs, where they are missing.
#   scripts/setup.sh run        what building the program and the tool needs
#   scripts/setup.sh package    that and what making the Debian package needs
#   scripts/setup.sh            all of that and what the tests, the fuzz run and the
#                               benchmark need
# As root it installs them with apt-get, otherwise through sudo; with neither it prints the
# command to run and stops.
set -euo pipefail

packages=(cmake g++ make pkg-config libncurses-dev)
if [ "${1:-all}" = package ]; then
    packages+=(dpkg-dev file)
elif [ "${1:-all}" != run ]; then
    # The test suite, the end-to-end tests (libvterm), the benchmark (dialog), the manual
    # page check (man, groff), the Debian package (dpkg-dev, file) and the browser check of
    # the HTML report (python3, chromium); clang with its fuzzer and sanitizer runtime comes
    # below.
    packages+=(libgtest-dev libvterm-dev dialog man-db groff-base dpkg-dev file python3 chromium
        clang)
fi

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

# The runtime that matches clang's own version: libclang-rt-N-dev, or on older releases
# libclang-common-N-dev, which held it. N comes from the installed clang, else from the
# clang that apt would install.
clang_runtime() {
    local major=""
    if command -v clang >/dev/null; then
        major="$(clang --version | sed -n 's/.*clang version \([0-9][0-9]*\).*/\1/p' | head -n 1)"
    else
        major="$(apt-cache depends clang 2>/dev/null | sed -n 's/.*Depends: clang-\([0-9][0-9]*\)$/\1/p' | head -n 1)"
    fi
    if [ -z "$major" ]; then
        echo libclang-rt-dev
    elif apt-cache show "libclang-rt-$major-dev" >/dev/null 2>&1; then
        echo "libclang-rt-$major-dev"
    else
        echo "libclang-common-$major-dev"
    fi
}

missing() {
    local wanted=("${packages[@]}")
    [ "${1:-all}" = run ] || [ "${1:-all}" = package ] || wanted+=("$(clang_runtime)")
    for p in "${wanted[@]}"; do installed "$p" || echo "$p"; done
}

mode="${1:-all}"
mapfile -t need < <(missing "$mode")
[ ${#need[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    sudo=()
elif command -v sudo >/dev/null; then
    sudo=(sudo)
else
    echo "Missing Debian packages; as root run: apt-get update && apt-get install -y ${need[*]}" >&2
    exit 1
fi

"${sudo[@]}" apt-get update -qq
# With the package lists fresh, the name of clang's runtime is known for sure.
mapfile -t need < <(missing "$mode")
[ ${#need[@]} -eq 0 ] && exit 0
echo "Installing: ${need[*]}"
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${need[@]}"
