// The program's memory as the shell's start-up leaves it, for what runs a piece of the show
// without the start-up: tests, benchmarks, the fuzzer and modrender.
#pragma once

namespace testing_support {

// The program's block shrunk to its resident size and later blocks taken best fit. Gives
// whether the resize was granted.
bool startWithResidentMemory();

}  // namespace testing_support
