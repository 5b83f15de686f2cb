// The three point clouds of the data file. Every shape is parametrised on the same 75 x 48
// grid as the logo clouds (point n = row n div 48, cell n mod 48), so that a morph between two
// shapes moves neighbouring points together.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace artwork {

constexpr int kCloudRows = 75;
constexpr int kCloudCells = 48;
constexpr int kCloudPoints = kCloudRows * kCloudCells;
constexpr int kCloudLimitXY = 2100;  // |x|, |y| at most this
constexpr int kCloudLimitZ = 2000;   // |z| at most this

using CloudPoint = std::array<int16_t, 3>;
using Cloud = std::vector<CloudPoint>;

// A sea urchin: a flattened ball with spines, rows from pole to pole, cells around.
Cloud seaUrchin();
// A tall spiral shell: rows along the coil from the apex to the aperture, cells around the tube.
Cloud spiralShell();
// A five-armed starfish: rows around the body, cells from the centre out to the rim.
Cloud starfish();

}  // namespace artwork
