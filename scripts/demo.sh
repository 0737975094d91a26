#!/usr/bin/env bash
# Tries the terminal by hand: starts a demo shop server on the loopback interface and the
# terminal pointed at it, with its own data folder, so nothing of the user's is touched.
# Without a display it runs on a private virtual one (nothing to see, but it runs).
# Ctrl+C, SIGTERM and SIGHUP end the terminal, the shop and the virtual display.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ORVANE_BUILD_DIR:-build}

bash scripts/build.sh orvane-terminal orvane-reaper fake-shop orvane_fake_host

demo=$(mktemp -d /tmp/orvane-demo-XXXXXX)
mkdir -p "$demo/home" "$demo/config/Orvane/Terminal" "$demo/data" "$demo/app"
# The reaper and the stand-in print host sit beside a copy of the terminal, where the
# terminal looks for them.
cp "$build/orvane-terminal" "$build/orvane-reaper" "$demo/app/"
cp "$(find "$build/tests" -name fake-host -type f | head -n 1)" "$demo/app/orvane-host"

shop="" xvfb="" terminal=""
stop_all() {
  # The terminal first, so that it can stop its print host; then what it used.
  for pid in $terminal $shop $xvfb; do kill -TERM "$pid" 2>/dev/null || true; done
  for _ in $(seq 50); do
    alive=""
    for pid in $terminal $shop $xvfb; do kill -0 "$pid" 2>/dev/null && alive=1; done
    [ -z "$alive" ] && break
    sleep 0.1
  done
  for pid in $terminal $shop $xvfb; do kill -KILL "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  echo "the demo's data folder stays: $demo (rm -rf $demo removes it)"
}
trap stop_all EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

"$build/tests/fake_shop/fake-shop" --demo >"$demo/shop.out" &
shop=$!
for _ in $(seq 100); do
  grep -q listening "$demo/shop.out" 2>/dev/null && break
  sleep 0.1
done
url=$(sed -n 's/^fake-shop listening on //p' "$demo/shop.out")
[ -n "$url" ] || { echo "the demo shop did not start" >&2; exit 1; }
printf '%s' "$url" >"$demo/config/Orvane/Terminal/server.txt"

echo "demo shop:   $url"
echo "data folder: $demo/config/Orvane/Terminal (debug.log, server.txt, registration.dat)"

display=${DISPLAY:-}
if [ -z "$display" ]; then
  # A private virtual display of our own: it leaves no folder behind when it is stopped.
  Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$demo/display" 2>"$demo/xvfb.out" &
  xvfb=$!
  for _ in $(seq 100); do
    [ -s "$demo/display" ] && break
    sleep 0.1
  done
  [ -s "$demo/display" ] || { echo "the virtual display did not start" >&2; exit 1; }
  display=":$(tr -d '\n' <"$demo/display")"
  echo "no display: running on a virtual one ($display), with nothing to see"
fi
echo "Ctrl+C stops it"

cd "$demo/home"
env -u ProgramData DISPLAY="$display" HOME="$demo/home" XDG_CONFIG_HOME="$demo/config" \
  XDG_DATA_HOME="$demo/data" COMPUTERNAME="${COMPUTERNAME:-DEMO-TILL}" \
  "$demo/app/orvane-terminal" &
terminal=$!
# wait returns early when a trapped signal arrives, so the traps run at once.
status=0
wait "$terminal" || status=$?
terminal=""
exit "$status"
