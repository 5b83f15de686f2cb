#!/usr/bin/env bash
# Sets up, builds and runs the demonstration in a window (extra arguments go to the program).
# Builds what `cmake --install build` and the package need, not the tests and benchmarks
# (tools/test.sh builds those). When nothing has changed it starts the program at once: the
# packages are checked once per build tree and CMake configures only a tree it has not yet
# configured (the build itself reconfigures when a CMakeLists.txt changes).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh build
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target installed_files
cd build && exec ./tidepool "$@"
