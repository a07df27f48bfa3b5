#!/usr/bin/env bash
# Builds everything and starts the program on its built-in defaults: the
# default skin, the English pack, the demo device and the demo service inside
# the program. It runs in the runtime folder (data/), where it finds its
# configuration.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -G Ninja -Wno-dev >/dev/null
cmake --build build
cd data
exec ../build/app/quorvex "$@"
