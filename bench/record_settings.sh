#!/usr/bin/env bash
# The recording's video settings measured side by side: each one encodes the same exact frames
# (stretches of the show recorded losslessly, given as files), and the table shows the wall time
# and the cores it took, the size of the file and its SSIM against the exact frames (ffmpeg's
# ssim filter). The machine is shared: its load is printed with the figures.
#
#   bench/record_settings.sh REFERENCE.mkv...   (FRAMES=N: the first N frames of each, default 280)
#
# A lossless reference of a stretch: a recording made with the video codec set to
# "-c:v libx264 -preset ultrafast -qp 0" (H.264 without loss keeps the 4:2:0 frames exactly).
set -euo pipefail
(($# > 0)) || { echo "usage: $0 REFERENCE.mkv..." >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Frames compared by number: the encoded file's time base is not the raw input's.
pairs="[0:v]settb=1/70,setpts=N[a];[1:v]settb=1/70,setpts=N[b];[a][b]ssim"
frames=${FRAMES:-280}  # of each reference, from its start

settings=(
  "-preset veryfast -crf 16"
  "-preset veryfast -crf 16 -tune animation"
  "-preset superfast -crf 16 -tune animation"
  "-preset superfast -crf 18 -tune animation"
  "-preset ultrafast -crf 16"
  "-preset ultrafast -crf 18 -tune animation"
  "-preset faster -crf 18 -tune animation"
  "-preset veryfast -crf 16 -tune animation -threads 15"
  "-preset superfast -crf 16 -tune animation -threads 15"
  "-preset ultrafast -crf 18 -tune animation -threads 15"
)

echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-34s %-68s %8s %7s %9s %9s\n' reference setting wall_s cores size_MB SSIM
for ref in "$@"; do
  size=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=s=x:p=0 "$ref")
  rate=$(ffprobe -v error -select_streams v:0 -show_entries stream=r_frame_rate -of csv=p=0 "$ref")
  raw="$work/exact.yuv"
  ffmpeg -v error -y -i "$ref" -map 0:v -frames:v "$frames" -f rawvideo -pix_fmt yuv420p "$raw"
  input=(-f rawvideo -pix_fmt yuv420p -s "$size" -framerate "$rate" -i "$raw")
  for s in "${settings[@]}"; do
    out="$work/out.mkv"
    # shellcheck disable=SC2086  # a setting is a list of options
    read -r wall user sys < <({ TIMEFORMAT='%R %U %S'; time ffmpeg -v error -y -nostdin "${input[@]}" -c:v libx264 $s \
      -color_range tv -colorspace bt709 "$out"; } 2>&1 | tail -1)
    ssim=$(ffmpeg -nostdin -i "$out" "${input[@]}" -lavfi "$pairs" -f null - 2>&1 | sed -n 's/.*All:\([0-9.]*\).*/\1/p')
    mb=$(awk -v b="$(stat -c %s "$out")" 'BEGIN { printf "%.1f", b / 1e6 }')
    cores=$(awk -v w="$wall" -v u="$user" -v s="$sys" 'BEGIN { printf "%.1f", (u + s) / w }')
    printf '%-34s %-68s %8s %7s %9s %9s\n' "$(basename "$ref")" "$s" "$wall" "$cores" "$mb" "$ssim"
  done
done
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
