#!/usr/bin/env bash
# window_cpu.sh BUILD_DIR [SECONDS [OPTIONS...]]: the CPU time of the real-time show in a window under Xvfb
# (SDL's disk audio driver), as a share of one core over SECONDS (default 60) of the show.
set -euo pipefail
build=$(cd "$1" && pwd)
seconds=${2:-60}
shift $(( $# > 1 ? 2 : 1 ))
extra="$*"
cd "$build"
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null ./tidepool --keys 2 '"$extra"' 2>/dev/null &
  pid=$!
  sleep '"$seconds"'
  read -r -a f < /proc/$pid/stat
  ticks=$(( ${f[13]} + ${f[14]} ))
  hz=$(getconf CLK_TCK)
  kill -TERM $pid; wait $pid || true
  awk -v t=$ticks -v hz=$hz -v s='"$seconds"' "BEGIN { printf \"window show: %.2f s of CPU in %d s: %.1f %% of one core\\n\", t / hz, s, 100 * t / hz / s }"
'
