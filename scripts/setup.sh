#!/usr/bin/env bash
# Installs what building and testing need, on Debian, where it is missing.
set -euo pipefail

packages=(
    cmake g++ make pkg-config
    libgtest-dev libncurses-dev
    libvterm-dev dialog
    man-db groff-base
    clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
