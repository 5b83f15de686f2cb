// The fuzz targets without libFuzzer: every seed, then every file named on the command line (or
// in a directory named there), through the target once. The test command runs this as a
// regression check, under the sanitizers in their build.
#include <cstdio>
#include <filesystem>
#include <vector>

#include "tools/fuzz/fuzz_setup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  std::vector<std::vector<uint8_t>> inputs = fuzzing::seeds();
  for (int i = 1; i < argc; ++i) {
    fs::path p = fs::absolute(argv[i]);
    if (fs::is_directory(p)) {
      for (const auto& entry : fs::directory_iterator(p)) inputs.push_back(fuzzing::readFile(entry.path().string()));
    } else {
      inputs.push_back(fuzzing::readFile(p.string()));
    }
  }
  fuzzing::enterScratchDirectory();
  for (const std::vector<uint8_t>& input : inputs) LLVMFuzzerTestOneInput(input.data(), input.size());
  std::printf("%zu inputs replayed\n", inputs.size());
  return 0;
}
