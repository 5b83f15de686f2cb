#!/usr/bin/env bash
# check_rooms.sh SOURCE_DIR: fails when a file of the emulated PC (platform/pc) or of the
# demonstration (shell, player, video, scenes) includes SDL, another host library, a header of
# the host side or of the programs, or the host's threads and clocks. The build enforces the
# same through the libraries' links; this names the line.
set -uo pipefail
cd "$1"
forbidden='#[[:space:]]*include[[:space:]]*[<"](SDL[^>"]*|samplerate\.h|soxr\.h|png\.h|zlib\.h|thread|mutex|condition_variable|chrono|future|pthread\.h|platform/host/[^>"]*|app/[^>"]*|tools/[^>"]*)[>"]'
found=$(grep -rnE "$forbidden" platform/pc shell player video scenes --include='*.h' --include='*.cpp')
if [ -n "$found" ]; then
  echo "host headers in the emulated PC or the demonstration:"
  echo "$found"
  exit 1
fi
echo "ok: platform/pc, shell, player, video and scenes include nothing of the host"
