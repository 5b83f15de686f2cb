#!/usr/bin/env bash
# setup.sh [BUILD_DIR]: installs the Debian packages that building, running, testing and
# packaging tidepool need, when missing. With BUILD_DIR, the check is made once for that build
# tree: a stamp there holds the package list that was found installed, and the next call with
# the same list returns at once.
set -euo pipefail
packages=(g++ cmake ninja-build pkg-config libsdl2-dev libsamplerate0-dev libsoxr-dev libspeexdsp-dev libsndfile1-dev libebur128-dev libpng-dev zlib1g-dev
          libgtest-dev libgmock-dev libbenchmark-dev fonts-spleen ffmpeg openmpt123 xmp flac tmux sox xvfb xauth xdotool x11-utils
          imagemagick desktop-file-utils appstream dpkg-dev lintian help2man mandoc emscripten chromium brotli zopfli zstd)
stamp=""
if [ $# -gt 0 ]; then
  stamp="$1/.setup-packages"
  [ -f "$stamp" ] && [ "$(cat "$stamp")" = "${packages[*]}" ] && exit 0
fi
# One query for the whole list: a package dpkg has never heard of is missing as well.
installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null | awk '/ install ok installed$/ {print $1}' || true)
missing=()
for p in "${packages[@]}"; do
  grep -qx -- "$p" <<<"$installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}" >&2
  sudo=""
  [ "$(id -u)" = 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
if [ -n "$stamp" ]; then
  mkdir -p "$1"
  echo "${packages[*]}" >"$stamp"
fi
