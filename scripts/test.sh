#!/usr/bin/env bash
# Builds everything and runs every test (unit, shell under Xvfb, end-to-end).
# Extra arguments go to ctest (for example -L unit, or -R <regex>).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
echo "== running the tests (a few end-to-end tests take up to about three minutes)"
ctest --test-dir "${ORVANE_BUILD_DIR:-build}" --output-on-failure -j "$(nproc)" "$@"
