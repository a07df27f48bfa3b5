#!/usr/bin/env bash
# Builds everything and starts the program on its built-in defaults.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -G Ninja -Wno-dev >/dev/null
cmake --build build
exec build/app/quorvex "$@"
