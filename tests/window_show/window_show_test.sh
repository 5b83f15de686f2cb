#!/usr/bin/env bash
# window_show_test.sh BUILD_DIR CLOSE_WINDOW: starts `tidepool` in a window under Xvfb (SDL's disk audio
# driver), types '2' into the window with xdotool, takes screenshots of the window after 2 s and
# after 20 s with ImageMagick, closes the window, and checks: the first shows the title (a
# picture in many colours), the second the point cloud (dots on black), the sound file holds
# music, and the process ended with exit code 0 within 200 ms of the close.
# Exit 77 (skipped) only when Xvfb cannot start or the show's data files are missing.
set -uo pipefail
build=$(cd "$1" && pwd)
close_window=$(realpath "$2")
source "$(dirname "$0")/../support/script_checks.sh"
need_tools Xvfb xdotool import
need_show_data "$build"
work=$(mktemp -d)
# Window settings of its own: the user's are neither read nor written.
export XDG_CONFIG_HOME="$work/config"
xvfb_pid=""
trap '[ -n "$xvfb_pid" ] && kill $xvfb_pid 2>/dev/null; rm -rf "$work"' EXIT
cp "$build/TIDEPOOL.MOD" "$build/OBJECTS.DAT" "$work/"
cd "$work"

# Xvfb takes the first display number free and writes it once it accepts clients: no other
# server started at the same time can take the same number, or be taken for this one.
mkfifo displayfd
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>displayfd >xvfb.log 2>&1 &
xvfb_pid=$!
display=$(timeout 60 head -n 1 displayfd)
[ -n "$display" ] || { echo "Xvfb cannot start: skipped"; cat xvfb.log; exit 77; }
export DISPLAY=:$display

# The display libraries (X11, Mesa) leave allocations behind at exit that are not ours: leak
# checking of a sanitizer build is off for this run, every other check stays.
ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=sound.raw \
  "$build/tidepool" --trace trace.txt 2>stderr.txt &
pid=$!
wid=$(timeout 60 xdotool search --sync --all --pid $pid --name '^tidepool$' | head -1)
[ -n "$wid" ] || { echo "FAIL no window appeared"; cat stderr.txt; kill $pid; exit 1; }
sleep 1
xdotool type --window "$wid" 2
typed=$(date +%s.%N)
sleep 2
import -window "$wid" title.png
sleep 18
import -window "$wid" cloud.png
"$close_window" "$wid"
closed=$(date +%s.%N)
wait $pid
rc=$?
ended=$(date +%s.%N)

python3 - "$rc" "$closed" "$ended" "$(convert title.png -format '%k' info:)" \
  "$(convert cloud.png -colorspace Gray -threshold 8% -format '%[fx:mean]' info:)" <<'PY'
import array, sys
rc, closed, ended, colours, lit = int(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4]), float(sys.argv[5])
data = array.array('f')
data.frombytes(open('sound.raw', 'rb').read())
rms = (sum(x * x for x in data) / max(1, len(data))) ** 0.5
ok = True
def check(cond, text):
    global ok
    print(('ok   ' if cond else 'FAIL ') + text)
    ok = ok and cond
check(colours > 100, f"after 2 s: the title, {colours} colours")
check(0.001 < lit < 0.3, f"after 20 s: the point cloud, {lit * 100:.1f} % of the window lit")
check(rms > 0.005, f"the sound file holds music: RMS {rms:.4f} over {len(data) / 96000:.1f} s")
check(rc == 0, f"exit code {rc}")
if rc != 0:
    print(open('stderr.txt', errors='replace').read()[-2000:])
check(ended - closed < 0.2, f"closing the window ended the process in {(ended - closed) * 1000:.0f} ms")
sys.exit(0 if ok else 1)
PY
