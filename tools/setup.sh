#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing tidepool need, when missing.
set -euo pipefail
packages=(g++ cmake ninja-build pkg-config libsdl2-dev libsamplerate0-dev libsoxr-dev libspeexdsp-dev libpng-dev zlib1g-dev
          libgtest-dev libgmock-dev libbenchmark-dev fonts-spleen ffmpeg openmpt123 xvfb xauth xdotool imagemagick
          desktop-file-utils appstream dpkg-dev emscripten chromium brotli zopfli)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}" >&2
  sudo=""
  [ "$(id -u)" = 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
