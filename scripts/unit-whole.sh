#!/usr/bin/env bash
# Runs every unit test program whole, its tests in a shuffled order. ctest gives each test a
# process of its own, so a test that leans on what an earlier test of its program left
# behind (process-wide state, environment, working folder, files) passes there and fails
# here. The programs are those ctest runs under the label unit.
# Usage: scripts/unit-whole.sh [build folder]   (default build/, built already)
#   ORVANE_SHUFFLE_SEED=n  the order to run (1..99999; a failure names its seed), default random
#   ORVANE_UNIT_JOBS=n     programs run at once (default: the number of processors)
#   ORVANE_UNIT_LIMIT=s    seconds one program may take (default 600)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seed=${ORVANE_SHUFFLE_SEED:-$(((RANDOM * 32768 + RANDOM) % 99999 + 1))}
jobs=${ORVANE_UNIT_JOBS:-$(nproc)}
limit=${ORVANE_UNIT_LIMIT:-600}

if [ ! -f "$build/CTestTestfile.cmake" ]; then
  echo "unit-whole: no tests in $build/ (build it first: scripts/build.sh tests-unit)" >&2
  exit 2
fi

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

# ctest -V lists each test as `N: Test command: <program> "--gtest_filter=..." ...`. It
# writes into the build folder as it lists them, so the folder must be writable.
ctest --test-dir "$build" -L unit -N -V >"$logs/list" 2>&1 || true
mapfile -t programs < <(sed -n 's/^[0-9]*: Test command: \(.*\) "--gtest_filter=.*$/\1/p' \
  "$logs/list" | sort -u)
if [ ${#programs[@]} -eq 0 ] || grep -q "CMake Error" "$logs/list"; then
  echo "unit-whole: ctest could not list the unit test programs in $build/:" >&2
  grep -A3 "Error" "$logs/list" | head -n 20 >&2
  exit 2
fi

# In the program's own folder, as ctest runs it.
run_one() {
  local program=$1 log=$2 status=0
  (cd "$(dirname "$program")" &&
    timeout --kill-after=10 "$limit" "$program" --gtest_shuffle --gtest_random_seed="$seed") \
    >"$log" 2>&1 || status=$?
  echo "$status" >"$log.status"
}

echo "== running ${#programs[@]} unit test programs whole, shuffled with seed $seed"
running=0
for i in "${!programs[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_one "${programs[$i]}" "$logs/$i" &
  running=$((running + 1))
done
wait

failed=0
for i in "${!programs[@]}"; do
  program=${programs[$i]}
  status=$(cat "$logs/$i.status")
  [ "$status" = 0 ] && continue
  failed=$((failed + 1))
  echo
  if [ "$status" = 124 ] || [ "$status" = 137 ]; then
    echo "FAILED: $program with seed $seed: still running after ${limit} s"
  else
    echo "FAILED: $program with seed $seed (exit status $status)"
  fi
  echo "   again: (cd $(dirname "$program") && $program --gtest_shuffle --gtest_random_seed=$seed)"
  # The failed tests and their messages, without the lines of the tests that passed.
  grep -v -e '^\[       OK \]' -e '^\[ RUN      \]' -e '^\[----------\]' -e '^$' "$logs/$i" |
    tail -n 60 | sed 's/^/   | /'
done
echo
if [ "$failed" -ne 0 ]; then
  echo "== $failed of ${#programs[@]} unit test programs failed when run whole with seed $seed"
  exit 1
fi
echo "== every unit test program passed when run whole with seed $seed"
