/*
 * Decides from a file's first 1084 bytes and its size whether it is worth handing to the player.
 * The overload that takes a path gathers those two and passes them to the other overload, which
 * tries the signatures, then the marks of other trackers, and last the 15-sample layout. That
 * layout has no mark of its own, so its header fields are tested against their ranges and the
 * file's size. An empty string means accepted; other results are phrases that give the reason.
 */
#include "module_check.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace modrender {

namespace {

constexpr std::size_t kSignatureAt = 1080;
// The signatures the show's loader knows; it reads any other file as a 15-sample module.
constexpr const char* kSignatures[] = {"M.K.", "FLT4", "6CHN", "8CHN", "OCTA"};
constexpr std::size_t kHeadBytes = kSignatureAt + 4;

// The 15-sample layout: a 20-byte title, 15 records of 30 bytes, the song length, a restart
// byte and 128 order entries, then the patterns and the samples.
constexpr std::size_t kFifteenHeader = 600;
constexpr std::size_t kFirstRecord = 20;
constexpr std::size_t kRecordBytes = 30;
constexpr int kFifteenSamples = 15;
constexpr std::size_t kSongLengthAt = 470;
constexpr int kOrders = 128;
constexpr uint64_t kPatternBytes = 1024;  // 64 rows of 4 cells of 4 bytes
constexpr int kHighestVolume = 64;
constexpr int kHighestFinetune = 15;
constexpr uint32_t kLongestSampleWords = 32768;
// Bytes past the last sample that a real file may carry (a trailer some editors write).
constexpr uint64_t kSlackBytes = 4096;

uint32_t bigEndian16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }

// The length is tested first, so a head cut short gives false instead of a read past its end.
bool holds(const std::vector<uint8_t>& head, std::size_t at, const char* text) {
  std::size_t n = std::strlen(text);
  return head.size() >= at + n && std::memcmp(head.data() + at, text, n) == 0;
}

}  // namespace

std::string otherFormat(const std::vector<uint8_t>& head) {
  struct Format {
    const char* name;
    std::size_t at;
    const char* signature;
  };
  static constexpr Format kFormats[] = {
      {"XM", 0, "Extended Module: "}, {"S3M", 44, "SCRM"}, {"IT", 0, "IMPM"}, {"MTM", 0, "MTM\x10"}};
  for (const Format& f : kFormats)
    if (holds(head, f.at, f.signature)) return f.name;
  return {};
}

std::string whyNotAModule(const std::vector<uint8_t>& head, uint64_t fileSize) {
  if (head.size() >= kHeadBytes) {
    for (const char* s : kSignatures)
      if (std::memcmp(head.data() + kSignatureAt, s, 4) == 0) return {};
  }
  std::string other = otherFormat(head);
  if (!other.empty()) return "format not supported: " + other;
  // The checks below read head up to byte 599, so it must hold the whole 600-byte header first.
  if (fileSize < kFifteenHeader || head.size() < kFifteenHeader)
    return "it has no module signature and is shorter than the smallest module header";
  uint64_t sampleBytes = 0;
  for (int i = 0; i < kFifteenSamples; ++i) {
    // The last record (i = 14) starts at 20 + 14 * 30 = 440 and ends at 470, where the song length
    // stands.
    const uint8_t* r = head.data() + kFirstRecord + std::size_t(i) * kRecordBytes;
    uint32_t words = bigEndian16(r + 22);
    std::string which = "sample " + std::to_string(i + 1);
    if (words > kLongestSampleWords) return which + " is longer than a module's sample can be";
    if (r[24] > kHighestFinetune) return which + " has a finetune beyond 15";
    if (r[25] > kHighestVolume) return which + " has a volume beyond 64";
    sampleBytes += uint64_t(words) * 2;
  }
  int songLength = head[kSongLengthAt];
  if (songLength < 1 || songLength > kOrders) return "its song length is not from 1 to 128";
  const uint8_t* orders = head.data() + kSongLengthAt + 2;
  // All 128 entries count, even those past the song length. A highest entry of 5 means 6 patterns,
  // so the file needs at least 600 + 6 * 1024 = 6744 bytes.
  int highest = *std::max_element(orders, orders + kOrders);
  if (highest >= kOrders) return "its order table names patterns beyond 127";
  uint64_t patterns = uint64_t(highest) + 1;
  uint64_t withPatterns = kFifteenHeader + patterns * kPatternBytes;
  if (fileSize < withPatterns) return "it is shorter than the patterns its order table names";
  // The samples count only towards this upper limit, so a file whose last samples are cut short
  // still passes.
  if (fileSize > withPatterns + sampleBytes + kSlackBytes) return "it is longer than its patterns and samples";
  return {};
}

std::string whyNotAModule(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "it cannot be read";
  std::vector<uint8_t> head(kHeadBytes);
  in.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
  head.resize(std::size_t(in.gcount()));
  // Reading a file shorter than 1084 bytes sets the fail bit; left set, it would make tellg return
  // -1 and the file seem unreadable.
  in.clear();
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  if (size < 0) return "it cannot be read";
  return whyNotAModule(head, uint64_t(size));
}

}  // namespace modrender
