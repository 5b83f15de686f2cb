#!/usr/bin/env bash
# desktop_entry_test.sh BUILD_DIR MEMORY_LIMIT_KB: installs the build into a scratch prefix and
# starts the installed show as a desktop does, by its entry's Exec line, in a scratch $HOME as
# the current directory, under Xvfb. The window's class must be the entry's id (docks tie the
# two by it); on this display without direct rendering, neither Mesa's software rasteriser
# nor LLVM may be loaded, and the process may hold at most MEMORY_LIMIT_KB resident after 5 s
# of the show (0: not checked, for the sanitizer builds). Ctrl+F5 there saves the screenshot in
# the pictures folder (~/Pictures, there being no user-dirs.dirs), not in $HOME, and says where.
set -uo pipefail
build=$(cd "$1" && pwd)
limit=$2
id=io.github.tidepool_demo.tidepool
for tool in xvfb-run xdotool xprop; do
  command -v $tool >/dev/null || { echo "$tool is not installed (bash tools/setup.sh): failed"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null || { echo "FAIL cmake --install"; exit 1; }
mkdir "$work/home"
# As a fresh desktop session: the settings and the pictures folder found from $HOME.
unset XDG_CONFIG_HOME
cat >"$work/run.sh" <<SCRIPT
cd "$work/home"
# The desktop's PATH holds the prefix's games folder, as Debian's holds /usr/games.
HOME="$work/home" PATH="$work/prefix/games:\$PATH" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null \\
  ASAN_OPTIONS="\${ASAN_OPTIONS:-}:detect_leaks=0" $(sed -n 's/^Exec=//p' "$work/prefix/share/applications/$id.desktop") \\
  2>"$work/stderr.txt" &
pid=\$!
trap 'kill \$pid 2>/dev/null' EXIT
wid=\$(timeout 60 xdotool search --sync --name '^tidepool\$' | head -1)
[ -n "\$wid" ] || { echo "FAIL no window appeared"; cat "$work/stderr.txt"; exit 1; }
xdotool type --window "\$wid" 2
sleep 5
xprop -id "\$wid" WM_CLASS >"$work/class.txt"
grep -oE '(libLLVM|swrast_dri|libgallium)[^/ ]*' /proc/\$pid/maps | sort -u | tr '\n' ' ' >"$work/loaded.txt"
awk '/^VmRSS:/ {print \$2}' /proc/\$pid/status >"$work/rss.txt"
xdotool key --window "\$wid" ctrl+F5
# The path is said once the file is whole.
for _ in \$(seq 600); do grep -q "^tidepool: saved" "$work/stderr.txt" && break; sleep 0.1; done
SCRIPT
xvfb-run -a -s "-screen 0 1280x1024x24" bash "$work/run.sh" || exit 1
status=0
class=$(cat "$work/class.txt")
[ "$class" = "WM_CLASS(STRING) = \"$id\", \"$id\"" ] || { echo "FAIL the window's class: $class"; status=1; }
loaded=$(cat "$work/loaded.txt")
[ -z "$loaded" ] || { echo "FAIL the window loaded $loaded"; status=1; }
rss=$(cat "$work/rss.txt")
if [ "$limit" -gt 0 ] && [ "$rss" -gt "$limit" ]; then echo "FAIL $rss kB resident, more than $limit"; status=1; fi
shot="$work/home/Pictures/tidepool_0001.png"
[ "$(file -b --mime-type "$shot" 2>/dev/null)" = image/png ] || { echo "FAIL Ctrl+F5 saved no $shot"; status=1; }
grep -qxF "tidepool: saved $shot" "$work/stderr.txt" || { echo "FAIL Ctrl+F5 did not say where it saved"; status=1; }
strays=$(find "$work/home" -maxdepth 1 -name '*.png')
[ -z "$strays" ] || { echo "FAIL a screenshot in \$HOME: $strays"; status=1; }
[ $status = 0 ] || grep -av CRITICAL "$work/stderr.txt"
[ $status = 0 ] && echo "desktop entry test: the window's class is $id, nothing of the GPU renderer loaded, $rss kB" \
  "resident, Ctrl+F5 saved ~/Pictures/tidepool_0001.png"
exit $status
