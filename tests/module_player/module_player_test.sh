#!/usr/bin/env bash
# module_player_test.sh BUILD_DIR: plays FIXTURE.MOD under tmux with SDL's disk audio driver.
# - the display shows the title, the position and a meter per channel;
# - Right seeks 5 s on, and from the landing on the device plays exactly the samples of a
#   render of the module from the start;
# - n goes on to the second file, a broken one: it is reported and the status is 1;
# - in a second run q quits with status 0 and leaves the terminal as it was.
set -euo pipefail
build=$(cd "$1" && pwd)
command -v tmux >/dev/null || { echo "no tmux: skipped"; exit 77; }
work=$(mktemp -d)
session="modplayer-$$"
# A server of its own, on its own socket: nothing else running tmux is touched.
tmux() { command tmux -L "$session" "$@"; }
trap 'tmux kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
cd "$work"
cp "$build/FIXTURE.MOD" fixture.mod
head -c 600 /dev/urandom >broken.mod
# The sessions get their environment from the tmux server, so each command sets its own.
fail() { echo "FAIL: $*"; echo "--- screen:"; tmux capture-pane -p -t "$session" 2>/dev/null || true; exit 1; }
screen() { tmux capture-pane -p -t "$session"; }
# Waits up to a minute (a busy machine) for the screen to hold `text`.
waitFor() {
  for _ in $(seq 600); do screen | grep -qF -- "$1" && return 0; sleep 0.1; done
  fail "the screen never showed \"$1\""
}

# An idle session keeps the server up between the runs: with its last session killed a tmux
# server exits, and a client started while it is going down fails with "server exited
# unexpectedly".
tmux new-session -d -s keep -x 100 -y 24 "sleep 600"
tmux new-session -d -s "$session" -x 100 -y 24 \
  "cd $work; SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$work/disk.raw '$build/modrender' fixture.mod broken.mod 2>errors.txt; echo \$? >status.txt; sleep 60"
waitFor "fixture.mod  test module"
waitFor " / 0:21"
waitFor " 4 "
screen | grep -qE '^ 1 [#.]{32}$' || fail "no meter for channel 1"
waitFor "0:01 / 0:21"
tmux send-keys -t "$session" Right
waitFor "0:07 / 0:21"
screen >display.txt
waitFor "0:09 / 0:21"  # a second played from the landing on
tmux send-keys -t "$session" n
for _ in $(seq 600); do [ -s status.txt ] && break; sleep 0.1; done
[ "$(cat status.txt)" = 1 ] || fail "status $(cat status.txt 2>/dev/null) after a broken second file, not 1"
grep -q "broken.mod" errors.txt || fail "the broken file was not reported: $(cat errors.txt)"
echo "display:"; cat display.txt

# What the device played after the seek, against a render from the start: float samples that
# the render rounds to 16 bits.
"$build/modrender" --quiet --seconds 21 --wav reference.wav fixture.mod 2>/dev/null
python3 - disk.raw reference.wav <<'PY'
import math, struct, sys
raw = open(sys.argv[1], 'rb').read()
samples = struct.unpack('<%df' % (len(raw) // 4), raw)
# As the writer rounds: the product in single precision, then half away from zero.
scaled = struct.unpack('<%df' % len(samples), struct.pack('<%df' % len(samples), *(x * 32767 for x in samples)))
played = [max(-32767, min(32767, int(math.copysign(math.floor(abs(x) + 0.5), x)))) for x in scaled]
wav = open(sys.argv[2], 'rb').read()[44:]
ref = list(struct.unpack('<%dh' % (len(wav) // 2), wav))
last = max(i for i, v in enumerate(played) if v != 0)
# A stretch of 0.2 s well inside what was played after the landing.
block = played[last - 2 * 24000:last - 2 * 14400]
key = bytes(struct.pack('<%dh' % len(block), *block))
hay = struct.pack('<%dh' % len(ref), *ref)
at = hay.find(key)
while at >= 0 and at % 2:
    at = hay.find(key, at + 1)
if at < 0:
    sys.exit("FAIL: what the device played after the seek is nowhere in the render")
offset = at // 2 - (last - 2 * 24000)  # reference index minus played index
# From the block back to where the two part: that is the landing.
i = last - 2 * 24000
while i > 0 and played[i - 1] == ref[i - 1 + offset]:
    i -= 1
j = last - 2 * 14400
while j + 1 < len(played) and j + 1 + offset < len(ref) and played[j + 1] == ref[j + 1 + offset]:
    j += 1
landing = (i + offset) / 2 / 48000
print("device samples equal the render from %.3f s to %.3f s of the song" % (landing, (j + offset) / 2 / 48000))
if landing < 5 or j < last - 2 * 480:
    sys.exit("FAIL: the equal stretch does not run from the landing to the end of what was played")
PY

# q quits at once with status 0, and the terminal is as it was.
tmux kill-session -t "$session"
rm -f status.txt
tmux new-session -d -s "$session" -x 100 -y 24 "cd $work; stty -g >stty_before.tmp && mv stty_before.tmp stty_before.txt; sleep 60"
for _ in $(seq 600); do [ -s stty_before.txt ] && break; sleep 0.1; done
stty_before=$(cat stty_before.txt)
tmux kill-session -t "$session"
tmux new-session -d -s "$session" -x 100 -y 24 \
  "cd $work; SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$work/disk2.raw '$build/modrender' fixture.mod 2>/dev/null; echo \$? >status.txt; stty -g >stty_after.tmp && mv stty_after.tmp stty_after.txt; sleep 60"
waitFor "0:01 / 0:21"
tmux send-keys -t "$session" q
for _ in $(seq 600); do [ -s stty_after.txt ] && break; sleep 0.1; done
[ "$(cat status.txt)" = 0 ] || fail "q gave status $(cat status.txt), not 0"
[ "$(cat stty_after.txt)" = "$stty_before" ] || fail "the terminal was left changed"
echo "2 passed, 0 failed"
