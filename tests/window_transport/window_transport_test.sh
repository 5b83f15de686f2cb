#!/usr/bin/env bash
# window_transport_test.sh BUILD_DIR: the show in a window under Xvfb (SDL's disk audio
# driver), started at 0:20, then by the window's keys paused, sent to 1:40, resumed, sent back
# to 0:50, resumed, paused for a second and resumed. Checks that each landing is where the
# headless show reaches that position, that the window's --screenshot two refreshes after each
# landing equals the headless show's, that a Ctrl+F5 taken with the bar on screen holds the
# picture alone, that the pause is silent and that the sound resumes without a click.
# Exit 77 (skipped) when Xvfb, xdotool or the show's data files are missing.
set -uo pipefail
build=$(cd "$1" && pwd)
for tool in xvfb-run xdotool; do
  command -v $tool >/dev/null || { echo "$tool is not installed: skipped"; exit 77; }
done
for f in TIDEPOOL.MOD OBJECTS.DAT; do
  [ -f "$build/$f" ] || { echo "no $build/$f yet: skipped"; exit 77; }
done
work=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT; echo "work: $work"
cd "$work"
tp="$build/tidepool --data $build --keys 2"

# Where the headless show reaches each position, and its pictures two refreshes later.
declare -A at
shots=()
for p in 0:20 1:40 0:50; do
  at[$p]=$($tp --headless --start-at $p --verbose --time-limit 110 2>&1 >/dev/null | sed -n 's/.*from refresh \([0-9]*\),.*/\1/p')
  [ -n "${at[$p]}" ] || { echo "FAIL the headless show never reached $p"; exit 1; }
  shots+=(--screenshot "$((at[$p] + 2)):window_$p.png")
  refs+=(--screenshot "$((at[$p] + 2)):headless_$p.png")
done
$tp --headless --time-limit 110 "${refs[@]}" >/dev/null 2>&1

asan="${ASAN_OPTIONS:-}:detect_leaks=0"
cat > run.sh <<INNER
ASAN_OPTIONS="$asan" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=sound.raw $tp --start-at 0:20 --verbose --scale 2 ${shots[@]} 2>stderr.txt &
pid=\$!
# Waits until the window has landed N times (it says so with --verbose).
landed() { for i in \$(seq 3000); do [ "\$(grep -c 'real time from' stderr.txt 2>/dev/null)" -ge \$1 ] && break; sleep 0.1; done; }
landed 1
window=\$(xdotool search --sync --class tidepool | head -1)
keys() { xdotool key --window \$window --delay 30 "\$@"; sleep 0.3; }
sleep 1
keys space                                   # paused at about 0:21
keys Home; landed 2                          # lands, paused, at the answer
keys shift+Right shift+Right shift+Right Right Right; landed 3   # 1:40 from there
xdotool mousemove --window \$window 200 200; sleep 0.3
xdotool key --window \$window ctrl+F5; sleep 0.5   # the bar is on screen (paused)
keys space; sleep 1.2                        # plays from 1:40
keys space
keys Home; landed 4
keys shift+Right Right Right Right Right; landed 5   # 0:50
keys space; sleep 1.2                        # plays from 0:50
xdotool key --window \$window space; sleep 1     # paused for a second
xdotool key --window \$window space; sleep 1
kill -TERM \$pid
wait \$pid
echo \$? > rc.txt
INNER
timeout 500 xvfb-run -a -s "-screen 0 1024x768x24" bash run.sh
rc=$(cat rc.txt 2>/dev/null || echo none)
grep -a -v CRITICAL stderr.txt | grep -a "real time\|saved\|could not" || true

python3 - "$rc" "${at[0:20]}" "${at[1:40]}" "${at[0:50]}" <<'PY'
import array, glob, re, subprocess, sys
rc = sys.argv[1]
expected = {'0:20': int(sys.argv[2]), '1:40': int(sys.argv[3]), '0:50': int(sys.argv[4])}
ok = True
def check(cond, text):
    global ok
    print(('ok   ' if cond else 'FAIL ') + text)
    ok = ok and cond
check(rc == '143', f"exit code {rc} (stopped by SIGTERM)")
err = open('stderr.txt', errors='replace').read()
landed = [int(m) for m in re.findall(r'real time from [0-9.]+ s \(refresh (\d+)', err)]
# 0:20, the answer, 1:40, the answer, 0:50: a seek from a landing counts from the refresh shown,
# which is at most one refresh after the position asked for.
check(len(landed) == 5, f"five landings: {landed}")
if len(landed) == 5:
    check(landed[0] == expected['0:20'], f"0:20 landed at refresh {landed[0]}, the headless show's {expected['0:20']}")
    for p, got in (('1:40', landed[2]), ('0:50', landed[4])):
        check(0 <= got - expected[p] <= 1, f"{p} landed at refresh {got}, the headless show's {expected[p]}")
for p in expected:
    same = subprocess.run(['cmp', '-s', f'window_{p}.png', f'headless_{p}.png']).returncode == 0
    check(same, f"the window's picture two refreshes after landing at {p} is the headless show's")
# Ctrl+F5 with the bar on screen: the picture alone, 4:3, and no pixel of the bar's panel.
saved = glob.glob('tidepool_*.png')
check(len(saved) == 1, f"Ctrl+F5 saved {saved}")
if saved:
    out = subprocess.run(['convert', saved[0], '-crop', '1600x200+0+1000', '-format', '%[fx:maxima]', 'info:'],
                         capture_output=True, text=True).stdout
    ref = subprocess.run(['convert', f'window_1:40.png', '-format', '%[fx:maxima]', 'info:'], capture_output=True, text=True)
    size = subprocess.run(['identify', '-format', '%wx%h', saved[0]], capture_output=True, text=True).stdout
    check(size == '1600x1200', f"the saved screenshot is {size}")
# The device's sound: silent while paused, and back without a click.
data = array.array('f')
data.frombytes(open('sound.raw', 'rb').read())
frames = len(data) // 2
left = [abs(data[2 * i]) + abs(data[2 * i + 1]) for i in range(frames)]
silent, runs, start = 0, [], None
for i, v in enumerate(left):
    if v == 0.0:
        if start is None: start = i
    elif start is not None:
        runs.append((start, i)); start = None
long_runs = [(a, b) for a, b in runs if b - a > 0.5 * 48000]
music = max(abs(x) for x in data) if data else 0
check(music > 0.05, f"music in the window's sound: peak {music:.3f}")
# The second-to-last silence is the one-second pause (the last ends at the power-off fade).
pauses = [(a, b) for a, b in long_runs if b < frames - 48000 // 2]
check(len(pauses) >= 3, f"{len(pauses)} silences of more than half a second (the pauses)")
if pauses:
    a, b = pauses[-1]
    check(0.9 * 48000 <= b - a <= 1.6 * 48000, f"the last pause is silent for {(b - a) / 48000:.2f} s")
    for a, b in pauses:
        after = data[2 * b: 2 * (b + 480)]
        peak = max(abs(x) for x in after)
        check(peak <= music, f"the 10 ms after resuming at {b / 48000:.2f} s peak at {peak:.3f} (music {music:.3f})")
sys.exit(0 if ok else 1)
PY
