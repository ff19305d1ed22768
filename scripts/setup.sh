#!/usr/bin/env bash
# Installs the Debian packages a command needs, where they are missing.
#   scripts/setup.sh run             what building the program and the tool needs
#   scripts/setup.sh package         that and what making the Debian package needs
#   scripts/setup.sh package-check   that and what checking the package needs
#   scripts/setup.sh                 all of that and what the tests, the fuzz run and the
#                                    benchmark need
# As root it installs them with apt-get, otherwise through sudo; with neither it prints the
# command to run and stops.
set -euo pipefail

mode="${1:-all}"
packages=(cmake g++ make pkg-config libncurses-dev)
# Installed without the packages they recommend, which no check uses: devscripts (for
# hardening-check) recommends several hundred megabytes.
lean=()
case "$mode" in
run) ;;
package) packages+=(dpkg-dev file) ;;
package-check)
    # The package's checks: Debian's package checker and hardening-check.
    packages+=(dpkg-dev file lintian)
    lean+=(devscripts)
    ;;
*)
    # The test suite (GoogleTest and GoogleMock), the end-to-end tests (libvterm), the
    # benchmark (dialog), the manual page check (man, groff), the Debian package and its
    # checks (dpkg-dev, file, lintian, devscripts), the browser check of the HTML report
    # (python3, chromium, and npm, which installs its accessibility checker axe-core from
    # browser/package-lock.json), the lint of its script (eslint) and the spreadsheet check
    # of the CSV outputs (libreoffice-calc-nogui); clang with its fuzzer and sanitizer
    # runtime comes below.
    packages+=(libgtest-dev libgmock-dev libvterm-dev dialog man-db groff-base dpkg-dev file
        lintian python3 chromium eslint libreoffice-calc-nogui clang)
    lean+=(devscripts)
    # A Node.js from elsewhere brings its own npm and refuses Debian's.
    command -v npm >/dev/null || packages+=(npm)
    ;;
esac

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

# needs NAME...: those of the named packages that are not installed.
needs() {
    for p in "$@"; do installed "$p" || echo "$p"; done
}
# Fills need and need_lean with the packages still missing; for the whole set that includes
# clang's runtime.
find_missing() {
    local wanted=("${packages[@]}")
    case "$mode" in run | package | package-check) ;; *) wanted+=("$(clang_runtime)") ;; esac
    mapfile -t need < <(needs "${wanted[@]}")
    mapfile -t need_lean < <(needs "${lean[@]}")
}

find_missing
[ ${#need[@]} -eq 0 ] && [ ${#need_lean[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    sudo=()
elif command -v sudo >/dev/null; then
    sudo=(sudo)
else
    command="apt-get update"
    [ ${#need[@]} -eq 0 ] || command+=" && apt-get install -y ${need[*]}"
    [ ${#need_lean[@]} -eq 0 ] || command+=" && apt-get install -y --no-install-recommends ${need_lean[*]}"
    echo "Missing Debian packages; as root run: $command" >&2
    exit 1
fi

"${sudo[@]}" apt-get update -qq
# With the package lists fresh, the name of clang's runtime is known for sure.
find_missing
install=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq)
if [ ${#need[@]} -gt 0 ]; then
    echo "Installing: ${need[*]}"
    "${install[@]}" "${need[@]}"
fi
if [ ${#need_lean[@]} -gt 0 ]; then
    echo "Installing without what they recommend: ${need_lean[*]}"
    "${install[@]}" --no-install-recommends "${need_lean[@]}"
fi
