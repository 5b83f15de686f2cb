#!/usr/bin/env bash
# deb_test.sh BUILD_DIR: builds the .deb with CPack and checks its control fields and file
# list, then runs lintian on it: no error and no warning may remain (pedantic and info tags
# are printed).
set -euo pipefail
command -v lintian >/dev/null || { echo "deb test: lintian is not installed (bash tools/setup.sh)" >&2; exit 1; }
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >cpack.log 2>&1) ||
  { cat "$work/cpack.log" >&2; exit 1; }
deb=$(ls "$work"/out/tidepool_*.deb)
fields=$(dpkg-deb -f "$deb" Package Section Maintainer Depends Recommends)
files=$(dpkg-deb -c "$deb" | awk '{print $6}')
fail() { echo "deb test: $*" >&2; echo "$fields" >&2; exit 1; }
grep -q "^Package: tidepool$" <<<"$fields" || fail "package name"
grep -q "^Section: games$" <<<"$fields" || fail "section"
# Depends come from the programs' libraries, each with the version dpkg-shlibdeps found.
for dep in libsdl2-2.0-0 libsamplerate0 libsoxr0 libpng16-16 libc6 libstdc++6; do
  grep "^Depends:" <<<"$fields" | grep -qF " $dep (>= " || fail "Depends lacks $dep"
done
grep -q "^Recommends: ffmpeg$" <<<"$fields" || fail "Recommends"
for f in ./usr/games/tidepool ./usr/games/tidepool-modrender ./usr/share/games/tidepool/TIDEPOOL.MOD \
         ./usr/share/games/tidepool/OBJECTS.DAT ./usr/share/applications/io.github.tidepool_demo.tidepool.desktop \
         ./usr/share/metainfo/io.github.tidepool_demo.tidepool.metainfo.xml \
         ./usr/share/icons/hicolor/16x16/apps/tidepool.png ./usr/share/icons/hicolor/scalable/apps/tidepool.svg \
         ./usr/share/man/man6/tidepool.6.gz ./usr/share/man/man6/tidepool-modrender.6.gz \
         ./usr/share/doc/tidepool/copyright ./usr/share/doc/tidepool/changelog.gz; do
  grep -qx -- "$f" <<<"$files" || fail "the package lacks $f"
done
if grep -qE "^\./usr/(bin|games)/modrender$" <<<"$files"; then fail "a generic name among the commands"; fi
# The programs look for the data where the package puts it.
dpkg-deb -x "$deb" "$work/root"
grep -qa "/usr/share/games/tidepool" "$work/root/usr/games/tidepool" || fail "tidepool's built-in data directory"
zcat "$work/root/usr/share/man/man6/tidepool.6.gz" | grep -q "^\.I /usr/share/games/tidepool$" ||
  fail "the manual page's data directory"
echo "deb test: $(basename "$deb"), $(wc -l <<<"$files") entries; $(grep ^Depends <<<"$fields")"
lintian -EviIL +pedantic "$deb" >"$work/lintian.txt" 2>&1 || true
cat "$work/lintian.txt"
if grep -qE "^[EW]: " "$work/lintian.txt"; then
  echo "deb test: lintian gives errors or warnings" >&2
  exit 1
fi
echo "deb test: lintian -EviIL +pedantic gives no error and no warning"
