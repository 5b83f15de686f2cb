/*
 * Loads the whole file into memory and walks its RIFF chunks, taking the sample layout from "fmt "
 * and stopping at the first "data" chunk, whose channels it averages into one. Other chunks are
 * skipped. The output's rate may already be set when a later step fails.
 */
#include "wav_file.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

namespace audiocompare {

namespace {
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
constexpr uint16_t kPcm = 1, kFloat = 3, kExtensible = 0xFFFE;
}  // namespace

bool readWav(const std::string& path, MonoSound& out, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path;
    return false;
  }
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), {});
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) {
    error = path + " is not a WAV file";
    return false;
  }
  int channels = 0, bits = 0;
  uint16_t format = 0;
  std::size_t at = 12;
  while (at + 8 <= b.size()) {
    uint32_t size = le32(&b[at + 4]);
    std::size_t body = at + 8;
    // A chunk that claims more bytes than the file holds is cut at the file's end, so a truncated
    // recording still yields its complete frames.
    std::size_t end = std::min(b.size(), body + std::size_t(size));
    if (std::memcmp(&b[at], "fmt ", 4) == 0 && end - body >= 16) {
      format = le16(&b[body]);
      channels = le16(&b[body + 2]);
      out.rate = int(le32(&b[body + 4]));
      bits = le16(&b[body + 14]);
      // The extensible header keeps the actual format code in the first two bytes of its
      // sub-format GUID, at offset 24.
      if (format == kExtensible && end - body >= 26) format = le16(&b[body + 24]);
    } else if (std::memcmp(&b[at], "data", 4) == 0) {
      // The format chunk must come before the data: until one is read, channels is 0 and the file
      // is refused here.
      if (channels <= 0 || !((format == kPcm && bits == 16) || (format == kFloat && bits == 32))) {
        error = path + ": only 16-bit PCM or 32-bit float data";
        return false;
      }
      std::size_t frameBytes = std::size_t(channels) * (bits / 8);
      std::size_t frames = (end - body) / frameBytes;
      out.samples.resize(frames);
      for (std::size_t f = 0; f < frames; ++f) {
        const uint8_t* p = &b[body + f * frameBytes];
        float sum = 0;
        for (int c = 0; c < channels; ++c) {
          if (bits == 16) {
            sum += float(int16_t(le16(p + 2 * c))) / 32768.0f;
          } else {
            uint32_t u = le32(p + 4 * c);
            float v;
            std::memcpy(&v, &u, sizeof v);
            sum += v;
          }
        }
        out.samples[f] = sum / float(channels);
      }
      return true;
    }
    // Chunks are padded to even length, and the size field leaves the pad byte out: a size of 5
    // moves on 8 + 6 bytes.
    at = body + size + (size & 1);
  }
  error = path + " has no data";
  return false;
}

}  // namespace audiocompare
