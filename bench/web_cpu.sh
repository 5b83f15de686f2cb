#!/usr/bin/env bash
# web_cpu.sh BUILD_DIR [SECONDS [whole]]: the page (build-web/, tools/web.sh) in headless
# Chromium with its sound running: time to the port question, the browser's CPU share over
# SECONDS (default 60) of the show, beside the native window's (window_cpu.sh) for comparison.
# With "whole", the page then plays the whole show and its event log is compared with the
# native headless one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
seconds=${2:-60}
bash "$root/tools/web.sh" "$build" >/dev/null
trace=""
if [ "${3:-}" = whole ]; then
  trace=$(mktemp)
  (cd "$build" && ./tidepool --headless --keys 2x --trace "$trace" >/dev/null)
fi
echo "page: $(du -cb "$root"/build-web/{index.html,tidepool_page.js,tidepool.js,tidepool.wasm,tidepool.data} | tail -1 | cut -f1) bytes," \
  "$(cat "$root"/build-web/{index.html,tidepool_page.js,tidepool.js,tidepool.wasm,tidepool.data} | gzip -9 | wc -c) gzipped"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server --bind 127.0.0.1 --directory "$root/build-web" "$port" >/dev/null 2>&1 &
server=$!
trap 'kill $server 2>/dev/null || true; [ -z "$trace" ] || rm -f "$trace"' EXIT
sleep 0.5
node "$root/tests/web/page_bench.mjs" "http://127.0.0.1:$port/" "$seconds" $trace
