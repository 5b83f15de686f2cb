#!/usr/bin/env bash
# modrender beside openmpt123 and xmp (the terminal players of Debian) on the same modules for
# the same length: each renders SECONDS of a module to a 48 kHz 16-bit WAV file, the three in
# turn, RUNS times. Prints each render's speed (seconds of sound per second of processor time,
# which other sessions on the machine disturb less than the wall clock) and, per module, the
# median of the runs' ratios modrender / openmpt123 and modrender / xmp: above 1, modrender is
# the faster.
#   bash bench/modrender_vs_reference.sh BUILD_DIR [SECONDS [RUNS [MODULE...]]]
# Without modules: TIDEPOOL.MOD and FIXTURE.MOD from BUILD_DIR and the modules of
# tests/fuzz_seeds.
# SECONDS may list several lengths, comma-separated (60,600): each player's fixed costs (start-up,
# loading the module, setting up the converter) weigh on a short render, while a long one shows
# the rate at which each renders.
set -euo pipefail
build=$(cd "$1" && pwd)
seconds=${2:-60}
runs=${3:-5}
shift $(($# < 3 ? $# : 3))
modules=("$@")
[ ${#modules[@]} -gt 0 ] || modules=("$build/TIDEPOOL.MOD" "$build/FIXTURE.MOD" "$(dirname "$0")"/../tests/fuzz_seeds/*.mod)
for player in openmpt123 xmp; do
  command -v $player >/dev/null || { echo "$player is not installed (tools/setup.sh installs it)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Processor seconds (user and system) that a command takes.
cpu() {
  local TIMEFORMAT='%3U %3S'
  { time "$@" >/dev/null 2>&1; } 2>&1 | awk 'NF == 2 { print $1 + $2 }'
}
# Seconds of sound in a 48 kHz stereo 16-bit WAV file (its header is small beside the data).
sound() { awk -v b="$(stat -c %s "$1")" 'BEGIN { printf "%.2f", (b - 44) / 192000 }'; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

IFS=, read -r -a lengths <<< "$seconds"
for seconds in "${lengths[@]}"; do
  for module in "${modules[@]}"; do
    module=$(cd "$(dirname "$module")" && pwd)/$(basename "$module")
    [ -f "$module" ] || { echo "no module $module" >&2; exit 1; }
    echo "$(basename "$module"), $seconds s:"
    ratios=() xratios=()
    for run in $(seq "$runs"); do
      ours=$(cpu "$build/modrender" --force "$module" --seconds "$seconds" --wav "$work/ours.wav")
      # --repeat -1: a song shorter than the length plays on, as modrender's does.
      theirs=$(cpu openmpt123 --batch --quiet --no-float --samplerate 48000 --force --repeat -1 --end-time "$seconds" \
        -o "$work/reference.wav" "$module")
      xmps=$(cpu xmp --norc --nocmd --quiet --loop --time "$seconds" --frequency 48000 --driver wav -o "$work/xmp.wav" "$module")
      read -r a b c ratio xratio < <(awk -v s1="$(sound "$work/ours.wav")" -v s2="$(sound "$work/reference.wav")" \
        -v s3="$(sound "$work/xmp.wav")" -v c1="$ours" -v c2="$theirs" -v c3="$xmps" \
        'BEGIN { a = s1 / c1; b = s2 / c2; c = s3 / c3; printf "%.0f %.0f %.0f %.3f %s\n", a, b, c, a / b, (s3 > 0 ? sprintf("%.3f", a / c) : "-") }')
      echo "  run $run: modrender $(sound "$work/ours.wav") s in ${ours} s (${a} x real time), openmpt123 $(sound "$work/reference.wav") s in ${theirs} s (${b} x), xmp $(sound "$work/xmp.wav") s in ${xmps} s (${c} x): ratios $ratio, $xratio"
      ratios+=("$ratio")
      [ "$xratio" = - ] || xratios+=("$xratio")  # xmp wrote no sound: it did not load the module
    done
    against_xmp="xmp did not play it"
    [ ${#xratios[@]} -eq 0 ] || against_xmp="modrender / xmp: $(printf '%s\n' "${xratios[@]}" | median)"
    echo "  median ratio modrender / openmpt123: $(printf '%s\n' "${ratios[@]}" | median), $against_xmp"
  done
done
