#!/usr/bin/env bash
# window_cpu.sh BUILD_DIR [SECONDS [OPTIONS...]]: the CPU time of the show in a window under Xvfb
# (SDL's disk audio driver), as a share of one core over SECONDS (default 60), in all and thread
# by thread, beside that of the trivial SDL program bench/reference/sdl_reference.cpp (a
# 960x720 window, a 320x200 picture changing every frame, scaled at 60 frames a second, a 48 kHz
# sound stream) measured at the same time on a display of its own, and the ratio of the two.
set -euo pipefail
build=$(cd "$1" && pwd)
seconds=${2:-60}
shift $(( $# > 1 ? 2 : 1 ))
extra="$*"
cd "$build"
work=$(mktemp -d)
# Window settings of its own: the user's are neither read nor written.
export XDG_CONFIG_HOME="$work/config"
trap 'rm -rf "$work"' EXIT

# measure NAME COMMAND...: runs COMMAND under a display of its own for SECONDS, then writes the
# CPU ticks of its process and of each of its threads to $work/NAME.
measure() {
  local name=$1
  shift
  cat > "$work/$name.sh" <<INNER
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null $* 2>/dev/null &
pid=\$!
sleep $seconds
for task in /proc/\$pid/task/*; do
  read -r -a f < "\$task/stat"
  echo "\$(cat "\$task/comm") \$(( \${f[13]} + \${f[14]} ))"
done > "$work/$name.threads"
read -r -a f < /proc/\$pid/stat
echo \$(( \${f[13]} + \${f[14]} )) > "$work/$name"
kill -TERM \$pid; wait \$pid || true
INNER
  xvfb-run -a -s "-screen 0 1280x1024x24" bash "$work/$name.sh"
}
measure show ./tidepool --keys 2 $extra &
measure reference ./sdl_reference $((seconds + 5)) &
wait

hz=$(getconf CLK_TCK)
echo "threads of the show:"
awk -v hz="$hz" -v s="$seconds" '$2 > 0 { printf "  %-16s %5.1f %%\n", $1, 100 * $2 / hz / s }' "$work/show.threads"
awk -v a="$(cat "$work/show")" -v b="$(cat "$work/reference")" -v hz="$hz" -v s="$seconds" 'BEGIN {
  printf "window show:   %5.1f %% of one core over %d s\n", 100 * a / hz / s, s
  printf "SDL reference: %5.1f %% of one core\n", 100 * b / hz / s
  if (b > 0) printf "ratio:         %5.2f\n", a / b
}'
