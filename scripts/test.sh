#!/usr/bin/env bash
# Builds everything and runs every test (unit, shell under Xvfb, end-to-end).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DORVANE_WERROR=ON >/dev/null
ninja -C build
ctest --test-dir build --output-on-failure -j "$(nproc)" "$@"
