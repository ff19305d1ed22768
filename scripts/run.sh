#!/usr/bin/env bash
# Builds the program and starts it in demo/, the folder with the sample tests.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
if [ ! -e demo/PLOXE.SCR ]; then
    if [ -x build/keldrix-tool ]; then build/keldrix-tool init demo; else : > demo/PLOXE.SCR; fi
fi
cd demo
exec ../build/keldrix
