/*
 * Each frame turns 4096 precomputed dot positions into window offsets, blacks out the offsets of
 * the frame before and plots the new ones. The two offset lists in TunnelState change places at
 * the start of projectTunnel, so a frame must project before it erases or plots. The state's
 * pointers lead into memory blocks that prepareScene takes and releaseScene gives back. The sine
 * table must be built before prepareScene, which derives the spirals and the path from it.
 */
#include "scenes/tunnel/tunnel_scene.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/pc/pc.h"
#include "player/replay_clock.h"
#include "runtime/cues.h"
#include "runtime/memory.h"
#include "video/palette.h"
#include "video/screen.h"
#include "video/sine_table.h"
#include "video/title_picture.h"

namespace {

constexpr int kSlotsPerOffsetGroup = 8;  // the path bends the tunnel in groups of 8 dots
constexpr int kOffsetGroups = kTunnelSlots / kSlotsPerOffsetGroup;
constexpr int kSlotsPerColour = kTunnelSlots / kTunnelGroups;
constexpr int kLastColumn = kScreenWidth - 1;
constexpr int32_t kLastRowOffset = (kScreenHeight - 1) * kScreenWidth;
// One past the last visible pixel, 64000 in mode 13h. Off-screen dots are still written there,
// unseen, so erase and plot need no test per slot.
constexpr uint16_t kHiddenOffset = kScreenBytes;
constexpr int kPathAdvance = 4;
constexpr uint8_t kEndCue = 20;

struct TunnelBlocks {
  BlockHandle spirals[kSpiralVariants / 2];  // variants 0-1, 2-3, 4-5
  BlockHandle lists[2];
  BlockHandle path;
};

TunnelBlocks blocks;

// Block v / 2 holds the pair and v % 2 picks the half: v = 5 is the second variant of block 2.
SpiralVariant* variantIn(int v) {
  uint8_t* pair = blockBytes(blocks.spirals[v / 2], 2 * sizeof(SpiralVariant));
  return reinterpret_cast<SpiralVariant*>(pair) + v % 2;
}

TunnelState prepareScene() {
  for (int b = kSpiralVariants / 2 - 1; b >= 0; --b) blocks.spirals[b] = allocBlock(kSpiralPairParagraphs);
  blocks.lists[0] = allocBlock(kTunnelListParagraphs);
  blocks.lists[1] = allocBlock(kTunnelListParagraphs);
  blocks.path = allocBlock(kPathParagraphs);

  TunnelState s;
  SpiralVariant* variants[kSpiralVariants];
  for (int v = 0; v < kSpiralVariants; ++v) s.variants[v] = variants[v] = variantIn(v);
  PathTable* path = reinterpret_cast<PathTable*>(blockBytes(blocks.path, sizeof(PathTable)));
  s.path = path;
  // The first frame's swap makes the zero-filled list the previous one.
  s.current = reinterpret_cast<TunnelList*>(blockBytes(blocks.lists[0], sizeof(TunnelList)));
  s.previous = reinterpret_cast<TunnelList*>(blockBytes(blocks.lists[1], sizeof(TunnelList)));
  std::memset(s.current, 0, sizeof(TunnelList));

  loadTunnelGradient();
  buildSpirals(variants, sineTable());
  buildPath(*path, sineTable());
  return s;
}

void releaseScene() {
  freeBlock(blocks.path);
  freeBlock(blocks.lists[0]);
  freeBlock(blocks.lists[1]);
  for (int b = kSpiralVariants / 2 - 1; b >= 0; --b) freeBlock(blocks.spirals[b]);
}

// Between the erase and the plot the screen shows no dots for a whole refresh: the tunnel's
// flicker is part of its look, and it stays.
void drawFrame(TunnelState& s, int groups) {
  projectTunnel(s);
  advanceTunnel(s);
  waitVerticalRetrace();
  eraseTunnel(s);
  waitVerticalRetrace();
  plotTunnel(s, groups);
}

void showTitleAgain() {
  waitVerticalRetrace();
  // Blacked out first, so the picture is drawn unseen and appears when its palette is loaded.
  fillDac(0);
  drawTitlePicture();
  Palette title;
  std::copy_n(TitlePicture.begin(), title.size(), title.begin());
  loadPalette(title);
}

}  // namespace

void projectTunnel(TunnelState& s) {
  std::swap(s.current, s.previous);
  const SpiralVariant& variant = *s.variants[s.tunnelPhase];
  const PathTable& path = *s.path;
  const int start = s.pathStart;
  for (int n = 0; n < kOffsetGroups; ++n) {
    // Shifts are relative to the entry at start, so group 0 gets none. Start is at most 252, which
    // makes the last index 252 + 511 = 763, inside the 768 entries.
    int ox = path.dx[start + n] - path.dx[start];
    int32_t oy = path.dyRows[start + n] - path.dyRows[start];
    for (int slot = n * kSlotsPerOffsetGroup; slot < (n + 1) * kSlotsPerOffsetGroup; ++slot) {
      uint16_t offset = kHiddenOffset;
      int x = variant.column[slot] + ox;
      // Column and row are tested apart, since a column of 320 would otherwise wrap to the left
      // edge of the next row. The largest sum, 63680 + 319, fits 16 bits.
      if (x >= 0 && x <= kLastColumn) {
        int32_t y = variant.rowOffset[slot] + oy;
        if (y >= 0 && y <= kLastRowOffset) offset = uint16_t(y + x);
      }
      s.current->offset[slot] = offset;
    }
  }
}

void advanceTunnel(TunnelState& s) {
  s.tunnelPhase = (s.tunnelPhase + 1) % kSpiralVariants;
  s.pathStart = (s.pathStart + kPathAdvance) % kPathSteps;
}

// Clears all 4096 slots even when plotTunnel drew fewer groups, so a group dropped in the closing
// frames disappears.
void eraseTunnel(const TunnelState& s) {
  pc::withVgaWindow([&](auto& window) {
    for (uint16_t offset : s.previous->offset) window.write(offset, 0);
  });
}

void plotTunnel(const TunnelState& s, int groups) {
  pc::withVgaWindow([&](auto& window) {
    for (int j = 0; j < std::clamp(groups, 0, kTunnelGroups); ++j) {
      uint8_t colour = uint8_t(kTunnelGroups - j);
      for (int slot = j * kSlotsPerColour; slot < (j + 1) * kSlotsPerColour; ++slot) window.write(s.current->offset[slot], colour);
    }
  });
}

void runTunnelScene() {
  setMode13h();
  buildSineTable(true);
  brightenCycle();
  pc::vgaFill(0, 0, kScreenBytes);
  TunnelState s = prepareScene();

  // The cue is tested after drawing, so at least one frame appears.
  do {
    drawFrame(s, kTunnelGroups);
  } while (currentCue() < kEndCue);
  for (int groups = kTunnelGroups; groups >= 1; --groups) drawFrame(s, groups);

  showTitleAgain();
  stopReplay();
  releaseScene();
}
