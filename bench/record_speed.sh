#!/usr/bin/env bash
# The recording against its own encoder, in one run: the whole show and 20 s of a scene recorded
# (wall time), and ffmpeg alone on the very frames and sound of those recordings, with the
# recording's own arguments, reading files in memory instead of pipes. The frames are captured
# by a stand-in for ffmpeg on the PATH that takes the recording's pipes and, every 20 s of show,
# runs the real ffmpeg on that stretch and times it (the show's frames are 35 GB raw: kept one
# stretch at a time). Each recording's speed is given as a share of ffmpeg alone's; the first
# stretch of a recording is kept to give the 20 s recording's SSIM against the exact frames, and
# ffprobe shows both files. The machine is shared: its load is printed with the figures.
#
#   bench/record_speed.sh [BUILD_DIR] [ROUNDS]   (default: build, 3 rounds; medians)
#   SCENE=NAME: the scene the 20 s stretch starts at (default sinedots)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
rounds=${2:-3}
real_ffmpeg=$(command -v ffmpeg) || { echo "needs ffmpeg" >&2; exit 2; }
scratch=/dev/shm
[ -d "$scratch" ] && [ -w "$scratch" ] || scratch=${TMPDIR:-/tmp}
work=$(mktemp -d "$scratch/record_speed.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
stretch_seconds=20
scene=${SCENE:-sinedots}

# The stand-in: the recording's arguments with its two pipes swapped for files of one stretch.
cat >"$work/bin/ffmpeg" <<'EOF'
#!/usr/bin/env python3
import os, subprocess, sys, threading, time
args = sys.argv[1:]
out_dir, real, seconds = os.environ["CAPTURE_DIR"], os.environ["REAL_FFMPEG"], float(os.environ["STRETCH_SECONDS"])
w, h = map(int, args[args.index("-s") + 1].split("x"))
num, _, den = args[args.index("-framerate") + 1].partition("/")
fps = float(num) / float(den or 1)
frame_bytes = w * h * 3 // 2
per_stretch = round(seconds * fps)
sound = bytearray()
def take_sound():
    while chunk := os.read(4, 1 << 20):
        sound.extend(chunk)
reader = threading.Thread(target=take_sound)
reader.start()
def encode(k, first_frame, frames, video):
    # The sound of the same stretch, as far as it has come (it goes down its pipe first).
    a, b = (round(f / fps * 48000) * 4 for f in (first_frame, first_frame + frames))
    audio = os.path.join(out_dir, "sound.raw")
    with open(audio, "wb") as f:
        f.write(sound[a:min(b, len(sound))])
    alone = [real] + [video if x == "pipe:3" else audio if x == "pipe:4" else x for x in args]
    alone[-1] = "file:" + os.path.join(out_dir, "alone.mkv")
    start = time.monotonic()
    subprocess.run(alone, check=True, stdin=subprocess.DEVNULL)
    with open(os.path.join(out_dir, "times"), "a") as t:
        t.write(f"{k} {frames} {time.monotonic() - start:.3f}\n")
def read_frame(f):
    left = frame_bytes
    while left:
        got = os.read(3, min(left, 1 << 22))
        if not got:
            return False
        f.write(got)
        left -= len(got)
    return True
k = 0
while True:
    video = os.path.join(out_dir, "first.yuv" if k == 0 else "stretch.yuv")
    frames = 0
    with open(video, "wb") as f:
        while frames < per_stretch and read_frame(f):
            frames += 1
    if frames > 0:
        encode(k, k * per_stretch, frames, video)
    if k > 0:
        os.remove(video)
    if frames < per_stretch:
        break
    k += 1
reader.join()
EOF
chmod +x "$work/bin/ffmpeg"

show=("$build/tidepool" --keys 2x --quiet)
wall() { local s; s=$(date +%s.%N); "$@" >/dev/null 2>&1; awk -v s="$s" -v e="$(date +%s.%N)" 'BEGIN { printf "%.3f", e - s }'; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

# ffmpeg alone on the frames of a recording made with these options: the sum of its stretches.
alone() {
  rm -f "$work/times"
  CAPTURE_DIR=$work REAL_FFMPEG=$real_ffmpeg STRETCH_SECONDS=$stretch_seconds PATH="$work/bin:$PATH" \
    "${show[@]}" --record "$work/captured.mkv" "$@" >/dev/null 2>&1
  awk '{ s += $3 } END { printf "%.3f", s }' "$work/times"
}

cd "$work"
stretch=(--scene "$scene" --seconds "$stretch_seconds")
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-6s %12s %12s %12s %12s\n' round stretch_rec stretch_alone whole_rec whole_alone
for ((r = 1; r <= rounds; ++r)); do
  whole_alone=$(alone)
  whole_frames=$(awk '{ n += $2 } END { print n }' times)
  stretch_alone=$(alone "${stretch[@]}")
  stretch_frames=$(awk '{ n += $2 } END { print n }' times)
  stretch_rec=$(wall "${show[@]}" --record stretch.mkv "${stretch[@]}")
  whole_rec=$(wall "${show[@]}" --record whole.mkv)
  printf '%-6s %12s %12s %12s %12s\n' "$r" "$stretch_rec" "$stretch_alone" "$whole_rec" "$whole_alone"
  echo "$stretch_rec $stretch_alone $whole_rec $whole_alone" >>rounds
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
for col in 1 2 3 4; do awk -v c=$col '{ print $c }' rounds | median >"median_$col"; done
awk -v sr="$(cat median_1)" -v sa="$(cat median_2)" -v wr="$(cat median_3)" -v wa="$(cat median_4)" -v sc="$scene" 'BEGIN {
  printf "medians: 20 s of %s %.2f s recorded, %.2f s ffmpeg alone: the recording at %.0f %% of its encoder\n", sc, sr, sa, 100 * sa / sr
  printf "         whole show %.2f s recorded, %.2f s ffmpeg alone: the recording at %.0f %% of its encoder\n", wr, wa, 100 * wa / wr }'
echo "frames: $whole_frames in the whole show, $stretch_frames in the stretch"

# Against the exact frames, compared by number (the file's time base is not the raw input's).
size=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=s=x:p=0 stretch.mkv)
pairs="[0:v]settb=1/70,setpts=N[a];[1:v]settb=1/70,setpts=N[b];[a][b]ssim"
ssim=$(ffmpeg -nostdin -i stretch.mkv -f rawvideo -pix_fmt yuv420p -s "$size" -framerate 25175000/359200 -i first.yuv \
  -lavfi "$pairs" -f null - 2>&1 | sed -n 's/.*All:\([0-9.]*\).*/\1/p')
echo "SSIM of the 20 s recording against the exact frames: $ssim"
for f in stretch.mkv whole.mkv; do
  echo "ffprobe $f: $(ffprobe -v error -show_entries stream=codec_name,width,height,r_frame_rate,pix_fmt,sample_rate,channels:format=duration -of compact=p=0:nk=1 "$f" | tr '\n' ' ')"
done
