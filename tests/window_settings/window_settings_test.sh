#!/usr/bin/env bash
# window_settings_test.sh BUILD_DIR CLOSE_WINDOW: the window's settings file, in a scratch
# $XDG_CONFIG_HOME, over five window runs under Xvfb (SDL's disk audio driver), each started
# with --verbose and read from what it says:
#   A  --fullscreen --volume 50, closed as a window manager's close button does;
#   B  no options: fullscreen at volume 50; the window's volume down twice (-), F11 and a
#      resize to 800x600, then SIGTERM;
#   C  no options: a window of 800x600 at volume 50, its own volume at 80, not fullscreen;
#   D  a file with garbage lines: the show starts, each line named by file and line, and the
#      lines are still there when the file is written back;
#   E  --no-config --volume 20: the file neither read nor written;
#   F  --audio-driver dummy --audio-device "No Such Device" without SDL_AUDIODRIVER: SDL's
#      dummy driver, on its default device, saying so;
#   G  no options: the driver and the device remembered.
# Exit 77 (skipped) when the show's data files are missing.
set -uo pipefail
build=$(cd "$1" && pwd)
close_window=$(realpath "$2")
source "$(dirname "$0")/../support/script_checks.sh"
need_tools xvfb-run xdotool xwininfo
need_show_data "$build"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build/TIDEPOOL.MOD" "$build/OBJECTS.DAT" "$work/"
cd "$work"
export XDG_CONFIG_HOME="$work/config"
conf="$XDG_CONFIG_HOME/tidepool/tidepool.conf"

cat >runs.sh <<INNER
set -u
# said PATTERN [N]: waits (up to a minute, while the show runs) until N lines of NAME.err match
# the extended regular expression PATTERN.
said() {
  for _ in \$(seq 600); do
    [ "\$(grep -acE -- "\$1" "\$name.err" 2>/dev/null)" -ge "\${2:-1}" ] && return 0
    kill -0 \$pid 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
# start NAME OPTIONS...: the show in a window, its standard error in NAME.err; \$wid its window
# (this run's: a window of the run before may not be gone from the display yet), measured once
# the window says it is open.
driver=SDL_AUDIODRIVER=disk
start() {
  name=\$1; shift
  env -u SDL_AUDIODRIVER ASAN_OPTIONS="\${ASAN_OPTIONS:-}:detect_leaks=0" SDL_DISKAUDIOFILE=/dev/null \$driver \\
    "$build/tidepool" --keys 2 --verbose "\$@" 2>"\$name.err" &
  pid=\$!
  wid=\$(timeout 60 xdotool search --sync --all --pid \$pid --name '^tidepool\$' | head -1)
  said "^tidepool: window "
  # Without an id xwininfo would wait for a click on a window.
  : >"\$name.size"
  [ -z "\$wid" ] || xwininfo -id "\$wid" | awk '/Width:/ {w = \$2} /Height:/ {h = \$2} END {print w "x" h}' >"\$name.size"
}
# taken: waits until the window has taken every event sent to it so far. It takes them in
# order, and says what became of the screenshot of a Ctrl+F5 sent after them.
taken() {
  local shot='^tidepool: (saved |could not save a screenshot)'
  local before=\$(grep -acE -- "\$shot" "\$name.err")
  xdotool key --window "\$wid" ctrl+F5
  said "\$shot" \$((before + 1))
}
# finish: waits for the show to end; its exit code in NAME.rc.
finish() { wait \$pid; echo \$? >"\$name.rc"; }

start A --fullscreen --volume 50
"$close_window" "\$wid"; finish
start B
# Out of fullscreen before the resize, which would otherwise be undone by leaving it; resized
# before the signal.
xdotool key --window "\$wid" minus minus F11; taken
xdotool windowsize "\$wid" 800 600; taken
kill -TERM \$pid; finish
start C
"$close_window" "\$wid"; finish
mkdir -p "$XDG_CONFIG_HOME/tidepool"
printf '%s\n' '# kept as written' 'volume = 70' 'this is not a setting' 'colour = blue' 'fullscreen = perhaps' \\
  'window-size = 640x480' >"$conf"
start D
"$close_window" "\$wid"; finish
cp "$conf" before-E.conf
start E --no-config --volume 20
"$close_window" "\$wid"; finish
cp "$conf" after-E.conf
driver=
start F --audio-driver dummy --audio-device "No Such Device"
"$close_window" "\$wid"; finish
start G
"$close_window" "\$wid"; finish
INNER
xvfb-run -a -s "-screen 0 1280x1024x24" bash runs.sh

status=0
fail() { echo "FAIL $*"; status=1; }
has() { grep -qF -- "$2" "$1" || fail "$1 lacks: $2"; }
lacks() { ! grep -qF -- "$2" "$1" || fail "$1 has: $2"; }
for run in A B C D E F G; do
  want=0; [ $run = B ] && want=143  # B is stopped by SIGTERM, the others closed
  [ "$(cat $run.rc 2>/dev/null)" = $want ] || fail "run $run exit code $(cat $run.rc 2>/dev/null)"
  [ -n "$(cat $run.size 2>/dev/null)" ] && [ "$(cat $run.size)" != x ] || fail "run $run: no window appeared"
done
has A.err "tidepool: settings: fullscreen = yes, volume = 50, blend = yes (remembered in $conf)"
has B.err "tidepool: settings: fullscreen = yes, volume = 50, blend = yes"
has B.err "tidepool: window 1280x1024 (fullscreen)"  # on the whole screen
has C.err "tidepool: settings: fullscreen = no, window-size = 800x600, volume = 50, window-volume = 80,"
lacks C.err "(fullscreen)"
[ "$(cat C.size)" = 800x600 ] || fail "run C's window is $(cat C.size), not 800x600"
has D.err "tidepool: $conf:3: \"this is not a setting\" is not a \"key = value\" line; ignored"
has D.err "tidepool: $conf:4: unknown setting \"colour\"; ignored"
has D.err "tidepool: $conf:5: fullscreen takes yes or no, not \"perhaps\"; ignored"
has D.err "tidepool: settings: fullscreen = no, window-size = 640x480, volume = 70"
[ "$(cat D.size)" = 640x480 ] || fail "run D's window is $(cat D.size), not 640x480"
for line in '# kept as written' 'this is not a setting' 'colour = blue' 'fullscreen = no' 'volume = 70'; do
  grep -qxF -- "$line" before-E.conf || fail "the file written back lacks: $line"
done
lacks E.err "tidepool: settings:"
lacks E.err "tidepool.conf"
[ "$(cat E.size)" != 640x480 ] || fail "run E took the remembered window size"
cmp -s before-E.conf after-E.conf || fail "run E with --no-config changed the file"
has F.err "tidepool: audio: driver dummy,"
has F.err "tidepool: no audio device \"No Such Device\" ("
has G.err "tidepool: audio: driver dummy,"
has G.err "audio-driver = dummy, audio-device = No Such Device (remembered in $conf)"
if [ $status != 0 ]; then
  for run in A B C D E F G; do echo "--- $run"; grep -av CRITICAL $run.err; done
  echo "--- the file"; cat "$conf"
else
  echo "window settings test: remembered fullscreen, volume, the window's volume, size, audio driver and device; garbage lines named and kept; --no-config leaves the file alone"
fi
exit $status
