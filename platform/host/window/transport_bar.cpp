#include "platform/host/window/transport_bar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/pc/vga/text_font.h"

namespace platform {

namespace {

constexpr int kGlyphWidth = 8;
// The bar is four rows: the scene names on two (every other mark on each, so that names of
// scenes that begin close together both fit), the track, the figures; one font scale per 400
// pixels of picture width keeps it near the same share of the picture at every size.
constexpr int kPixelsPerScale = 400;
constexpr uint32_t kPanel = 0xB0000000;    // black, mostly opaque
constexpr uint32_t kInk = 0xFFE0E0E0;
constexpr uint32_t kDimInk = 0xFF909090;
constexpr uint32_t kTrack = 0xFF505050;
constexpr uint32_t kPlayed = 0xFF40B0E0;  // the pool's blue
constexpr uint32_t kMark = 0xFFFFFFFF;

struct Layout {
  int scale, pad, nameTop, trackTop, trackHeight, figuresTop, trackLeft, trackWidth;
};

Layout layoutOf(const Rect& place) {
  Layout l{};
  l.scale = std::max(1, place.w / kPixelsPerScale);
  l.pad = 4 * l.scale;
  l.nameTop = l.pad;
  l.trackTop = l.nameTop + 2 * kGlyphHeight * l.scale + l.scale * 2;
  l.trackHeight = 4 * l.scale;
  l.figuresTop = l.trackTop + l.trackHeight + l.scale * 3;
  l.trackLeft = 2 * l.pad;
  l.trackWidth = std::max(1, place.w - 4 * l.pad);
  return l;
}

uint32_t faded(uint32_t argb, double opacity) {
  uint32_t a = uint32_t(std::lround(double(argb >> 24) * opacity));
  return (a << 24) | (argb & 0xFFFFFF);
}

struct Canvas {
  std::vector<uint32_t>& px;
  int w, h;
  double opacity;
  void fill(int x, int y, int fw, int fh, uint32_t c) {
    c = faded(c, opacity);
    for (int j = std::max(0, y); j < std::min(h, y + fh); ++j)
      for (int i = std::max(0, x); i < std::min(w, x + fw); ++i) px[std::size_t(j) * std::size_t(w) + std::size_t(i)] = c;
  }
  // Text from x up to `right` (clipped at a whole glyph); gives where it ended.
  int text(const std::string& s, int x, int y, int scale, uint32_t c, int right) {
    for (char ch : s) {
      if (x + kGlyphWidth * scale > right) break;
      const Glyph& g = kTextFont[static_cast<unsigned char>(ch)];
      for (int gy = 0; gy < kGlyphHeight; ++gy)
        for (int gx = 0; gx < kGlyphWidth; ++gx)
          if (g[std::size_t(gy)] & (0x80 >> gx)) fill(x + gx * scale, y + gy * scale, scale, scale, c);
      x += kGlyphWidth * scale;
    }
    return x;
  }
};

int trackX(const Layout& l, double seconds, double length) {
  double share = length > 0 ? std::clamp(seconds / length, 0.0, 1.0) : 0.0;
  return l.trackLeft + int(std::lround(share * l.trackWidth));
}

}  // namespace

std::string minutesSeconds(double seconds) {
  long s = std::max(0L, long(std::floor(seconds)));
  char out[32];
  std::snprintf(out, sizeof out, "%ld:%02ld", s / 60, s % 60);
  return out;
}

Rect barPlace(const Rect& picture) {
  Layout l = layoutOf(picture);
  int h = l.figuresTop + kGlyphHeight * l.scale + l.pad;
  h = std::min(h, picture.h);
  return {picture.x, picture.y + picture.h - h, picture.w, h};
}

void paintBar(const BarView& view, const Rect& place, std::vector<uint32_t>& argb) {
  argb.assign(std::size_t(std::max(0, place.w)) * std::size_t(std::max(0, place.h)), 0);
  if (place.w <= 0 || place.h <= 0) return;
  Layout l = layoutOf(place);
  Canvas c{argb, place.w, place.h, std::clamp(view.opacity, 0.0, 1.0)};
  c.fill(0, 0, place.w, place.h, kPanel);
  // The track, played up to the position, with a tick where each scene begins.
  int at = trackX(l, view.position, view.length);
  c.fill(l.trackLeft, l.trackTop, l.trackWidth, l.trackHeight, kTrack);
  c.fill(l.trackLeft, l.trackTop, at - l.trackLeft, l.trackHeight, kPlayed);
  for (std::size_t i = 0; i < view.marks.size(); ++i) {
    const BarMark& m = view.marks[i];
    int x = trackX(l, m.seconds, view.length);
    // Every other name on the upper row, whose ticks cross the lower one: a name on the lower
    // row ends at the next mark, one on the upper row at the next but one.
    bool upper = i % 2 == 1;
    std::size_t until = i + (upper ? 2 : 1);
    int next = until < view.marks.size() ? trackX(l, view.marks[until].seconds, view.length) : place.w;
    int row = l.nameTop + (upper ? 0 : kGlyphHeight * l.scale);
    c.fill(x, row, l.scale, l.trackTop - row + l.trackHeight + l.scale * 2, kMark);
    bool current = m.name == view.scene;
    c.text(m.name, x + l.scale * 2, row, l.scale, current ? kInk : kDimInk, std::max(x, next - l.scale));
  }
  c.fill(at - l.scale, l.trackTop - l.scale * 2, l.scale * 3, l.trackHeight + l.scale * 4, kInk);
  // The figures: position / length and the scene on the left, the state and the volume right.
  std::string left = minutesSeconds(view.position) + " / " + minutesSeconds(view.length);
  if (!view.scene.empty()) left += "   " + view.scene;
  std::string right = view.seeking ? "seeking...   " : view.paused ? "paused   " : "";
  right += view.muted ? std::string("muted") : "volume " + std::to_string(view.volumePercent) + "%";
  int rightX = place.w - l.trackLeft - int(right.size()) * kGlyphWidth * l.scale;
  c.text(left, l.trackLeft, l.figuresTop, l.scale, kInk, std::max(l.trackLeft, rightX - kGlyphWidth * l.scale));
  c.text(right, std::max(l.trackLeft, rightX), l.figuresTop, l.scale, kInk, place.w);
}

std::optional<double> barPositionAt(const BarView& view, const Rect& place, int x, int y) {
  Layout l = layoutOf(place);
  int top = place.y, bottom = place.y + l.figuresTop;  // the names and the track
  if (y < top || y >= bottom || x < place.x || x >= place.x + place.w || view.length <= 0) return std::nullopt;
  double share = std::clamp(double(x - place.x - l.trackLeft) / double(l.trackWidth), 0.0, 1.0);
  return share * view.length;
}

}  // namespace platform
