#!/usr/bin/env bash
# Sets up, builds and runs the demonstration in a window (extra arguments go to the program).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
cd build && exec ./tidepool "$@"
