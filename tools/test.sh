#!/usr/bin/env bash
# Sets up, builds and runs every test: once in the normal build, once under AddressSanitizer and
# UndefinedBehaviorSanitizer; then the window's threads under ThreadSanitizer. JOBS sets how many compilers and tests run at once (default: one
# per core).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh build
jobs=${JOBS:-$(nproc)}
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build -j "$jobs" --output-on-failure
cmake -S . -B build-san -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTIDEPOOL_SANITIZE=ON -DBUILD_TESTING=ON >/dev/null
cmake --build build-san -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-san -j "$jobs" --output-on-failure
# The threads: the pacer, the sound stream, the triple buffer and the window runs (a hand-over
# after a fast-forward, a start and a stop by signal). A report ends the process and fails the test.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTIDEPOOL_TSAN=ON -DBUILD_TESTING=ON >/dev/null
cmake --build build-tsan -j "$jobs"
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan -j "$jobs" --output-on-failure \
  -R 'window_|HostPacer|AudioStream|TripleBuffer'
