#!/usr/bin/env bash
# The recording against its own encoder: the whole show and 20 s of a scene recorded (wall
# time), and ffmpeg alone on the very frames and sound of those recordings, with the
# recording's own arguments, each pair timed back to back in every round. The frames are
# captured once, before the rounds, by a stand-in for ffmpeg on the PATH that takes the
# recording's pipes and arguments. Raw, the whole show's frames are 35 GB: both captures are
# packed with zstd (fastest level, a long window that finds the frames that repeat, about 30
# to 1), in pieces of 4 s that are unpacked into memory three at a time ahead of ffmpeg alone
# and fed in turn to its pipe, as large as the recording's (under 3 GB in memory at once). Each recording's speed is given as a share of ffmpeg alone's,
# from the medians of the rounds and round by round; the SSIM of each recording against its
# exact frames, for the whole show and each of its scenes; ffprobe of both files. The machine
# is shared: the load is printed with every round.
#
#   bench/record_speed.sh [BUILD_DIR] [ROUNDS]   (default: build, 3 rounds; medians)
#   SCENE=NAME: the scene the 20 s stretch starts at (default sinedots)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
rounds=${2:-3}
real_ffmpeg=$(command -v ffmpeg) || { echo "needs ffmpeg" >&2; exit 2; }
command -v zstd >/dev/null || { echo "needs zstd" >&2; exit 2; }
scratch=/dev/shm
[ -d "$scratch" ] && [ -w "$scratch" ] || scratch=${TMPDIR:-/tmp}
work=$(mktemp -d "$scratch/record_speed.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
scene=${SCENE:-sinedots}

# The stand-in: the recording's arguments, one a line, its sound into a file and its pictures
# packed as they come.
cat >"$work/bin/ffmpeg" <<'EOF'
#!/usr/bin/env python3
import os, subprocess, sys, threading
out = os.environ["CAPTURE_PREFIX"]
with open(out + ".args", "w") as f:
    f.write("\n".join(sys.argv[1:]) + "\n")
def copy(fd, sink):
    while chunk := os.read(fd, 1 << 22):
        sink.write(chunk)
sound = open(out + ".sound", "wb")
reader = threading.Thread(target=copy, args=(4, sound))
reader.start()
# In pieces of a few seconds of frames each, unpacked ahead of ffmpeg alone in turn (below).
args = sys.argv[1:]
w, h = map(int, args[args.index("-s") + 1].split("x"))
piece_bytes = w * h * 3 // 2 * int(os.environ["PIECE_FRAMES"])
k = 0
while True:
    pack = subprocess.Popen(["zstd", "-q", "-1", "--long=27", "-T8", "-f", "-o", f"{out}.video.{k:04d}.zst"], stdin=subprocess.PIPE)
    left = piece_bytes
    while left and (chunk := os.read(3, min(left, 1 << 22))):
        pack.stdin.write(chunk)
        left -= len(chunk)
    pack.stdin.close()
    pack.wait()
    if left:
        break
    k += 1
reader.join()
sound.close()
EOF
chmod +x "$work/bin/ffmpeg"

show=("$build/tidepool" --keys 2x --quiet)
stretch=(--scene "$scene" --seconds 20)
now() { date +%s.%N; }
since() { awk -v s="$1" -v e="$(now)" 'BEGIN { printf "%.3f", e - s }'; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
load() { cut -d' ' -f1 /proc/loadavg; }

cd "$work"
# The frames once: what each recording sends ffmpeg.
export PIECE_FRAMES=280  # 4 s of frames, 650 MB unpacked
CAPTURE_PREFIX=$work/stretch PATH="$work/bin:$PATH" "${show[@]}" --record captured.mkv "${stretch[@]}" >/dev/null 2>&1
CAPTURE_PREFIX=$work/whole PATH="$work/bin:$PATH" "${show[@]}" --record captured.mkv >/dev/null 2>&1
# ffmpeg alone: the recording's arguments, the two pipes given the captured files, the output
# a file of its own.
alone_args() { sed '$d' "$1.args"; echo "file:$work/alone.mkv"; }
mapfile -t stretch_args < <(alone_args stretch)
mapfile -t whole_args < <(alone_args whole)
# ffmpeg alone, its pictures down a pipe as large as the recording's (1 MiB: with the default
# 64 KiB one the two sides take turns dozens of times a frame, which halved ffmpeg's speed
# here), fed with the pieces unpacked in memory a few at a time ahead of it, so that unpacking
# (one thread a piece) never holds the encoder back, even on a loaded machine; timed from the
# moment the first pieces are ready, as the recording is from its start.
cat >"$work/bin/feed" <<'EOF2'
#!/usr/bin/env python3
# feed PREFIX SOUND COMMAND...: COMMAND with its fd 3 the pictures and its fd 4 the sound file;
# prints the seconds it took, from its start, once the first pieces are unpacked, to its end,
# and of them the seconds it waited for a piece to be unpacked (the feeder, not ffmpeg, held it
# back meanwhile).
import fcntl, glob, os, subprocess, sys, time
prefix, sound_path, command = sys.argv[1], sys.argv[2], sys.argv[3:]
pieces = sorted(glob.glob(prefix + ".video.*.zst"))
ahead = 3
r, w = os.pipe()
fcntl.fcntl(w, fcntl.F_SETPIPE_SZ, 1 << 20)
sound = os.open(sound_path, os.O_RDONLY)
high_r, high_sound = fcntl.fcntl(r, fcntl.F_DUPFD, 10), fcntl.fcntl(sound, fcntl.F_DUPFD, 10)
os.close(r)
os.close(sound)
def inputs():
    os.dup2(high_r, 3)
    os.dup2(high_sound, 4)
unpacked = lambda k: f"{prefix}.unpacked.{k}"
unpacking = {}
def start(k):
    if k < len(pieces):
        unpacking[k] = subprocess.Popen(["zstd", "-q", "-d", "--long=27", "-f", pieces[k], "-o", unpacked(k)])
for k in range(ahead):
    start(k)
for k in range(min(ahead, len(pieces))):
    unpacking[k].wait()
started = time.monotonic()
encoder = subprocess.Popen(command, stdin=subprocess.DEVNULL, pass_fds=(3, 4), preexec_fn=inputs)
os.close(high_r)
os.close(high_sound)
starved = 0.0  # seconds the encoder's pipe waited for a piece still being unpacked
for k in range(len(pieces)):
    waited = time.monotonic()
    unpacking.pop(k).wait()
    starved += time.monotonic() - waited
    # Moved into the pipe by the kernel, without a copy through this process.
    with open(unpacked(k), "rb", buffering=0) as f:
        while os.splice(f.fileno(), w, 1 << 20):
            pass
    os.remove(unpacked(k))
    start(k + ahead)
os.close(w)
code = encoder.wait()
print(f"{time.monotonic() - started:.3f} {starved:.3f}")
sys.exit(code)
EOF2
chmod +x "$work/bin/feed"
# The same frames for the SSIM (untimed).
unpack() { zstd -q -dc --long=27 "$1".video.*.zst; }
alone_stretch() { "$work/bin/feed" "$work/stretch" stretch.sound "$real_ffmpeg" "${stretch_args[@]}"; }
alone_whole() { "$work/bin/feed" "$work/whole" whole.sound "$real_ffmpeg" "${whole_args[@]}"; }

# A second recorded untimed first: the first run of the real ffmpeg loads it and its codec
# libraries from disk, which made the first round's first recording twice as slow as the rest.
"${show[@]}" --record warm.mkv --scene "$scene" --seconds 1 >/dev/null 2>&1
rm -f warm.mkv
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-6s %12s %13s %12s %12s %6s %s\n' round stretch_rec stretch_alone whole_alone whole_rec load "starved (alone: stretch, whole)"
for ((r = 1; r <= rounds; ++r)); do
  # Each pair back to back, the whole show's the other way round, so that a load that rises or
  # falls through the round weighs on both sides alike.
  s=$(now); "${show[@]}" --record stretch.mkv "${stretch[@]}" >/dev/null 2>&1; stretch_rec=$(since "$s")
  read -r stretch_alone stretch_starved < <(alone_stretch)
  read -r whole_alone whole_starved < <(alone_whole)
  s=$(now); "${show[@]}" --record whole.mkv >/dev/null 2>&1; whole_rec=$(since "$s")
  printf '%-6s %12s %13s %12s %12s %6s %s\n' "$r" "$stretch_rec" "$stretch_alone" "$whole_alone" "$whole_rec" "$(load)" \
    "$stretch_starved $whole_starved"
  echo "$stretch_rec $stretch_alone $whole_rec $whole_alone" >>rounds
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
for col in 1 2 3 4; do awk -v c=$col '{ print $c }' rounds | median >"median_$col"; done
awk -v sr="$(cat median_1)" -v sa="$(cat median_2)" -v wr="$(cat median_3)" -v wa="$(cat median_4)" -v sc="$scene" 'BEGIN {
  printf "medians: 20 s of %s %.2f s recorded, %.2f s ffmpeg alone: the recording at %.0f %% of its encoder\n", sc, sr, sa, 100 * sa / sr
  printf "         whole show %.2f s recorded, %.2f s ffmpeg alone: the recording at %.0f %% of its encoder\n", wr, wa, 100 * wa / wr }'
awk '{ a = 100 * $2 / $1; b = 100 * $4 / $3; printf "rounds:  stretch %.0f %%, whole show %.0f %%\n", a, b }' rounds

# SSIM against the exact frames, compared by number (the file's time base is not the raw
# input's), frame by frame; one frame a refresh, so a scene's frames are its refreshes.
size=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=s=x:p=0 stretch.mkv)
raw=(-f rawvideo -pix_fmt yuv420p -s "$size" -framerate 25175000/359200)
pairs="[0:v]settb=1/70,setpts=N[a];[1:v]settb=1/70,setpts=N[b];[a][b]ssim=stats_file"
ffmpeg -nostdin -v error -i stretch.mkv "${raw[@]}" -i pipe:3 -lavfi "$pairs=stretch.ssim" -f null - 3< <(unpack stretch)
ffmpeg -nostdin -v error -i whole.mkv "${raw[@]}" -i pipe:3 -lavfi "$pairs=whole.ssim" -f null - 3< <(unpack whole)
mean_ssim() { awk -v from="${2:-0}" -v to="${3:-1e18}" '{ split($1, n, ":"); split($5, a, ":") }
  n[2] - 1 >= from && n[2] - 1 < to { s += a[2]; k++ } END { if (k) printf "%.6f (%d frames)", s / k, k }' "$1"; }
echo "SSIM of the 20 s of $scene against the exact frames: $(mean_ssim stretch.ssim)"
echo "SSIM of the whole show: $(mean_ssim whole.ssim)"
"${show[@]}" --headless --trace trace.txt >/dev/null 2>&1 || true
sed -n 's/^R=\([0-9]*\) .* scene \(run[A-Za-z]*\) begin$/\1 \2/p' trace.txt >scenes
echo "0 start" | cat - scenes >starts
paste starts <(tail -n +2 starts; echo "1e18 end") | while read -r from name to _; do
  echo "  ${name}: $(mean_ssim whole.ssim "$from" "$to")"
done
for f in stretch.mkv whole.mkv; do
  echo "ffprobe $f: $(ffprobe -v error -show_entries stream=codec_name,width,height,r_frame_rate,pix_fmt,sample_rate,channels:format=duration -of compact=p=0:nk=1 "$f" | tr '\n' ' ')"
done
