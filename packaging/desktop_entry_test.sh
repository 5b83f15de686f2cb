#!/usr/bin/env bash
# desktop_entry_test.sh BUILD_DIR MEMORY_LIMIT_KB: installs the build into a scratch prefix and
# starts the installed show as a desktop does, by its entry's Exec line, in a scratch $HOME as
# the current directory, under Xvfb. The window's class must be the entry's id (docks tie the
# two by it); on this display without direct rendering, neither Mesa's software rasteriser
# nor LLVM may be loaded, and the process may hold at most MEMORY_LIMIT_KB resident after 5 s
# of the show (0: not checked, for the sanitizer builds).
# Exit 77 (skipped) only when Xvfb cannot start.
set -uo pipefail
build=$(cd "$1" && pwd)
limit=$2
id=io.github.tidepool_demo.tidepool
for tool in Xvfb xdotool xprop; do
  command -v $tool >/dev/null || { echo "$tool is not installed (bash tools/setup.sh): failed"; exit 1; }
done
work=$(mktemp -d)
xvfb_pid="" pid=""
trap '[ -n "$pid" ] && kill $pid 2>/dev/null; [ -n "$xvfb_pid" ] && kill $xvfb_pid 2>/dev/null; rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null || { echo "FAIL cmake --install"; exit 1; }
exec_line=$(sed -n 's/^Exec=//p' "$work/prefix/share/applications/$id.desktop")
display=""
for n in $(seq 130 160); do
  [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] && continue
  Xvfb :$n -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 50); do [ -e /tmp/.X11-unix/X$n ] && break; sleep 0.1; done
  if [ -e /tmp/.X11-unix/X$n ]; then display=:$n; break; fi
  kill $xvfb_pid 2>/dev/null; xvfb_pid=""
done
[ -n "$display" ] || { echo "Xvfb cannot start: skipped"; exit 77; }
mkdir "$work/home"
cd "$work/home"
# The desktop's PATH holds the prefix's games folder, as /usr/games is on Debian's.
HOME="$work/home" PATH="$work/prefix/games:$PATH" DISPLAY=$display SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null \
  ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" $exec_line 2>"$work/stderr.txt" &
pid=$!
wid=$(DISPLAY=$display timeout 20 xdotool search --sync --name '^tidepool$' | head -1)
[ -n "$wid" ] || { echo "FAIL no window appeared"; cat "$work/stderr.txt"; exit 1; }
DISPLAY=$display xdotool type --window "$wid" 2
sleep 5
status=0
class=$(DISPLAY=$display xprop -id "$wid" WM_CLASS)
[ "$class" = "WM_CLASS(STRING) = \"$id\", \"$id\"" ] || { echo "FAIL the window's class: $class"; status=1; }
loaded=$(grep -oE '(libLLVM|swrast_dri|libgallium)[^/ ]*' /proc/$pid/maps | sort -u | tr '\n' ' ')
[ -z "$loaded" ] || { echo "FAIL the window loaded $loaded"; status=1; }
rss=$(awk '/^VmRSS:/ {print $2}' /proc/$pid/status)
if [ "$limit" -gt 0 ] && [ "$rss" -gt "$limit" ]; then echo "FAIL $rss kB resident, more than $limit"; status=1; fi
[ $status = 0 ] && echo "desktop entry test: the window's class is $id, nothing of the GPU renderer loaded, $rss kB resident"
exit $status
