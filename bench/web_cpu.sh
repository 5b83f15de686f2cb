#!/usr/bin/env bash
# web_cpu.sh BUILD_DIR [SECONDS [whole]]: the page (build-web/, tools/web.sh) in headless
# Chromium with its sound running, and then, in the same browser run, the trivial reference
# page bench/reference/web_page.html (a changing 320×200 picture enlarged by CSS into the same
# box, and an oscillator): the page's size, its time to the port question, the pacing of its
# display frames and its sound over SECONDS (default 60), and the browser's CPU share by
# process for each page and their ratio. With "whole", the page then plays the whole show and
# its event log is compared with the native headless one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
seconds=${2:-60}
bash "$root/tools/web.sh" "$build" >/dev/null
site=$(mktemp -d)
trace=""
if [ "${3:-}" = whole ]; then
  trace=$site/native.trace
  (cd "$build" && ./tidepool --headless --keys 2x --trace "$trace" >/dev/null)
fi
files=(index.html tidepool_page.js tidepool.js tidepool.wasm tidepool.data)
echo "page: $(cd "$root/build-web" && cat "${files[@]}" | wc -c) bytes, $(cd "$root/build-web" && cat "${files[@]/%/.gz}" | wc -c)" \
  "with gzip, $(cd "$root/build-web" && cat "${files[@]/%/.br}" | wc -c) with brotli"
ln -s "$root/build-web" "$site/page"
ln -s "$root/bench/reference/web_page.html" "$site/reference.html"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server --bind 127.0.0.1 --directory "$site" "$port" >/dev/null 2>&1 &
server=$!
trap 'kill $server 2>/dev/null || true; rm -rf "$site"' EXIT
sleep 0.5
node "$root/tests/web/page_bench.mjs" "http://127.0.0.1:$port/page/" "http://127.0.0.1:$port/reference.html" "$seconds" $trace
