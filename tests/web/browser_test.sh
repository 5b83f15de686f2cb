#!/usr/bin/env bash
# The page in headless Chromium (browser_test.mjs) against the native build NATIVE_BUILD:
#   bash tests/web/browser_test.sh NATIVE_BUILD
# Exit 77 (skipped) without emscripten or chromium.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
native=$(cd "$1" && pwd)
chromium=${TIDEPOOL_CHROMIUM:-$(command -v chromium || command -v chromium-browser || true)}
if ! command -v emcmake >/dev/null || [ -z "$chromium" ] || ! command -v node >/dev/null; then
  echo "skipped: needs emscripten, chromium and node (tools/setup.sh installs them)"
  exit 77
fi
export TIDEPOOL_CHROMIUM=$chromium
cd "$root"
bash tools/web.sh "$native" >/dev/null

out=$native/web_test
rm -rf "$out" && mkdir -p "$out"
refreshes="140 700 1402"
shots=()
for n in $refreshes; do shots+=(--screenshot "$n:$out/shot-$n.png"); done
(cd "$native" && ./tidepool --headless --keys 2x --trace "$out/native.trace" "${shots[@]}" >/dev/null)
for n in $refreshes; do convert "$out/shot-$n.png" -depth 8 "RGBA:$out/shot-$n.rgba"; done
(cd "$native" && ./web_reference 2x >"$out/reference.txt")

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server --bind 127.0.0.1 --directory "$root/build-web" "$port" >/dev/null 2>&1 &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/')" 2>/dev/null && break
  sleep 0.1
done
node "$root/tests/web/browser_test.mjs" "http://127.0.0.1:$port/" "$out" "$out" "$native"
