#!/usr/bin/env bash
# Sets up, builds and runs the demonstration in a window (extra arguments go to the program).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Only the program and its data files: the tests and benchmarks are built by tools/test.sh.
cmake --build build --target tidepool tidepool_mod objects_dat
cd build && exec ./tidepool "$@"
