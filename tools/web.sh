#!/usr/bin/env bash
# Builds the show as a web page in build-web/ with Debian's emscripten, and says how to serve it:
# index.html, tidepool_page.js, tidepool.js, tidepool.wasm and tidepool.data (TIDEPOOL.MOD and
# OBJECTS.DAT), the service worker that keeps them, the manifest, the icons and a preview
# picture; the five files, the worker and the manifest beside precompressed copies (.gz by
# zopfli, .br by brotli). The generated sources, data files and icons come from the native
# build (default build/, configured and built here when missing):
#   bash tools/web.sh [NATIVE_BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
native=${1:-build}
if ! command -v emcmake >/dev/null || ! command -v brotli >/dev/null || ! command -v zopfli >/dev/null; then
  echo "web: installing emscripten, brotli and zopfli" >&2
  sudo=""
  [ "$(id -u)" = 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends emscripten brotli zopfli
fi
if [ ! -f "$native/build.ninja" ]; then
  bash tools/setup.sh
  cmake -S . -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$native" -j "$(nproc)" --target tidepool_tables tidepool_title tidepool_font tidepool_artwork \
  tidepool_mod objects_dat tidepool_icons tidepool
# Debian's emscripten runs its JavaScript optimiser with Debian's acorn, which Node finds only
# here; and its own Python scripts want Debian's Python.
export NODE_PATH=/usr/share/nodejs
[ -x /usr/bin/python3 ] && export EMSDK_PYTHON=/usr/bin/python3
emcmake cmake -S app/web -B build-web -G Ninja -DTIDEPOOL_NATIVE_BUILD="$native" >/dev/null
cmake --build build-web -j "$(nproc)"

out=build-web
cp "$native/icons/hicolor/32x32/apps/tidepool.png" "$out/icon-32.png"
cp "$native/icons/hicolor/256x256/apps/tidepool.png" "$out/icon-256.png"
# The preview for links to the page: a picture of the show at 10 s, at 4:3 as the window's
# Ctrl+F5 saves it (320 × 200 enlarged five times across, six times down).
if [ ! -f "$out/preview.png" ] || [ "$native/tidepool" -nt "$out/preview.png" ]; then
  shot=$(mktemp --suffix .png)
  (cd "$native" && ./tidepool --headless --keys 2x --time-limit 11 --screenshot "700:$shot" >/dev/null 2>&1 || true)
  convert "$shot" -filter point -resize '1600x1200!' "$out/preview.png"
  rm -f "$shot"
fi
# The service worker's cache is named after the files it keeps, so that a new build replaces it.
files=(index.html tidepool_page.js tidepool.js tidepool.wasm tidepool.data)
version=$(cat "${files[@]/#/$out/}" | sha256sum | cut -c1-16)
sed "s/@VERSION@/$version/" platform/host/web/service_worker.js >"$out/service_worker.js"
# zopfli writes gzip files a few per cent smaller than gzip -9 does, which any browser reads.
for f in "${files[@]}" service_worker.js manifest.webmanifest; do
  [ "$out/$f.gz" -nt "$out/$f" ] || zopfli --i15 "$out/$f"
  [ "$out/$f.br" -nt "$out/$f" ] || brotli -q 11 -k -f "$out/$f"
done
compressed=("${files[@]/#/$out/}")
echo "web: built $out/ ($(cat "${compressed[@]}" | wc -c) bytes, $(cat "${compressed[@]/%/.gz}" | wc -c) with gzip," \
  "$(cat "${compressed[@]/%/.br}" | wc -c) with brotli); serve it with"
echo "  python3 -m http.server --bind 127.0.0.1 --directory $out 8000"
echo "and open http://127.0.0.1:8000/ (parameters: ?keys=2x, ?scene=NAME, ?from-cue=N, ?no-blend)"
