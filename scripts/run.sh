#!/usr/bin/env bash
# Builds the terminal and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
ninja -C build orvane-terminal
exec ./build/orvane-terminal "$@"
