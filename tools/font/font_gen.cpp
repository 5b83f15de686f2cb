// Converts an 8x16 PSF console font (version 1 or 2, with a Unicode table) into the text mode
// character set: the 256 glyphs of code page 437, looked up by their Unicode code points.
// Characters the font lacks stay blank.
//
// usage: font_gen FONT.psf[u][.gz] OUT.cpp
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "cp437.h"

namespace {

constexpr int kWidth = 8;
constexpr int kHeight = 16;
constexpr uint8_t kPsf1Magic[2] = {0x36, 0x04};
constexpr uint8_t kPsf1Mode512 = 0x01;
constexpr uint8_t kPsf1ModeHasTable = 0x02;
constexpr uint8_t kPsf1ModeHasSequences = 0x04;
constexpr uint16_t kPsf1Separator = 0xFFFF;
constexpr uint16_t kPsf1SequenceStart = 0xFFFE;
constexpr uint8_t kPsf2Magic[4] = {0x72, 0xB5, 0x4A, 0x86};
constexpr uint32_t kPsf2HasTable = 0x01;
constexpr uint8_t kPsf2Separator = 0xFF;
constexpr uint8_t kPsf2SequenceStart = 0xFE;

// The glyphs keep their licence in the generated source.
constexpr const char* kLicence =
    "//\n"
    "// Glyphs from Spleen, Copyright (c) 2018-2020 Frederic Cambus. BSD-2-Clause licence:\n"
    "// Redistribution and use in source and binary forms, with or without modification, are\n"
    "// permitted provided that the following conditions are met:\n"
    "// * Redistributions of source code must retain the above copyright notice, this list of\n"
    "//   conditions and the following disclaimer.\n"
    "// * Redistributions in binary form must reproduce the above copyright notice, this list of\n"
    "//   conditions and the following disclaimer in the documentation and/or other materials\n"
    "//   provided with the distribution.\n"
    "// THIS SOFTWARE IS PROVIDED BY THE COPYRIGHT HOLDERS AND CONTRIBUTORS \"AS IS\" AND ANY\n"
    "// EXPRESS OR IMPLIED WARRANTIES, INCLUDING, BUT NOT LIMITED TO, THE IMPLIED WARRANTIES OF\n"
    "// MERCHANTABILITY AND FITNESS FOR A PARTICULAR PURPOSE ARE DISCLAIMED. IN NO EVENT SHALL THE\n"
    "// COPYRIGHT HOLDER OR CONTRIBUTORS BE LIABLE FOR ANY DIRECT, INDIRECT, INCIDENTAL, SPECIAL,\n"
    "// EXEMPLARY, OR CONSEQUENTIAL DAMAGES (INCLUDING, BUT NOT LIMITED TO, PROCUREMENT OF\n"
    "// SUBSTITUTE GOODS OR SERVICES; LOSS OF USE, DATA, OR PROFITS; OR BUSINESS INTERRUPTION)\n"
    "// HOWEVER CAUSED AND ON ANY THEORY OF LIABILITY, WHETHER IN CONTRACT, STRICT LIABILITY, OR\n"
    "// TORT (INCLUDING NEGLIGENCE OR OTHERWISE) ARISING IN ANY WAY OUT OF THE USE OF THIS\n"
    "// SOFTWARE, EVEN IF ADVISED OF THE POSSIBILITY OF SUCH DAMAGE.\n"
    "//\n";

struct Font {
  std::vector<std::vector<uint8_t>> glyphs;  // kHeight rows each
  std::map<char32_t, std::size_t> byCodePoint;
};

bool fail(const std::string& why) {
  std::fprintf(stderr, "font_gen: %s\n", why.c_str());
  return false;
}

bool readAll(const char* path, std::vector<uint8_t>& bytes) {
  gzFile in = gzopen(path, "rb");
  if (!in) return fail(std::string("cannot open ") + path);
  uint8_t chunk[16384];
  int n;
  while ((n = gzread(in, chunk, sizeof chunk)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  bool ok = n == 0;
  gzclose(in);
  return ok || fail(std::string("cannot read ") + path);
}

uint32_t le32(const std::vector<uint8_t>& b, std::size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Only single code points name a glyph; combining sequences are skipped.
void addCodePoint(Font& font, char32_t cp, std::size_t glyph, bool inSequence) {
  if (!inSequence) font.byCodePoint.emplace(cp, glyph);
}

bool loadGlyphs(Font& font, const std::vector<uint8_t>& b, std::size_t at, std::size_t count,
                std::size_t bytesPerGlyph) {
  if (at + count * bytesPerGlyph > b.size()) return fail("glyph data truncated");
  for (std::size_t g = 0; g < count; ++g) {
    const uint8_t* p = &b[at + g * bytesPerGlyph];
    font.glyphs.emplace_back(p, p + kHeight);
  }
  return true;
}

bool parsePsf1(const std::vector<uint8_t>& b, Font& font) {
  uint8_t mode = b[2], height = b[3];
  if (height != kHeight) return fail("glyphs are not 16 rows high");
  std::size_t count = (mode & kPsf1Mode512) ? 512 : 256;
  if (!(mode & kPsf1ModeHasTable)) return fail("font has no Unicode table");
  std::size_t at = 4;
  if (!loadGlyphs(font, b, at, count, height)) return false;
  at += count * height;
  for (std::size_t g = 0; g < count; ++g) {
    bool inSequence = false;
    for (;;) {
      if (at + 2 > b.size()) return fail("Unicode table truncated");
      uint16_t v = uint16_t(b[at] | b[at + 1] << 8);
      at += 2;
      if (v == kPsf1Separator) break;
      if (v == kPsf1SequenceStart && (mode & kPsf1ModeHasSequences)) {
        inSequence = true;
        continue;
      }
      addCodePoint(font, v, g, inSequence);
    }
  }
  return true;
}

// One UTF-8 code point from b[at..end); false when malformed.
bool decodeUtf8(const std::vector<uint8_t>& b, std::size_t& at, std::size_t end, char32_t& cp) {
  uint8_t lead = b[at++];
  int more = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : -1;
  if (more < 0 || at + more > end) return false;
  cp = more == 0 ? lead : lead & (0x3F >> more);
  for (int i = 0; i < more; ++i) {
    if ((b[at] & 0xC0) != 0x80) return false;
    cp = cp << 6 | (b[at++] & 0x3F);
  }
  return true;
}

bool parsePsf2(const std::vector<uint8_t>& b, Font& font) {
  if (b.size() < 32) return fail("header truncated");
  uint32_t headerSize = le32(b, 8), flags = le32(b, 12), count = le32(b, 16);
  uint32_t bytesPerGlyph = le32(b, 20), height = le32(b, 24), width = le32(b, 28);
  if (width != kWidth || height != kHeight || bytesPerGlyph != kHeight) return fail("glyphs are not 8x16");
  if (!(flags & kPsf2HasTable)) return fail("font has no Unicode table");
  if (count > 65536 || headerSize > b.size()) return fail("implausible header");
  if (!loadGlyphs(font, b, headerSize, count, bytesPerGlyph)) return false;
  std::size_t at = headerSize + std::size_t(count) * bytesPerGlyph;
  for (std::size_t g = 0; g < count; ++g) {
    bool inSequence = false;
    for (;;) {
      if (at >= b.size()) return fail("Unicode table truncated");
      if (b[at] == kPsf2Separator) {
        ++at;
        break;
      }
      if (b[at] == kPsf2SequenceStart) {
        ++at;
        inSequence = true;
        continue;
      }
      char32_t cp;
      if (!decodeUtf8(b, at, b.size(), cp)) return fail("malformed UTF-8 in the Unicode table");
      addCodePoint(font, cp, g, inSequence);
    }
  }
  return true;
}

bool parse(const std::vector<uint8_t>& b, Font& font) {
  if (b.size() >= 4 && b[0] == kPsf1Magic[0] && b[1] == kPsf1Magic[1]) return parsePsf1(b, font);
  if (b.size() >= 4 && b[0] == kPsf2Magic[0] && b[1] == kPsf2Magic[1] && b[2] == kPsf2Magic[2] &&
      b[3] == kPsf2Magic[3])
    return parsePsf2(b, font);
  return fail("not a PSF font");
}

bool writeSource(const char* path, const char* fontPath, const Font& font) {
  FILE* out = std::fopen(path, "w");
  if (!out) return fail(std::string("cannot write ") + path);
  std::fprintf(out,
               "// Generated by tools/font/font_gen from %s. Do not edit.\n"
               "%s"
               "#include \"platform/pc/vga/text_font.h\"\n\n"
               "namespace platform {\n\n"
               "const std::array<Glyph, 256> kTextFont = {{\n",
               fontPath, kLicence);
  int missing = 0;
  for (int c = 0; c < 256; ++c) {
    auto it = font.byCodePoint.find(kCp437ToUnicode[c]);
    bool found = c != 0 && it != font.byCodePoint.end();
    if (c != 0 && !found) ++missing;
    std::fprintf(out, "    {{");
    for (int row = 0; row < kHeight; ++row)
      std::fprintf(out, "0x%02X%s", found ? font.glyphs[it->second][row] : 0, row + 1 < kHeight ? ", " : "");
    std::fprintf(out, "}},  // %02X\n", c);
  }
  std::fprintf(out, "}};\n\n}  // namespace platform\n");
  bool ok = std::fclose(out) == 0;
  if (missing) std::printf("font_gen: %d of 255 characters are not in the font and stay blank\n", missing);
  return ok || fail(std::string("cannot write ") + path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: font_gen FONT.psf[u][.gz] OUT.cpp\n");
    return 2;
  }
  std::vector<uint8_t> bytes;
  Font font;
  if (!readAll(argv[1], bytes) || !parse(bytes, font) || !writeSource(argv[2], argv[1], font)) return 1;
  return 0;
}
