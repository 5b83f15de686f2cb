#!/usr/bin/env bash
# Installs the build into a scratch prefix and runs the installed show from another
# directory: it must find its data in the prefix, end with exit 0 and log the whole show.
# Checks the installed desktop entry and metadata with their validators.
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null
mkdir "$work/elsewhere"
cd "$work/elsewhere"
"$work/prefix/games/tidepool" --headless --keys 2x --trace trace.txt >printed.txt 2>stderr.txt || {
  echo "install test: the installed tidepool exited with $?" >&2; cat stderr.txt >&2; exit 1; }
grep -q "exit 0$" trace.txt || { echo "install test: the trace does not end the show with exit 0" >&2; exit 1; }
grep -q "scene runTunnelScene begin" trace.txt || { echo "install test: the show never reached the tunnel" >&2; exit 1; }
if grep -q "missing" stderr.txt; then echo "install test: $(cat stderr.txt)" >&2; exit 1; fi
"$work/prefix/games/tidepool-modrender" --version | grep -q "^tidepool-modrender (tidepool) " ||
  { echo "install test: tidepool-modrender --version" >&2; exit 1; }
share="$work/prefix/share"
for f in applications/io.github.tidepool_demo.tidepool.desktop metainfo/io.github.tidepool_demo.tidepool.metainfo.xml \
         icons/hicolor/48x48/apps/tidepool.png icons/hicolor/256x256/apps/tidepool.png icons/hicolor/scalable/apps/tidepool.svg \
         man/man6/tidepool.6.gz man/man6/tidepool-modrender.6.gz doc/tidepool/copyright doc/tidepool/changelog.gz \
         doc/tidepool/README.md; do
  [ -s "$share/$f" ] || { echo "install test: $f was not installed" >&2; exit 1; }
done
# The validators say nothing at all, not even a pedantic note.
desktop=$(desktop-file-validate "$share/applications/io.github.tidepool_demo.tidepool.desktop" 2>&1) &&
  [ -z "$desktop" ] || { echo "install test: desktop-file-validate: $desktop" >&2; exit 1; }
metainfo=$(appstreamcli validate --no-net --pedantic "$share/metainfo/io.github.tidepool_demo.tidepool.metainfo.xml" 2>&1) &&
  [ "$(tail -1 <<<"$metainfo")" = "✔ Validation was successful." ] ||
  { echo "install test: appstreamcli validate --pedantic: $metainfo" >&2; exit 1; }
# The window's class is the desktop entry's id, which the entry names for docks and task bars.
grep -qx "StartupWMClass=io.github.tidepool_demo.tidepool" "$share/applications/io.github.tidepool_demo.tidepool.desktop" ||
  { echo "install test: the desktop entry's StartupWMClass is not its id" >&2; exit 1; }
# The metainfo's screenshots are those the build took, at the sizes it gives.
for shot in $(grep -oE '[a-z]+\.png</image>' "$share/metainfo/io.github.tidepool_demo.tidepool.metainfo.xml" | sed 's|</image>||'); do
  # A PNG's width and height: big-endian words at bytes 16 and 20.
  size=$(od -An -tu1 -j16 -N8 "$build/screenshots/$shot" | awk '{print $3 * 256 + $4 "x" $7 * 256 + $8}')
  grep -q "width=\"${size%x*}\" height=\"${size#*x}\">[^<]*/$shot<" "$share/metainfo/io.github.tidepool_demo.tidepool.metainfo.xml" ||
    { echo "install test: the metainfo's $shot is not the build's screenshot ($size)" >&2; exit 1; }
done
echo "install test: the installed show ran from $work/elsewhere with exit 0"
