#!/usr/bin/env bash
# window_audio_test.sh BUILD_DIR [SIGNAL]: runs `tidepool --keys 2` in a window under Xvfb with
# SDL's disk audio driver for a few seconds, ends it with SIGNAL (default TERM), and checks the
# exit code (128 + the signal's number), the time the power-off took, the length of the sound
# file and that it holds music.
# Exit 77 (skipped) when Xvfb or the show's data files are missing.
set -uo pipefail
build=$(cd "$1" && pwd)
signal=${2:-TERM}
want_rc=$((128 + $(kill -l "$signal")))
run_seconds=${RUN_SECONDS:-6}
command -v xvfb-run >/dev/null || { echo "xvfb-run is not installed: skipped"; exit 77; }
source "$(dirname "$0")/../support/script_checks.sh"
need_show_data "$build"
work=$(mktemp -d)
# Window settings of its own: the user's are neither read nor written.
export XDG_CONFIG_HOME="$work/config"
trap 'rm -rf "$work"' EXIT
cp "$build/TIDEPOOL.MOD" "$build/OBJECTS.DAT" "$work/"
cd "$work"

# Under the sanitizers: the display libraries a window brings in (D-Bus, the GL driver) leave
# allocations behind at exit that are not ours; leak checking is off for this run, every other
# check stays on.
asan="${ASAN_OPTIONS:-}:detect_leaks=0"
cat > run.sh <<INNER
start=\$(date +%s.%N)
ASAN_OPTIONS="$asan" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=sound.raw "$build/tidepool" --keys 2 --verbose --trace trace.txt 2>stderr.txt &
pid=\$!
# The sound file grows from the device's opening on, which the window reports: on a busy
# machine it may take a while to get there.
(
  for _ in \$(seq 600); do
    grep -aq "^tidepool: audio: driver" stderr.txt && break
    kill -0 \$pid 2>/dev/null || break
    sleep 0.1
  done
  date +%s.%N > opened.txt
) &
watcher=\$!
sleep $run_seconds
kill -$signal \$pid
stop=\$(date +%s.%N)
wait \$pid
echo \$? > rc.txt
end=\$(date +%s.%N)
wait \$watcher
echo "\$start \$(cat opened.txt) \$stop \$end" > times.txt
INNER
xvfb-run -a -s "-screen 0 1024x768x24" bash run.sh

rc=$(cat rc.txt)
read -r start opened stop end < times.txt
if [ "$rc" = 0 ]; then
  grep -a -v CRITICAL stderr.txt | grep -a "audio\|interrupts" || true
else
  grep -a -v CRITICAL stderr.txt | head -60
fi
if ! grep -q "scene " trace.txt; then
  echo "the show has no scenes yet (the music stops as soon as it starts): skipped"
  exit 77
fi
python3 - "$rc" "$start" "$opened" "$stop" "$end" "$signal" "$want_rc" <<'PY'
import array, os, sys
rc, start, opened, stop, end = int(sys.argv[1]), *map(float, sys.argv[2:6])
signal, want_rc = sys.argv[6], int(sys.argv[7])
# The device was open for at least `playing` (it had opened when that was seen) and at most `ran`.
ran, playing, poweroff = stop - start, stop - opened, end - stop
data = array.array('f')
with open('sound.raw', 'rb') as f:
    data.frombytes(f.read())
seconds = len(data) / 2 / 48000
# Music from the replay's start on: the trace says when it began (emulated ms since power-on).
replay = next((float(l.split()[1][2:]) / 1000 for l in open('trace.txt') if 'replay start' in l), None)
ok = True
def check(cond, text):
    global ok
    print(('ok   ' if cond else 'FAIL ') + text)
    ok = ok and cond
check(rc == want_rc, f"exit code {rc} after SIG{signal} ({want_rc})")
check(poweroff < 0.2, f"power-off took {poweroff * 1000:.0f} ms")
# SDL's disk driver sleeps whole milliseconds for each buffer (10 for the 10.7 ms of 512
# frames): its clock runs that much faster than the wall clock, never slower than its sleeps.
buffer = next((int(l.split('device buffer ')[1].split()[0]) for l in open('stderr.txt', errors='replace')
               if 'device buffer ' in l), 0)
fast = buffer / 48000 / max(0.001, int(buffer * 1000 / 48000) / 1000) if buffer else 1.0
check(playing - 1.0 < seconds < ran * fast + 0.3,
      f"{seconds:.2f} s of sound for a run of {ran:.2f} s, the device open for {playing:.2f} s of it or more"
      f" (its clock {fast:.3f} times the wall clock)")
if replay is None:
    check(False, "the replay never started")
else:
    tail = data[int(replay * 48000) * 2:]
    rms = (sum(x * x for x in tail) / max(1, len(tail))) ** 0.5
    check(rms > 0.005, f"music after the replay started at {replay:.2f} s: RMS {rms:.4f}")
sys.exit(0 if ok else 1)
PY
