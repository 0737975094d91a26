#!/usr/bin/env bash
# Installs the Debian packages the terminal and its tests need; quiet when all are present.
set -euo pipefail
packages=(
  cmake ninja-build g++ pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev libcurl4-openssl-dev nlohmann-json3-dev libsodium-dev
  libbrotli-dev brotli libidn2-dev libx11-dev libgtest-dev googletest
  xvfb xfonts-base xauth x11-utils xdotool minisign libcpp-httplib-dev nodejs dbus-daemon openssl
  xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils openbox
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
if [ "${ORVANE_APT_UPDATED:-}" != 1 ]; then
  "${sudo_cmd[@]}" apt-get update -qq
fi
echo "installing: ${missing[*]}"
"${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
