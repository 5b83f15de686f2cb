// The last scene: after a grey flash, a tunnel of 4096 dots spirals toward the viewer, its far
// end swinging on a small ellipse, until the cue value reaches 20; then the tunnel shortens
// from its far end, the title picture comes back and the music stops.
#pragma once

#include <cstdint>

#include "scenes/tunnel/tunnel_geometry.h"

// 4096 window offsets in slot order; 512 paragraphs.
struct TunnelList {
  uint16_t offset[kTunnelSlots];
};
constexpr uint16_t kTunnelListParagraphs = sizeof(TunnelList) / 16;

constexpr int kTunnelGroups = 64;  // of 64 slots each, in colours 64 down to 1

struct TunnelState {
  const SpiralVariant* variants[kSpiralVariants];
  const PathTable* path;
  TunnelList* current;
  TunnelList* previous;
  int tunnelPhase = 0;  // the variant shown next
  int pathStart = 0;    // the path entry the next frame starts from
};

void projectTunnel(TunnelState& s);
void advanceTunnel(TunnelState& s);
void eraseTunnel(const TunnelState& s);
// Groups 0..groups-1 of the current list, group j in colour 64 - j; later writes win.
void plotTunnel(const TunnelState& s, int groups);

void runTunnelScene();
