#!/usr/bin/env bash
# window_transport_test.sh BUILD_DIR: the show in a window under Xvfb (SDL's disk audio
# driver), started at 0:20, then by the window's keys paused, sent to 1:40, resumed, sent back
# to 0:50, resumed, paused for a second and resumed. Checks that each landing is where the
# headless show reaches that position; that the window's --screenshot two refreshes after each
# landing, taken while the bar is on screen, equals the headless show's; that a Ctrl+F5 taken
# with the bar on screen holds the picture alone; and that the device's samples from each
# landing on are those of `--headless --start-at` there, that nothing sounds while paused or
# seeking, and that after the pause the music goes on with the very next samples.
# Exit 77 (skipped) when the show's data files are missing.
set -uo pipefail
build=$(cd "$1" && pwd)
source "$(dirname "$0")/../support/script_checks.sh"
need_tools xvfb-run xdotool convert identify
need_show_data "$build"
work=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT; echo "work: $work"
# Window settings of its own: the user's are neither read nor written.
export XDG_CONFIG_HOME="$work/config"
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
# The samples are compared one for one, so an underrun would fail the test: a latency with room
# for a machine busy with other tests (or the sanitizers) keeps the device from running dry.
cat > run.sh <<INNER
ASAN_OPTIONS="$asan" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=sound.raw $tp --start-at 0:20 --verbose --scale 2 --audio-latency 100 ${shots[@]} 2>stderr.txt &
pid=\$!
# Waits until the window has landed N times at a position that begins with P (it says so with
# --verbose). Keys sent one after another may land on the way, when a seek ends before the next
# key comes: each key then seeks from the landing shown.
landed() { for i in \$(seq 3000); do [ "\$(grep -c "real time from .*position \$2" stderr.txt 2>/dev/null)" -ge \$1 ] && break; sleep 0.1; done; }
landed 1 '20\\.'
window=\$(xdotool search --sync --class tidepool | head -1)
# The keys of one seek come at once, as a held key's repeats come within a frame or two: spaced
# wider than a short seek takes, each would land before the next and seek on from there.
keys() { xdotool key --window \$window --delay 0 "\$@"; sleep 0.3; }
sleep 1
keys space                                   # paused at about 0:21
keys Home; landed 1 '0\\.'                     # lands, paused, at the answer
keys shift+Right shift+Right shift+Right Right Right; landed 1 '100\\.'   # 1:40 from there
xdotool mousemove --window \$window 200 200; sleep 0.3
xdotool key --window \$window ctrl+F5   # the bar is on screen (paused)
for i in \$(seq 600); do grep -aq "^tidepool: saved" stderr.txt && break; sleep 0.1; done
# The bar is on screen from before the resume to after it: its --screenshot is taken between.
import -window \$window bar_1:40_paused.png
keys space; import -window \$window bar_1:40_playing.png; sleep 1   # plays from 1:40
keys space
keys Home; landed 2 '0\\.'
keys shift+Right Right Right Right Right; landed 1 '50\\.'   # 0:50
import -window \$window bar_0:50_paused.png
keys space; import -window \$window bar_0:50_playing.png; sleep 1   # plays from 0:50
# Paused for a second: the two presses from one xdotool, a second apart (each held half of
# it), whatever the time a second xdotool would take to start.
xdotool key --window \$window --delay 1000 space space; sleep 0.5
kill -TERM \$pid
wait \$pid
echo \$? > rc.txt
INNER
timeout 500 xvfb-run -a -s "-screen 0 1024x768x24" bash run.sh
rc=$(cat rc.txt 2>/dev/null || echo none)
grep -a -v CRITICAL stderr.txt | grep -a "real time\|saved\|could not" || true

python3 - "$rc" "$build" "${at[0:20]}" "${at[1:40]}" "${at[0:50]}" <<'PY'
import array, glob, re, subprocess, sys, wave
rc, build = sys.argv[1], sys.argv[2]
expected = {'0:20': int(sys.argv[3]), '1:40': int(sys.argv[4]), '0:50': int(sys.argv[5])}
ok = True
def check(cond, text):
    global ok
    print(('ok   ' if cond else 'FAIL ') + text)
    ok = ok and cond
check(rc == '143', f"exit code {rc} (stopped by SIGTERM)")
err = open('stderr.txt', errors='replace').read()
landings = [(float(t), int(r), float(p)) for t, r, p in
            re.findall(r'real time from ([0-9.]+) s \(refresh (\d+), position ([0-9.]+) s', err)]
landed = [r for _, r, _ in landings]
# 0:20, the answer, 1:40, the answer, 0:50, with perhaps a landing on the way where a seek ended
# before the next key came: a seek from a landing counts from the refresh shown, which is at most
# one refresh after the position asked for. The last landing before each return to the answer
# is the one the keys led to.
answers = [k for k, (_, _, p) in enumerate(landings) if p < 1]
check(len(answers) == 2 and answers[0] == 1 and answers[1] + 1 < len(landings), f"landings: {landed}")
if not (len(answers) == 2 and answers[0] == 1 and answers[1] + 1 < len(landings)):
    sys.exit(1)
targets = {'0:20': 0, '1:40': answers[1] - 1, '0:50': len(landings) - 1}
check(landed[0] == expected['0:20'], f"0:20 landed at refresh {landed[0]}, the headless show's {expected['0:20']}")
for p in ('1:40', '0:50'):
    got = landed[targets[p]]
    check(0 <= got - expected[p] <= 1, f"{p} landed at refresh {got}, the headless show's {expected[p]}")

# Pictures: --screenshot and Ctrl+F5 hold the machine's picture alone, the bar on screen or not.
def blue(png):
    """Pixels of the bar's played track (the pool's blue) in a picture."""
    out = subprocess.run(['convert', png, '-format', '%c', 'histogram:info:-'], capture_output=True, text=True).stdout
    return sum(int(line.split(':')[0]) for line in out.splitlines() if '#40B0E0' in line.upper())
for p in expected:
    same = subprocess.run(['cmp', '-s', f'window_{p}.png', f'headless_{p}.png']).returncode == 0
    check(same, f"the window's picture two refreshes after landing at {p} is the headless show's")
for p in ('1:40', '0:50'):
    shown = [blue(f'bar_{p}_{when}.png') for when in ('paused', 'playing')]
    check(min(shown) > 100 and blue(f'window_{p}.png') == 0,
          f"the bar was on the window around the screenshot at {p} ({shown} pixels of its track), not in it")
saved = glob.glob('tidepool_*.png')
check(len(saved) == 1, f"Ctrl+F5 saved {saved}")
if saved:
    size = subprocess.run(['identify', '-format', '%wx%h', saved[0]], capture_output=True, text=True).stdout
    check(size == '1600x1200', f"the saved screenshot is {size}")
    check(blue(saved[0]) == 0, "the saved screenshot holds no pixel of the bar's track")

# Sound: the device's samples (32-bit float, as the device was opened) as the 16-bit sound file
# rounds them.
raw = array.array('f')
raw.frombytes(open('sound.raw', 'rb').read())
scaled = array.array('f', (x * 32767.0 for x in raw))
device = array.array('h', (int(v + (-0.5 if v < 0 else 0.5)) for v in scaled))
FADE = 240  # frames: a pause fades out and in over 5 ms
RATE = 48000
def reference(i):
    """The headless show from the window's i-th landing, to a few seconds past it."""
    seconds, refresh, position = landings[i]
    wav = f'headless_from_{i}.wav'
    run = subprocess.run([f'{build}/tidepool', '--data', build, '--keys', '2', '--no-config', '--headless', '--verbose',
                          '--start-at', f'{position - 0.001:.3f}', '--seconds', str(int(seconds) + 5), '--wav', wav],
                         capture_output=True, text=True)
    start = re.search(r'from refresh (\d+)', run.stderr)
    check(start and int(start.group(1)) == refresh, f"the headless show started at the window's landing {refresh}")
    w = wave.open(wav)
    ref = array.array('h')
    ref.frombytes(w.readframes(w.getnframes()))
    return ref
def same_up_to(a, at, b, bt):
    """Samples from a[at] and b[bt] on that are equal, in frames."""
    n = min(len(a) - at, len(b) - bt)
    step = 4096
    k = 0
    while k < n and a[at + k:at + min(k + step, n)] == b[bt + k:bt + min(k + step, n)]:
        k += step
    while k < n and a[at + k] == b[bt + k]:
        k += 1
    return min(k, n) // 2
def find(a, key, frm):
    """The first sample of `key` in a from frame frm on, as a frame (-1: none)."""
    data, want = a.tobytes(), key.tobytes()
    at = data.find(want, 4 * frm)
    while at >= 0 and at % 4:
        at = data.find(want, at + 1)
    return at // 4
def silent(a, frm, to):
    return not any(a[2 * frm:2 * to])
def follow(d, ref, r):
    """How far the device, from its frame d, plays the reference's samples from frame r on, in
    order and exactly, over the silences of underruns: a device that ran dry plays nothing and
    then goes on where it stopped (a machine slower than real time, as under the sanitizers,
    not a fault in the samples). Gives the frames where the two part and the underruns passed."""
    gaps, frames = 0, len(device) // 2
    while True:
        n = same_up_to(device, 2 * d, ref, 2 * r)
        d, r = d + n, r + n
        k = 0
        while d + k < frames and k < RATE // 2 and not device[2 * (d + k)] and not device[2 * (d + k) + 1]:
            k += 1
        if k == 0 or k >= RATE // 2 or d + k >= frames or same_up_to(device, 2 * (d + k), ref, 2 * r) == 0:
            return d, r, gaps
        d, gaps = d + k, gaps + 1
def fade_out_end(d):
    """Where the fade-out that begins at frame d ends: FADE frames of sound, over the silences of
    underruns (shorter than half a second) that fall before it or in it."""
    frames, n = len(device) // 2, 0
    while d < frames and n < FADE:
        k = 0
        while d + k < frames and k < RATE // 2 and not device[2 * (d + k)] and not device[2 * (d + k) + 1]:
            k += 1
        if k >= RATE // 2 or d + k >= frames:
            break  # the pause's silence: the fade's last frames rounded to nothing
        d, n = d + k + 1, n + 1
    return d
def played(name, seconds, gaps):
    dry = f" (over {gaps} underruns)" if gaps else ""
    check(seconds >= 0.1, f"from {name} the device plays the headless show's samples for {seconds:.2f} s{dry}")
music = max(abs(x) for x in device)
check(music > 1000, f"music in the window's sound: peak {music}")
cursor = 0
for name, i in targets.items():
    ref = reference(i)
    at = find(device, ref[:256], cursor)
    check(at >= 0, f"the headless show's sound from {name} is in the device's")
    if at < 0:
        sys.exit(1)
    # Before the landing's sound: the music of the run before, faded out, and then nothing,
    # through the pauses and the seeks.
    check(silent(device, cursor, at), f"silence from {cursor / RATE:.2f} s to the landing at {at / RATE:.2f} s")
    end, same, gaps = follow(at, ref, 0)
    played(name, same / RATE, gaps)
    # They differ where the pause fades them out.
    cursor = fade_out_end(end)
    nxt = next((k // 2 for k in range(2 * cursor, len(device)) if device[k]), len(device) // 2)
    check(nxt - cursor >= RATE // 2, f"then paused: silent from {cursor / RATE:.2f} s for {(nxt - cursor) / RATE:.2f} s")
    if name != '0:50':
        continue
    # After the one-second pause, the music goes on with the samples that follow those faded
    # out, faded in, never louder than the music itself.
    check(nxt - end <= 1.6 * RATE, f"the pause lasted {(nxt - end) / RATE:.2f} s")
    # The frame of the show the resumed sound begins with: the hold's fade-out took up to a
    # fade's length of them.
    back = next((same + k for k in range(2 * FADE + 2)
                 if device[2 * (nxt + FADE):2 * (nxt + 2 * FADE)] == ref[2 * (same + k + FADE):2 * (same + k + 2 * FADE)]), None)
    check(back is not None, "after the pause the device goes on with the show's next samples")
    if back is None:
        sys.exit(1)
    check(all(abs(device[2 * nxt + k]) <= abs(ref[2 * back + k]) for k in range(2 * FADE)),
          "the 5 ms after resuming are the show's samples faded in, no louder")
    _, upto, gaps = follow(nxt + FADE, ref, back + FADE)
    played(f"{name} after the pause", (upto - back - FADE) / RATE, gaps)
sys.exit(0 if ok else 1)
PY
