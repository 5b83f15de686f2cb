#!/usr/bin/env bash
# window_cpu.sh BUILD_DIR [SECONDS [OPTIONS...]]: the CPU time of the real-time show in a window under Xvfb
# (SDL's disk audio driver), as a share of one core over SECONDS (default 60) of the show, in all
# and thread by thread (the window's, the demo's, the timer interrupts', the sound device's), with
# what waking up at the timer interrupts' rate alone costs here for comparison.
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
  hz=$(getconf CLK_TCK)
  threads=$(mktemp)
  for task in /proc/$pid/task/*; do
    read -r -a f < "$task/stat"
    echo "$(cat "$task/comm") $(( ${f[13]} + ${f[14]} ))"
  done > "$threads"
  read -r -a f < /proc/$pid/stat
  ticks=$(( ${f[13]} + ${f[14]} ))
  kill -TERM $pid; wait $pid || true
  awk -v hz=$hz -v s='"$seconds"' "\$2 > 0 { printf \"  %-16s %5.1f %%\\n\", \$1, 100 * \$2 / hz / s }" "$threads"
  rm -f "$threads"
  awk -v t=$ticks -v hz=$hz -v s='"$seconds"' "BEGIN { printf \"window show: %.2f s of CPU in %d s: %.1f %% of one core\\n\", t / hz, s, 100 * t / hz / s }"
'
# The yardstick: what waking up at the timer interrupts' rate alone costs on this machine.
"$build/bench_wakeup_floor" 10
