#!/usr/bin/env bash
# check_rooms.sh SOURCE_DIR: fails, naming the line, when a file includes a header of a room it
# may not use. The rooms, from the bottom up, and what each may include besides itself:
#   platform/pc          nothing of the demonstration, the host or the programs
#   runtime              platform/pc
#   player, video        runtime, platform/pc (not each other)
#   scenes               player, video, runtime, platform/pc
#   shell                scenes, player, video, runtime, platform/pc
#   platform/host, app   no tools/ and no tests/ (build-time generators and test support)
# The demonstration and the PC also include no SDL, no other host library and none of the
# host's threads and clocks. The build links the rooms the same way; this names the line.
set -uo pipefail
cd "$1"
include='#[[:space:]]*include[[:space:]]*[<"]'
host="SDL[^>\"]*|samplerate\\.h|soxr\\.h|png\\.h|zlib\\.h|thread|mutex|condition_variable|chrono|future|pthread\\.h|platform/host/|app/|tools/|tests/"
failed=0

# check ROOM FORBIDDEN-PATTERN
check() {
  local room=$1 forbidden=$2 found
  found=$(grep -rnE "${include}(${forbidden})" "$room" --include='*.h' --include='*.cpp')
  if [ -n "$found" ]; then
    echo "$room includes what it may not use:"
    echo "$found"
    failed=1
  fi
}

check platform/pc "${host}|runtime/|player/|video/|scenes/|shell/"
check runtime "${host}|player/|video/|scenes/|shell/"
check player "${host}|video/|scenes/|shell/"
check video "${host}|player/|scenes/|shell/"
check scenes "${host}|shell/"
check shell "${host}"
check platform/host "tools/|tests/"
check app "tools/|tests/"

[ "$failed" = 0 ] && echo "ok: every room includes only the rooms below it"
exit "$failed"
