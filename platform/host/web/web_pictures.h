// The pictures a page shows and hands out: the one to show at each of the page's display
// frames, in RGBA for a canvas, its 4:3 screenshot, and the picture of each refresh a script
// asked for beforehand, kept until it is taken.
//
// The machine runs a little ahead of the page's clock, and so of its sound: the picture of each
// refresh waits in a short queue until a display frame reaches that refresh, so that picture
// and sound are shown together. A display that is not at the show's 70 Hz sees the mix of the
// refreshes since its last frame, as the window does.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <vector>

#include "platform/host/picture/picture_mix.h"
#include "platform/host/picture/rgb_frame.h"
#include "platform/pc/machine.h"

namespace platform {

struct RgbaPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bytes;  // R, G, B, 255 per pixel, rows top to bottom
};

// A picture in host colours as RGBA, and the adapter's picture so (the same levels as natively).
void toRgba(const RgbFrame& rgb, RgbaPicture& out);
void toRgba(const VgaPicture& picture, RgbaPicture& out);

class WebPictures : public FrameListener {
 public:
  void onRefreshEnd(int64_t refresh, const VgaPicture& picture) override;

  // A display frame that shows the show up to refresh `refresh`: the pictures of the refreshes
  // since the last frame, mixed when `blend` holds, else the newest. `serial` counts the
  // pictures that differ from the one before, so that a page draws each once.
  void showUpTo(int64_t refresh, bool blend);
  const RgbaPicture& shown();
  uint64_t serial() const { return serial_; }
  // The newest refresh in the picture shown (-1 before the first).
  int64_t shownRefresh() const { return shownRefresh_; }
  // The picture shown, at 4:3 and sharp, at the size of the window's Ctrl+F5 screenshot.
  const RgbaPicture& screenshot();
  // At most this many refreshes wait; beyond, the oldest is passed over.
  static constexpr std::size_t kLongestQueue = 32;

  // Keeps the picture of refresh `refresh` once it is over; false if that refresh is past.
  bool want(int64_t refresh);
  // The picture kept for `refresh`, or null (not asked for, or not over yet).
  const RgbaPicture* kept(int64_t refresh) const;
  void drop(int64_t refresh) { kept_.erase(refresh); }

 private:
  struct Ended {
    int64_t refresh;
    VgaPicture picture;
  };
  const RgbFrame& colours(const VgaPicture& picture);

  std::deque<Ended> queue_;
  PictureMix mix_;
  RgbFrame mixed_;
  RgbFrame shownRgb_;
  RgbaPicture shownRgba_;
  RgbaPicture screenshot_;
  uint64_t serial_ = 0;
  uint64_t converted_ = 0;
  uint64_t screenshotSerial_ = 0;
  int64_t shownRefresh_ = -1;
  // The last picture turned into host colours, kept: most refreshes show the one before again.
  VgaPicture lastConverted_;
  RgbFrame lastColours_;
  int64_t lastRefresh_ = -1;
  std::set<int64_t> wanted_;
  std::map<int64_t, RgbaPicture> kept_;
};

}  // namespace platform
