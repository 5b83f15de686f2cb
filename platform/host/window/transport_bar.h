// The on-screen bar of the transport: where the show stands and how long it is, the scenes'
// marks with their names, the current scene, "paused", the volume. The host draws it over the
// picture, at the window's own resolution in the text mode's font enlarged by whole factors, so
// it is sharp at every size; it is never part of the machine's picture.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/picture/picture_geometry.h"

namespace platform {

struct BarMark {
  std::string name;
  double seconds;
  bool operator==(const BarMark&) const = default;
};

struct BarView {
  double position = 0;  // seconds since the port answer
  double length = 0;    // the show's
  std::vector<BarMark> marks;
  std::string scene;    // the current one, "" between scenes
  bool paused = false;
  bool seeking = false;
  int volumePercent = 100;
  bool muted = false;
  double opacity = 1;   // 0 to 1, as the bar fades
  bool operator==(const BarView&) const = default;
};

// Where the bar lies over a picture placed at `picture` in the window.
Rect barPlace(const Rect& picture);
// Paints the bar into `argb` (straight alpha, 0xAARRGGBB, place.w × place.h).
void paintBar(const BarView& view, const Rect& place, std::vector<uint32_t>& argb);
// The position a click at window pixel (x, y) seeks to: on the track or the names above it;
// nullopt elsewhere.
std::optional<double> barPositionAt(const BarView& view, const Rect& place, int x, int y);
// "1:40"
std::string minutesSeconds(double seconds);

}  // namespace platform
