#!/usr/bin/env bash
# web_drawing.sh [SECONDS]: the ways of showing a changing 320×200 picture sharp in a 4:3 box
# (bench/reference/web_drawing.html: CSS enlargement of a native-size canvas, WebGL, a canvas of
# the box's size) in headless Chromium at 1280×800, each for SECONDS (default 10), twice: the
# browser's CPU share and the frames drawn a second with each.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server --bind 127.0.0.1 --directory "$root/bench/reference" "$port" >/dev/null 2>&1 &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
sleep 0.5
node "$root/tests/web/drawing_bench.mjs" "http://127.0.0.1:$port/web_drawing.html" "${1:-10}"
