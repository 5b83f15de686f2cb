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

# The server binds a free port itself and names it once it listens: a port found free before
# the server started could be taken by another test in between.
exec 3< <(exec python3 -u -m http.server --bind 127.0.0.1 --directory "$root/build-web" 0 2>/dev/null)
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
read -r -t 60 serving <&3 || { echo "FAIL the page's server did not start"; exit 1; }
port=$(sed -n 's/.* port \([0-9]*\) .*/\1/p' <<<"$serving")
[ -n "$port" ] || { echo "FAIL the page's server said: $serving"; exit 1; }
node "$root/tests/web/browser_test.mjs" "http://127.0.0.1:$port/" "$out" "$out" "$native"
