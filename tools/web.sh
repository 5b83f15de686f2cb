#!/usr/bin/env bash
# Builds the show as a web page in build-web/ (index.html, tidepool.js, tidepool.wasm and
# tidepool.data with TIDEPOOL.MOD and OBJECTS.DAT) with Debian's emscripten, and says how to
# serve it. The generated sources and data files come from the native build (default build/,
# configured and built here when missing):
#   bash tools/web.sh [NATIVE_BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
native=${1:-build}
if ! command -v emcmake >/dev/null; then
  echo "web: installing emscripten" >&2
  sudo=""
  [ "$(id -u)" = 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends emscripten
fi
if [ ! -f "$native/build.ninja" ]; then
  bash tools/setup.sh
  cmake -S . -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$native" -j "$(nproc)" --target tidepool_tables tidepool_title tidepool_font tidepool_artwork \
  tidepool_mod objects_dat
# Debian's emscripten runs its JavaScript optimiser with Debian's acorn, which Node finds only
# here; and its own Python scripts want Debian's Python.
export NODE_PATH=/usr/share/nodejs
[ -x /usr/bin/python3 ] && export EMSDK_PYTHON=/usr/bin/python3
emcmake cmake -S app/web -B build-web -G Ninja -DTIDEPOOL_NATIVE_BUILD="$native" >/dev/null
cmake --build build-web -j "$(nproc)"
echo "web: built build-web/; serve it with"
echo "  python3 -m http.server --bind 127.0.0.1 --directory build-web 8000"
echo "and open http://127.0.0.1:8000/ (parameters: ?keys=2x, ?scene=NAME, ?from-cue=N)"
