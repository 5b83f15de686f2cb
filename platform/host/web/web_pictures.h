// The pictures a page shows and hands out: the one to show now, in RGBA for a canvas, and the
// picture of each refresh a script asked for beforehand, kept until it is taken.
//
// The machine runs a little ahead of the page's clock, and so of its sound: its pictures wait
// in a short queue until the clock reaches the refresh they were taken in, so that picture and
// sound are shown together.
#pragma once

#include <cstdint>
#include <deque>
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

  // Moves on to the newest picture taken in refresh `refresh` or before; `serial` counts the
  // pictures moved on to, so that a page draws each once.
  void showUpTo(int64_t refresh);
  const RgbaPicture& shown();
  uint64_t serial() const { return serial_; }
  // At most this many pictures wait; beyond, the oldest is passed over.
  static constexpr std::size_t kLongestQueue = 32;

  // Keeps the picture of refresh `refresh` once it is over; false if that refresh is past.
  bool want(int64_t refresh);
  // The picture kept for `refresh`, or null (not asked for, or not over yet).
  const RgbaPicture* kept(int64_t refresh) const;
  void drop(int64_t refresh) { kept_.erase(refresh); }

 private:
  struct Taken {
    int64_t refresh;
    VgaPicture picture;
  };
  std::deque<Taken> queue_;
  VgaPicture shown_;
  RgbaPicture shownRgba_;
  uint64_t serial_ = 0;
  uint64_t converted_ = 0;
  int64_t lastRefresh_ = -1;
  std::set<int64_t> wanted_;
  std::map<int64_t, RgbaPicture> kept_;
};

}  // namespace platform
