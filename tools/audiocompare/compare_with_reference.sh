#!/usr/bin/env bash
# Renders MODULE with modrender and with the reference player openmpt123 (Debian), both at
# 48 kHz, and compares onsets and loudness with audiocompare. Exit 77 (skipped) when the
# reference player or the module is missing.
#   compare_with_reference.sh BUILD_DIR MODULE [SECONDS]
set -euo pipefail
build=$1
module=$2
seconds=${3:-}
command -v openmpt123 >/dev/null || { echo "openmpt123 is not installed: skipped"; exit 77; }
[ -f "$module" ] || { echo "no module $module: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
args=()
[ -n "$seconds" ] && args=(--seconds "$seconds")
"$build/modrender" "$module" "${args[@]}" --wav "$work/ours.wav" 2>&1 | tr '\r' '\n' | tail -1
openmpt123 --batch --quiet --no-float --samplerate 48000 --force -o "$work/reference.wav" "$module" >/dev/null 2>&1
"$build/audiocompare" "$work/ours.wav" "$work/reference.wav"
