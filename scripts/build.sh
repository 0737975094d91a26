#!/usr/bin/env bash
# Configures and builds in one folder with one set of flags, so that run.sh and test.sh
# reuse each other's work. Usage: scripts/build.sh [ninja targets...]   (default: all)
# ORVANE_BUILD_DIR picks another folder.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ORVANE_BUILD_DIR:-build}

if [ ! -f "$build/build.ninja" ]; then
  echo "== configuring the build in $build/ (the first build takes several minutes)"
fi
mkdir -p "$build"
cmake -S . -B "$build" -G Ninja -DORVANE_WERROR=ON >"$build/configure.log" 2>&1 || {
  cat "$build/configure.log" >&2
  exit 1
}
rm -f "$build/configure.log"
echo "== building ${*:-everything} in $build/"
# Ninja shows one moving progress line on a terminal and one line per step otherwise.
ninja -C "$build" "$@"
