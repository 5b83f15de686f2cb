#!/usr/bin/env bash
# Recordings stopped by a signal at random moments: half of them while --scene fast-forwards,
# half while the stretch is recorded, .mkv and .webm in turn. Every file that remains must hold
# both streams, and what the program says must match what it left: a file "whole up to there",
# or "no file". Then one recording whose ffmpeg is stopped (SIGSTOP): SIGTERM must end the run
# within a second, exit 143, leaving no file. Prints the counts; exit 1 on any mismatch.
#   bash bench/signal_stops.sh BUILD_DIR [RUNS]
set -uo pipefail
build=$(cd "${1:?usage: signal_stops.sh BUILD_DIR [RUNS]}" && pwd)
runs=${2:-30}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
kept=0 none=0 bad=0
for ((i = 0; i < runs; i++)); do
  ext=$([ $((i % 2)) = 0 ] && echo mkv || echo webm)
  out=run$i.$ext
  if [ $((i % 4)) -lt 2 ]; then
    args=(--keys 2 --scene discs --seconds 3)    # the fast-forward takes about 1.5 s
    delay=$(awk -v r=$RANDOM 'BEGIN { printf "%.2f", 0.1 + 1.3 * r / 32768 }')
  else
    args=(--keys 2x --seconds 8)
    delay=$(awk -v r=$RANDOM 'BEGIN { printf "%.2f", 0.3 + 2.5 * r / 32768 }')
  fi
  "$build/tidepool" "${args[@]}" --quiet --record "$out" >/dev/null 2>err.txt &
  pid=$!
  sleep "$delay"
  kill -INT $pid 2>/dev/null
  wait $pid
  code=$?
  said=$(tr '\n' ' ' <err.txt)
  if [ -e "$out" ]; then
    streams=$(ffprobe -v error -show_entries stream=codec_type -of csv=p=0 "$out" | sort | tr '\n' ' ')
    if { [ "$code" = 130 ] && [[ "$said" == *"is whole up to there"* ]] || [ "$code" = 0 ]; } &&
       [ "$streams" = "audio video " ]; then
      kept=$((kept + 1)); state="file, $streams"
    else
      bad=$((bad + 1)); state="BAD file ($streams)"
    fi
  else
    if [ "$code" = 130 ] && [[ "$said" == *"no file was written"* ]]; then
      none=$((none + 1)); state="no file"
    else
      bad=$((bad + 1)); state="BAD: no file"
    fi
  fi
  printf '%2d %-5s %-38s SIGINT at %5ss: exit %3s, %s\n' "$i" "$ext" "${args[*]}" "$delay" "$code" "$state"
  [[ "$state" == BAD* ]] && printf '   said: %s\n' "$said"
  rm -f "$out"
done
echo "stopped by SIGINT: $runs runs, $kept whole files, $none without a file, $bad wrong"

# ffmpeg stopped: the first ffmpeg child of the run gets SIGSTOP, the run SIGTERM.
"$build/tidepool" --keys 2x --quiet --record stall.mkv >/dev/null 2>err.txt &
pid=$!
for _ in $(seq 100); do
  ff=$(pgrep -P $pid ffmpeg) && break
  sleep 0.05
done
sleep 0.5
kill -STOP $ff
sleep 1.5
start=$(date +%s.%N)
kill -TERM $pid
wait $pid
code=$?
took=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }')
left=$([ -e stall.mkv ] && echo "a file" || echo "no file")
ffgone=$(kill -0 "$ff" 2>/dev/null && echo "still there" || echo "ended")
echo "ffmpeg stopped, then SIGTERM: exit $code after $took s, ffmpeg $ffgone, $left; said: $(tr '\n' ' ' <err.txt)"
kill -KILL "$ff" 2>/dev/null
stallOk=$(awk -v t="$took" 'BEGIN { print (t < 1.0) }')
[ "$bad" = 0 ] && [ "$code" = 143 ] && [ "$stallOk" = 1 ] && [ "$left" = "no file" ]
