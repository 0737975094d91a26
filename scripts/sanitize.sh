#!/usr/bin/env bash
# Builds tests with sanitizers in a folder of their own and runs them.
# Usage: scripts/sanitize.sh address|thread [ctest arguments...]
#   address: AddressSanitizer + UndefinedBehaviorSanitizer, leaks reported (build-asan/);
#            the unit tests and the shell tests (real WebKit under Xvfb)
#   thread:  ThreadSanitizer (build-tsan/); the unit tests
# Reports from the libraries we link (glib, GTK, WebKit, fontconfig, ...) are silenced by
# tests/sanitizers/*.supp, which names libraries only, never our own code.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
kind=${1:-}
shift || true
case "$kind" in
  address) build=build-asan sanitize=address,undefined labels=(unit shell) ;;
  thread) build=build-tsan sanitize=thread labels=(unit) ;;
  *) echo "usage: scripts/sanitize.sh address|thread [ctest arguments...]" >&2; exit 2 ;;
esac
bash scripts/install-deps.sh
mkdir -p "$build"
cmake -S . -B "$build" -G Ninja -DORVANE_SANITIZE="$sanitize" >"$build/configure.log" 2>&1 || {
  cat "$build/configure.log" >&2
  exit 1
}
targets=("${labels[@]/#/tests-}")
regex=$(IFS='|'; echo "^(${labels[*]})\$")
echo "== building ${targets[*]} with $sanitize in $build/"
ninja -C "$build" "${targets[@]}"

supp="$root/tests/sanitizers"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0:strict_string_checks=0"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="suppressions=$supp/ubsan.supp:print_stacktrace=1:halt_on_error=1"
# die_after_fork=0: the discovery tests fork a child that drops to another user and then makes
# its request, which starts GLib's threads in the child; the parent has started none of them.
export TSAN_OPTIONS="suppressions=$supp/tsan.supp:print_suppressions=0:halt_on_error=0:second_deadlock_stack=1:die_after_fork=0"
echo "== running the tests labelled ${labels[*]} under $sanitize"
ctest --test-dir "$build" -L "$regex" --output-on-failure -j "$(nproc)" "$@"
