#include "platform/host/picture/blended_feed.h"

#include <utility>

#include "platform/host/picture/copy_past_cache.h"
#include "platform/host/picture/pixel_blend.h"

namespace platform {

namespace {

// A refresh's picture into a slot that the window thread reads next. The slot's memory was last
// the window thread's: its pixels are stored past the cache.
void copyForWindow(const VgaPicture& from, VgaPicture& to) {
  to.width = from.width;
  to.height = from.height;
  to.dac = from.dac;
  to.pixels.resize(from.pixels.size());
  copyPastCache(from.pixels.data(), to.pixels.data(), from.pixels.size());
  finishStreamedCopies();  // seen before the lock that hands the slot over is let go
}

}  // namespace

void BlendedFeed::mixWaiting(Waiting& w, VgaPicture& convertedFrom, RgbFrame& converted) {
  for (std::size_t i = 0; i < w.count; ++i) {
    const VgaPicture& p = w.pictures[i];
    if (p != convertedFrom) {
      convertedFrom = p;  // in the storage it already has
      toRgb(p, converted);
    }
    w.mixed.add(converted, w.counts[i]);
  }
  w.count = 0;
}

void BlendedFeed::onRefreshEnd(int64_t, const VgaPicture& picture) {
  std::lock_guard<std::mutex> lock(mutex_);
  Waiting& w = waiting_;
  if (w.count > 0 && w.pictures[w.count - 1] == picture) {
    ++w.counts[w.count - 1];
    return;
  }
  if (w.count == kMostWaiting) mixWaiting(w, overflowFrom_, overflowRgb_);
  if (w.pictures.size() == w.count) {
    w.pictures.emplace_back();
    w.counts.push_back(0);
  }
  copyForWindow(picture, w.pictures[w.count]);
  w.counts[w.count] = 1;
  ++w.count;
}

bool BlendedFeed::update() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (waiting_.count == 0 && waiting_.mixed.empty()) return false;
    std::swap(waiting_, taken_);
  }
  if (!taken_.mixed.empty() || taken_.count > 2) {
    mixWaiting(taken_, takenFrom_, takenRgb_);
    taken_.mixed.take(mixedOut_);
    shownAlone_ = false;
  } else if (taken_.count == 1) {
    // One picture (a still scene, or a display slower than the show that caught one refresh):
    // shown as it is, and not converted again while it stays.
    VgaPicture& p = taken_.pictures[0];
    taken_.count = 0;
    const bool afterAlone = shownAlone_;
    if (afterAlone && p == alone_) return false;
    // Both are the window thread's: the slot takes the storage of the picture shown before.
    std::swap(p, alone_);
    toRgb(alone_, mixedOut_);
    shownAlone_ = true;
    if (afterAlone) {
      // Another picture than the one shown alone before: its colours are not compared again
      // (they are the same only where the palette maps two pictures alike, and drawing the
      // same picture again is harmless).
      std::swap(mixedOut_, shown_);
      return true;
    }
  } else {
    // Two, as PictureMix mixes them: by their counts, or the second alone after a mode switch.
    const VgaPicture& a = taken_.pictures[0];
    const VgaPicture& b = taken_.pictures[1];
    uint64_t total = uint64_t(taken_.counts[0]) + taken_.counts[1];
    taken_.count = 0;
    shownAlone_ = false;
    if (a.width == b.width && a.height == b.height) {
      toRgb(a, firstRgb_);
      toRgb(b, secondRgb_);
      uint32_t w = uint32_t((uint64_t(taken_.counts[1]) * 256 + total / 2) / total);
      mixedOut_.width = b.width;
      mixedOut_.height = b.height;
      mixedOut_.pixels.resize(secondRgb_.pixels.size());
      blendRows(firstRgb_.pixels.data(), secondRgb_.pixels.data(), w, mixedOut_.pixels.data(), mixedOut_.pixels.size());
    } else {
      toRgb(b, mixedOut_);
    }
  }
  if (mixedOut_ == shown_) return false;
  std::swap(mixedOut_, shown_);
  return true;
}

}  // namespace platform
