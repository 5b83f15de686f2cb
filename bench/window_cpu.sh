#!/usr/bin/env bash
# window_cpu.sh BUILD_DIR [SECONDS [OPTIONS...]]: the CPU time of the show in a window under Xvfb
# (SDL's disk audio driver), as a share of one core over SECONDS (default 60), in all and thread
# by thread, beside that of the trivial SDL program bench/reference/sdl_reference.cpp (a
# 960x720 window, a 320x200 picture changing every frame, scaled at 60 frames a second, a 48 kHz
# sound stream) and of bench/reference/sdl_plain.cpp (the same written apart: a 256-colour picture
# whose palette turns, a queued 16-bit stream), measured at the same time on displays of their
# own, and the ratios.
# With PAUSED=1 the show is paused (Space) after 3 s, and only the time paused is counted
# for the show (its threads are listed over the whole run).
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
before=0
if [ "$name" = show ] && [ -n "${PAUSED:-}" ]; then
  # Paused after a few seconds of the show; only the time paused is counted.
  sleep 3
  xdotool key --window "\$(xdotool search --sync --class tidepool | head -1)" space
  sleep 0.5
  read -r -a f < /proc/\$pid/stat
  before=\$(( \${f[13]} + \${f[14]} ))
fi
sleep $seconds
for task in /proc/\$pid/task/*; do
  read -r -a f < "\$task/stat"
  echo "\$(cat "\$task/comm") \$(( \${f[13]} + \${f[14]} ))"
done > "$work/$name.threads"
read -r -a f < /proc/\$pid/stat
echo \$(( \${f[13]} + \${f[14]} - before )) > "$work/$name"
kill -TERM \$pid; wait \$pid || true
INNER
  xvfb-run -a -s "-screen 0 1280x1024x24" bash "$work/$name.sh"
}
measure show ./tidepool --keys 2 $extra &
measure reference ./sdl_reference $((seconds + 5)) &
measure plain ./sdl_plain $((seconds + 5)) &
wait

hz=$(getconf CLK_TCK)
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "threads of the show:"
awk -v hz="$hz" -v s="$seconds" '$2 > 0 { printf "  %-16s %5.1f %%\n", $1, 100 * $2 / hz / s }' "$work/show.threads"
awk -v a="$(cat "$work/show")" -v b="$(cat "$work/reference")" -v c="$(cat "$work/plain")" -v hz="$hz" -v s="$seconds" 'BEGIN {
  printf "window show:   %5.1f %% of one core over %d s\n", 100 * a / hz / s, s
  printf "SDL reference: %5.1f %% of one core\n", 100 * b / hz / s
  printf "SDL plain:     %5.1f %% of one core\n", 100 * c / hz / s
  if (b > 0) printf "ratio:         %5.2f to the SDL reference\n", a / b
  if (c > 0) printf "               %5.2f to the plain one\n", a / c
}'
