#!/usr/bin/env bash
# module_files_test.sh BUILD_DIR SOURCE_DIR: what modrender writes and what it refuses.
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mr="$build/modrender"
passed=0
fail() { echo "FAIL: $*"; exit 1; }

# Other trackers' files, whatever their name, by their header.
printf 'Extended Module: a song\x1a' >xm.mod
head -c 44 /dev/zero >s3m.mod; printf 'SCRM' >>s3m.mod
printf 'IMPM' >it.mod
printf 'MTM\x10' >mtm.mod
for f in xm:XM s3m:S3M it:IT mtm:MTM; do
  set +e; "$mr" --quiet --wav out.wav "${f%%:*}.mod" 2>err.txt; status=$?; set -e
  [ $status = 1 ] || fail "${f%%:*}.mod: status $status"
  grep -q "format not supported: ${f##*:}\$" err.txt || fail "${f%%:*}.mod: $(cat err.txt)"
done
passed=$((passed + 1))

# --flac holds the samples of --wav.
"$mr" --quiet --seconds 10 --wav a.wav "$build/FIXTURE.MOD" 2>/dev/null
"$mr" --quiet --seconds 10 --flac a.out "$build/FIXTURE.MOD" 2>/dev/null
flac -t -s a.out
[ "$(sox a.wav -t raw - | sha256sum)" = "$(sox -t flac a.out -t raw - | sha256sum)" ] || fail "FLAC differs from WAV"
passed=$((passed + 1))

# A render to a file loads no SDL (the sound device's library and the thirty-odd it links).
LD_DEBUG=libs "$mr" --quiet --seconds 1 --wav a.wav "$build/FIXTURE.MOD" 2>libs.txt
grep -q 'calling init: .*libc\.so' libs.txt || fail "no loader report to read: $(head -3 libs.txt)"
! grep -q 'libSDL2' libs.txt || fail "a render to a file loaded SDL"
passed=$((passed + 1))

# The limiter at four times the level: no sample at or past -1 dBFS (29204 of 32767).
for m in "$build/TIDEPOOL.MOD" "$build/FIXTURE.MOD" "$source"/tests/fuzz_seeds/*.mod; do
  "$mr" --quiet --force --seconds 60 --volume 400 --wav loud.wav "$m" 2>/dev/null
  peak=$(sox loud.wav -n stats 2>&1 | awk '/Pk lev dB/ { print $4 }')
  awk -v p="$peak" 'BEGIN { exit !(p < -1.0) }' || fail "$(basename "$m") peaks at $peak dBFS at --volume 400"
  echo "$(basename "$m") at --volume 400: peak $peak dBFS"
done
passed=$((passed + 1))
echo "$passed passed, 0 failed"
