#!/usr/bin/env bash
# Tries the terminal by hand: starts a demo shop server on the loopback interface and the
# terminal pointed at it, with its own data folder, so nothing of the user's is touched.
# Without a display it runs on a private virtual one (nothing to see, but it runs).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ORVANE_BUILD_DIR:-build}

cmake -S . -B "$build" -G Ninja >/dev/null
ninja -C "$build" orvane-terminal fake-shop orvane_fake_host >/dev/null

demo=$(mktemp -d /tmp/orvane-demo-XXXXXX)
mkdir -p "$demo/home" "$demo/config/Orvane/Terminal" "$demo/data" "$demo/app"
# The stand-in print host sits beside a copy of the terminal, where the terminal looks for it.
cp "$build/orvane-terminal" "$demo/app/orvane-terminal"
cp "$(find "$build/tests" -name fake-host -type f | head -n 1)" "$demo/app/orvane-host"

"$build/tests/fake_shop/fake-shop" --demo >"$demo/shop.out" &
shop=$!
trap 'kill "$shop" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  grep -q listening "$demo/shop.out" 2>/dev/null && break
  sleep 0.1
done
url=$(sed -n 's/^fake-shop listening on //p' "$demo/shop.out")
[ -n "$url" ] || { echo "the demo shop did not start" >&2; exit 1; }
printf '%s' "$url" >"$demo/config/Orvane/Terminal/server.txt"

echo "demo shop:   $url"
echo "data folder: $demo/config/Orvane/Terminal (debug.log, server.txt, registration.dat)"

run=("$demo/app/orvane-terminal")
if [ -z "${DISPLAY:-}" ]; then
  echo "no display: running on a virtual one"
  run=(xvfb-run -a "${run[@]}")
fi
cd "$demo/home"
env -u ProgramData HOME="$demo/home" XDG_CONFIG_HOME="$demo/config" XDG_DATA_HOME="$demo/data" \
  COMPUTERNAME="${COMPUTERNAME:-DEMO-TILL}" "${run[@]}"
