/*
 * Expands a stored quarter wave into a full turn of sines and cosines, written into the block
 * behind sineBlock, which must be valid first.
 */
#include "video/sine_table.h"

BlockHandle sineBlock = 0;

void resetVideo() { sineBlock = 0; }

SineEntry* sineTable() { return reinterpret_cast<SineEntry*>(blockBytes(sineBlock, 4096 * sizeof(SineEntry))); }

void buildSineTable(bool scaledSine) {
  SineEntry* table = sineTable();
  for (int k = 0; k < 4096; ++k) {
    int q = k / 1024, j = k % 1024;
    const SineEntry& a = QuarterWave[std::size_t(j)];
    const SineEntry& b = QuarterWave[std::size_t(1024 - j)];
    int cosine = 0, sine = 0;
    // Unscaled sine comes from the cosine column read backwards. At k = 1024, j is 0: sine is
    // 32767, or 28671 when scaled.
    switch (q) {
      case 0: cosine = a.cos; sine = scaledSine ? a.sin : b.cos; break;
      case 1: cosine = -b.cos; sine = scaledSine ? b.sin : a.cos; break;
      case 2: cosine = -a.cos; sine = scaledSine ? -a.sin : -b.cos; break;
      default: cosine = b.cos; sine = scaledSine ? -b.sin : -a.cos; break;
    }
    table[k].sin = int16_t(sine);
    table[k].cos = int16_t(cosine);
  }
}
