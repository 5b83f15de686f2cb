#!/usr/bin/env bash
# Installs the build into a scratch prefix and runs the installed show from another
# directory: it must find its data in the prefix, end with exit 0 and log the whole show.
# Checks the installed desktop entry and metadata with the validators when they are there.
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null
mkdir "$work/elsewhere"
cd "$work/elsewhere"
"$work/prefix/bin/tidepool" --headless --keys 2x --trace trace.txt >printed.txt 2>stderr.txt || {
  echo "install test: the installed tidepool exited with $?" >&2; cat stderr.txt >&2; exit 1; }
grep -q "exit 0$" trace.txt || { echo "install test: the trace does not end the show with exit 0" >&2; exit 1; }
grep -q "scene runTunnelScene begin" trace.txt || { echo "install test: the show never reached the tunnel" >&2; exit 1; }
if grep -q "missing" stderr.txt; then echo "install test: $(cat stderr.txt)" >&2; exit 1; fi
"$work/prefix/bin/tidepool-modrender" --version | grep -q "^tidepool-modrender (tidepool) " ||
  { echo "install test: tidepool-modrender --version" >&2; exit 1; }
share="$work/prefix/share"
for f in applications/io.github.tidepool_demo.tidepool.desktop metainfo/io.github.tidepool_demo.tidepool.metainfo.xml \
         icons/hicolor/48x48/apps/tidepool.png icons/hicolor/256x256/apps/tidepool.png man/man6/tidepool.6 \
         man/man1/tidepool-modrender.1 doc/tidepool/LICENSE doc/tidepool/FONT-NOTICE doc/tidepool/README.md; do
  [ -s "$share/$f" ] || { echo "install test: $f was not installed" >&2; exit 1; }
done
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$share/applications/io.github.tidepool_demo.tidepool.desktop"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net --pedantic "$share/metainfo/io.github.tidepool_demo.tidepool.metainfo.xml" >/dev/null ||
    { appstreamcli validate --no-net --pedantic "$share/metainfo/io.github.tidepool_demo.tidepool.metainfo.xml" >&2; exit 1; }
fi
echo "install test: the installed show ran from $work/elsewhere with exit 0"
