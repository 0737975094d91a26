#!/usr/bin/env bash
# Installs the Debian packages the terminal and its tests need; quiet when all are present.
# Usage: scripts/install-deps.sh [fuzz]   ("fuzz" adds clang and libFuzzer for fuzz/)
set -euo pipefail
packages=(
  cmake ninja-build g++ pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev glib-networking nlohmann-json3-dev libsodium-dev
  libbrotli-dev brotli libidn2-dev libx11-dev libgtest-dev googletest
  xvfb xfonts-base xauth x11-utils xdotool minisign libcpp-httplib-dev nodejs dbus-daemon openssl
  xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils openbox desktop-file-utils gdb
)
if [ "${1:-}" = fuzz ]; then
  packages+=(clang libclang-rt-14-dev)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    self="$(cd "$(dirname "$0")" && pwd)/install-deps.sh${1:+ $1}"
    cat >&2 <<EOF
These Debian packages are missing: ${missing[*]}
Installing them needs root, and this machine has no sudo. Either install them as root:
    su -c 'bash $self'
(it asks for root's password), or install sudo as root (su -c 'apt-get install sudo &&
adduser $(id -un) sudo', then log in again). Then run your command again.
EOF
    exit 1
  fi
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
if [ "${ORVANE_APT_UPDATED:-}" != 1 ]; then
  echo "== updating the package lists"
  "${sudo_cmd[@]}" apt-get update
fi
echo "== installing ${#missing[@]} packages and what they need: ${missing[*]}"
echo "   (on a fresh Debian 12 about 700 packages, a download of about 500 MB)"
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
