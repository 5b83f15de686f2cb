// What both fuzz targets share: a private scratch directory that is the current directory
// (the program opens its files by bare name there) and is removed at exit, the seeds they start
// from, and libFuzzer's command line made independent of that directory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fuzzing {

// The target's own seeds: whole inputs, made from the project's modules and data.
std::vector<std::vector<uint8_t>> seeds();

// Writes `bytes` to `name` in the scratch directory.
void writeScratchFile(const char* name, const uint8_t* bytes, std::size_t size);

// The bytes of a file, empty when it cannot be read.
std::vector<uint8_t> readFile(const std::string& path);

// Creates the scratch directory and changes into it (once).
void enterScratchDirectory();

}  // namespace fuzzing
