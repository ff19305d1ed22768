#!/usr/bin/env bash
# Builds the program, the teacher's tool and the demo tests (nothing else), then starts the
# program in demo/, the folder with the sample tests and a score log.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh run
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target keldrix keldrix-tool demo
cd demo
exec ../build/keldrix
