// libFuzzer's set-up: before it reads its command line, every path on it is made absolute, as
// the target changes directory at its first input (argv[0] stays: libFuzzer forbids changing
// it, and -fork starts its workers by it from the directory it was started in); artifacts go to the build's fuzz-artifacts/ unless
// -artifact_prefix says otherwise, and an empty corpus directory is seeded.
#include "tools/fuzz/fuzz_setup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fuzzing {

namespace {

std::string gScratch;

void removeScratchDirectory() {
  if (gScratch.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(gScratch, ignored);
}

// An FNV-1a name for a seed, as libFuzzer names corpus files by content too.
std::string seedName(const std::vector<uint8_t>& bytes) {
  uint64_t h = 1469598103934665603ull;
  for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  char name[32];
  std::snprintf(name, sizeof name, "seed-%016llx", static_cast<unsigned long long>(h));
  return name;
}

void seedIfEmpty(const std::filesystem::path& corpus) {
  std::error_code failed;
  if (!std::filesystem::is_directory(corpus, failed) || !std::filesystem::is_empty(corpus, failed)) return;
  for (const std::vector<uint8_t>& seed : seeds()) {
    std::ofstream out(corpus / seedName(seed), std::ios::binary);
    out.write(reinterpret_cast<const char*>(seed.data()), std::streamsize(seed.size()));
  }
}

}  // namespace

void enterScratchDirectory() {
  if (!gScratch.empty()) return;
  std::string pattern = (std::filesystem::temp_directory_path() / "tidepool-fuzz-XXXXXX").string();
  if (!mkdtemp(pattern.data()) || chdir(pattern.c_str()) != 0) std::abort();
  gScratch = pattern;
  std::atexit(&removeScratchDirectory);
}

void writeScratchFile(const char* name, const uint8_t* bytes, std::size_t size) {
  if (std::FILE* f = std::fopen(name, "wb")) {
    std::fwrite(bytes, 1, size, f);
    std::fclose(f);
  }
}

std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace fuzzing

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  namespace fs = std::filesystem;
  static std::vector<std::string> args;
  static std::vector<char*> pointers;
  bool hasArtifactPrefix = false;
  for (int i = 0; i < *argc; ++i) {
    std::string a = (*argv)[i];
    if (i > 0 && !a.empty() && a[0] != '-') {
      fs::path corpus = fs::absolute(a);
      fuzzing::seedIfEmpty(corpus);
      a = corpus.string();
    } else if (a.rfind("-artifact_prefix=", 0) == 0) {
      hasArtifactPrefix = true;
      std::string prefix = a.substr(std::char_traits<char>::length("-artifact_prefix="));
      a = "-artifact_prefix=" + fs::absolute(prefix).string() + (prefix.ends_with("/") ? "/" : "");
    } else if (a.rfind("-exact_artifact_path=", 0) == 0 || a.rfind("-dict=", 0) == 0) {
      std::size_t eq = a.find('=');
      a = a.substr(0, eq + 1) + fs::absolute(a.substr(eq + 1)).string();
    }
    args.push_back(a);
  }
  if (!hasArtifactPrefix) {
    fs::path artifacts = fs::path(TIDEPOOL_BUILD_DIR) / "fuzz-artifacts";
    fs::create_directories(artifacts);
    args.push_back("-artifact_prefix=" + artifacts.string() + "/");
  }
  for (std::string& a : args) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  *argc = int(args.size());
  *argv = pointers.data();
  return 0;
}
