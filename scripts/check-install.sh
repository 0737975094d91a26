#!/usr/bin/env bash
# Installs the built terminal (build/, as scripts/build.sh leaves it) into a temporary prefix
# and checks the layout and the desktop entry. Usage: scripts/check-install.sh
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f build/CMakeCache.txt ] || { echo "build/ has no build: run scripts/build.sh first" >&2; exit 1; }
command -v desktop-file-validate >/dev/null ||
  { echo "desktop-file-validate is missing: run scripts/install-deps.sh" >&2; exit 1; }

prefix=$(mktemp -d /tmp/orvane-install-XXXXXX)
trap 'rm -rf "$prefix"' EXIT
cmake --install build --prefix "$prefix" >/dev/null

expected="bin/orvane-reaper
bin/orvane-terminal
share/applications/orvane-terminal.desktop
share/icons/hicolor/128x128/apps/orvane-terminal.png
share/icons/hicolor/256x256/apps/orvane-terminal.png
share/icons/hicolor/32x32/apps/orvane-terminal.png"
actual=$(cd "$prefix" && find . -type f -printf '%P\n' | LC_ALL=C sort)
if [ "$actual" != "$expected" ]; then
  echo "installed files differ from the expected layout:" >&2
  diff <(echo "$expected") <(echo "$actual") >&2 || true
  exit 1
fi
[ -x "$prefix/bin/orvane-terminal" ] || { echo "bin/orvane-terminal is not executable" >&2; exit 1; }
# Linked without --export-dynamic: the program puts none of its own symbols in its dynamic table.
if nm -D --defined-only "$prefix/bin/orvane-terminal" | grep -q orvane; then
  echo "bin/orvane-terminal exports its own symbols (linked with --export-dynamic?)" >&2
  exit 1
fi

# The reaper runs as long as the terminal: it must stay a program of the C library alone.
[ -x "$prefix/bin/orvane-reaper" ] || { echo "bin/orvane-reaper is not executable" >&2; exit 1; }
needed=$(readelf -d "$prefix/bin/orvane-reaper" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
if [ "$needed" != "libc.so.6" ]; then
  echo "bin/orvane-reaper needs more than the C library:" $needed >&2
  exit 1
fi

# Each icon must be a PNG of the size its folder names (width and height sit in the header).
for dir in 32x32 128x128 256x256; do
  icon="$prefix/share/icons/hicolor/$dir/apps/orvane-terminal.png"
  read -r w h < <(od -An -tu1 -j16 -N8 "$icon" |
    awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  [ "$(head -c 8 "$icon" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
    { echo "$dir icon is no PNG" >&2; exit 1; }
  [ "${w}x${h}" = "$dir" ] || { echo "$dir icon is ${w}x${h}" >&2; exit 1; }
done

desktop="$prefix/share/applications/orvane-terminal.desktop"
desktop-file-validate "$desktop"
grep -qx 'Exec=orvane-terminal' "$desktop" || { echo "the desktop entry does not start orvane-terminal" >&2; exit 1; }
grep -qx 'Icon=orvane-terminal' "$desktop" || { echo "the desktop entry names another icon" >&2; exit 1; }
echo "install layout and desktop entry: ok"
