#!/usr/bin/env bash
# window_identity_test.sh BUILD_DIR [CUE]: the stretch of the show from cue CUE (default 14) on,
# in a window under Xvfb (fast-forwarded to the cue, then in real time with SDL's dummy audio
# driver), against
# the whole show headless with the same keys: the window's event log must be the start of the
# headless one, its screenshots of three refreshes after the hand-over the same files, and its
# sound file the same samples for as long as it ran.
# Exit 77 (skipped) when Xvfb or the show's data files are missing.
set -uo pipefail
build=$(cd "$1" && pwd)
from_cue=${2:-14}
command -v xvfb-run >/dev/null || { echo "xvfb-run is not installed: skipped"; exit 77; }
source "$(dirname "$0")/../support/script_checks.sh"
need_show_data "$build"
work=$(mktemp -d)
# Window settings of its own: the user's are neither read nor written.
export XDG_CONFIG_HOME="$work/config"
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT; echo "work: $work"
cp "$build/TIDEPOOL.MOD" "$build/OBJECTS.DAT" "$work/"
cd "$work"

# The refreshes to photograph: a few seconds after the music gives the cue.
cue=$("$build/tidepool" --headless --keys 2x --trace - | awk -v c="$from_cue" '$3 == "cue" && $4 == c { sub("R=", "", $1); print $1; exit }')
[ -n "$cue" ] || { echo "the show never gives cue $from_cue"; exit 1; }
shots=($((cue + 20)) $((cue + 200)) $((cue + 420)))
args=()
for r in "${shots[@]}"; do args+=(--screenshot "$r:REFRESH$r.png"); done

mkdir headless window
cp TIDEPOOL.MOD OBJECTS.DAT headless/
cp TIDEPOOL.MOD OBJECTS.DAT window/
(cd headless && "$build/tidepool" --headless --keys 2x --wav sound.wav --trace trace.txt "${args[@]}" >/dev/null) || {
  echo "the headless run failed"; exit 1; }

asan="${ASAN_OPTIONS:-}:detect_leaks=0"  # the display libraries leave allocations that are not ours
last="REFRESH${shots[-1]}.png"
cat > window/run.sh <<INNER
ASAN_OPTIONS="$asan" SDL_AUDIODRIVER=dummy "$build/tidepool" --keys 2x --from-cue $from_cue --wav sound.wav --trace trace.txt ${args[*]} 2>stderr.txt &
pid=\$!
for i in \$(seq 1 6000); do
  [ -f "$last" ] && break
  kill -0 \$pid 2>/dev/null || break
  sleep 0.1
done
sleep 0.2
kill -TERM \$pid
wait \$pid
echo \$? > rc.txt
INNER
(cd window && xvfb-run -a -s "-screen 0 1024x768x24" bash run.sh)

ok=1
check() { if [ "$1" = 0 ]; then echo "ok   $2"; else echo "FAIL $2"; ok=0; fi; }
rc=$(cat window/rc.txt 2>/dev/null || echo none)
[ "$rc" = 143 ]; check $? "the window run stopped by SIGTERM ends with exit 143 (got $rc)"
[ "$rc" = 143 ] || grep -a -v CRITICAL window/stderr.txt | head -20
for r in "${shots[@]}"; do
  cmp -s "headless/REFRESH$r.png" "window/REFRESH$r.png"; check $? "refresh $r: the same picture"
done
# The window's log ends with the exit the signal gave; the lines before it are the headless run's.
tail -n 1 window/trace.txt | grep -q ' exit 143$'
check $? "the window's event log ends with exit 143 ($(tail -n 1 window/trace.txt))"
lines=$(($(wc -l < window/trace.txt) - 1))
[ "$lines" -gt 0 ] && head -n "$lines" headless/trace.txt | cmp -s - <(head -n "$lines" window/trace.txt)
check $? "the window's $lines event log lines are the headless run's first $lines"
python3 - <<'PY'
import sys
def samples(path):
    data = open(path, 'rb').read()
    at = data.index(b'data') + 8
    return data[at:]
window, headless = samples('window/sound.wav'), samples('headless/sound.wav')
# The last frames of the window's file are the converter's tail at the power-off: what it still
# held (1.1 ms) comes out as the stream ends there.
tail = 4 * 48000 * 30 // 1000
same = len(window) > tail and window[:-tail] == headless[:len(window) - tail]
print(('ok   ' if same else 'FAIL ') + f"{len(window) / 4 / 48000:.2f} s of the window's sound are the headless run's samples")
sys.exit(0 if same else 1)
PY
check $? "sound"
[ "$ok" = 1 ]
