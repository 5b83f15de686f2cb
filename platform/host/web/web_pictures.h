// The pictures a page shows and hands out: the newest one, in RGBA for a canvas, and the
// picture of each refresh a script asked for beforehand, kept until it is taken.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "platform/pc/machine.h"

namespace platform {

struct RgbaPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bytes;  // R, G, B, 255 per pixel, rows top to bottom
};

// The adapter's picture in the page's colours (the same levels as natively).
void toRgba(const VgaPicture& picture, RgbaPicture& out);

class WebPictures : public FrameListener {
 public:
  void onCapture(int64_t refresh, const VgaPicture& picture) override;
  void onRefreshEnd(int64_t refresh, const VgaPicture& picture) override;

  // The newest picture; `serial` counts the pictures taken, so that a page draws each once.
  const RgbaPicture& newest();
  uint64_t serial() const { return serial_; }
  // The refresh last over (-1 before the first).
  int64_t refreshesOver() const { return lastRefresh_; }

  // Keeps the picture of refresh `refresh` once it is over; false if that refresh is past.
  bool want(int64_t refresh);
  // The picture kept for `refresh`, or null (not asked for, or not over yet).
  const RgbaPicture* kept(int64_t refresh) const;
  void drop(int64_t refresh) { kept_.erase(refresh); }

 private:
  VgaPicture newest_;
  RgbaPicture newestRgba_;
  uint64_t serial_ = 0;
  uint64_t converted_ = 0;
  int64_t lastRefresh_ = -1;
  std::set<int64_t> wanted_;
  std::map<int64_t, RgbaPicture> kept_;
};

}  // namespace platform
