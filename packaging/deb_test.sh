#!/usr/bin/env bash
# Builds the .deb with CPack and checks its control fields and file list.
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >cpack.log 2>&1) ||
  { cat "$work/cpack.log" >&2; exit 1; }
deb=$(ls "$work"/out/tidepool_*.deb)
fields=$(dpkg-deb -f "$deb" Package Section Depends Recommends)
files=$(dpkg-deb -c "$deb" | awk '{print $6}')
fail() { echo "deb test: $*" >&2; echo "$fields" >&2; exit 1; }
grep -q "^Package: tidepool$" <<<"$fields" || fail "package name"
grep -q "^Section: games$" <<<"$fields" || fail "section"
for dep in libsdl2-2.0-0 libsamplerate0 libsoxr0 libpng16-16; do grep -q "^Depends:.*$dep" <<<"$fields" || fail "Depends lacks $dep"; done
grep -q "^Recommends: ffmpeg$" <<<"$fields" || fail "Recommends"
for f in ./usr/bin/tidepool ./usr/bin/tidepool-modrender ./usr/share/games/tidepool/TIDEPOOL.MOD \
         ./usr/share/games/tidepool/OBJECTS.DAT ./usr/share/applications/io.github.tidepool_demo.tidepool.desktop \
         ./usr/share/metainfo/io.github.tidepool_demo.tidepool.metainfo.xml \
         ./usr/share/icons/hicolor/256x256/apps/tidepool.png ./usr/share/man/man6/tidepool.6 \
         ./usr/share/man/man1/tidepool-modrender.1 ./usr/share/doc/tidepool/LICENSE; do
  grep -qx -- "$f" <<<"$files" || fail "the package lacks $f"
done
if grep -qx -- "./usr/bin/modrender" <<<"$files"; then fail "a generic name in /usr/bin"; fi
echo "deb test: $(basename "$deb"), $(wc -l <<<"$files") entries"
