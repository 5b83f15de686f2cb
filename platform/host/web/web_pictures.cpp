/*
 * Queues the picture of each ended refresh until a display frame reaches it, then mixes or picks
 * the due ones into the picture shown. A serial number rises only when that picture changes, and
 * the RGBA copy and the screenshot are remade on request when their own serial differs from it.
 * Pictures asked for by refresh number are caught as the refresh ends, apart from the queue.
 */
#include "platform/host/web/web_pictures.h"

#include "platform/host/picture/picture_geometry.h"

namespace platform {

void toRgba(const RgbFrame& rgb, RgbaPicture& out) {
  out.width = rgb.width;
  out.height = rgb.height;
  out.bytes.resize(rgb.pixels.size() * 4);
  uint8_t* p = out.bytes.data();
  for (uint32_t c : rgb.pixels) {
    *p++ = uint8_t(c >> 16);
    *p++ = uint8_t(c >> 8);
    *p++ = uint8_t(c);
    *p++ = 255;
  }
}

void toRgba(const VgaPicture& picture, RgbaPicture& out) { toRgba(toRgb(picture), out); }

void WebPictures::onRefreshEnd(int64_t refresh, const VgaPicture& picture) {
  lastRefresh_ = refresh;
  if (queue_.size() == kLongestQueue) queue_.pop_front();
  queue_.push_back({refresh, picture});
  auto wanted = wanted_.find(refresh);
  if (wanted == wanted_.end()) return;
  wanted_.erase(wanted);
  toRgba(picture, kept_[refresh]);
}

void WebPictures::restart() {
  queue_.clear();
  lastRefresh_ = -1;
  shownRefresh_ = -1;
  kept_.clear();
}

const RgbFrame& WebPictures::colours(const VgaPicture& p) {
  // The test for empty pixels covers the first call, when nothing has been converted yet.
  if (lastColours_.pixels.empty() || p != lastConverted_) {
    lastConverted_ = p;
    toRgb(p, lastColours_);
  }
  return lastColours_;
}

void WebPictures::showUpTo(int64_t refresh, bool blend) {
  if (queue_.empty() || queue_.front().refresh > refresh) return;
  // With 5, 6 and 7 queued, showUpTo(6) takes 5 and 6 and leaves 7; unblended, only 6 is
  // converted.
  while (!queue_.empty() && queue_.front().refresh <= refresh) {
    shownRefresh_ = queue_.front().refresh;
    if (blend) {
      mix_.add(colours(queue_.front().picture), 1);
    } else if (queue_.size() == 1 || queue_[1].refresh > refresh) {
      mixed_ = colours(queue_.front().picture);
    }
    queue_.pop_front();
  }
  if (blend) mix_.take(mixed_);
  if (mixed_ == shownRgb_) return;
  shownRgb_.width = mixed_.width;
  shownRgb_.height = mixed_.height;
  shownRgb_.pixels.swap(mixed_.pixels);
  ++serial_;
}

const RgbaPicture& WebPictures::shown() {
  if (converted_ != serial_) {
    toRgba(shownRgb_, shownRgba_);
    converted_ = serial_;
  }
  return shownRgba_;
}

const RgbaPicture& WebPictures::screenshot() {
  if (screenshotSerial_ != serial_ || screenshot_.bytes.empty()) {
    Rect size = screenshotSize(shownRgb_.width, shownRgb_.height);
    toRgba(scaleSharp(shownRgb_, size.w, size.h), screenshot_);
    screenshotSerial_ = serial_;
  }
  return screenshot_;
}

bool WebPictures::want(int64_t refresh) {
  // With lastRefresh_ at 100, want(100) holds only if that picture is already kept, as the queue
  // is not searched; want(101) is noted for later.
  if (refresh <= lastRefresh_) return kept_.count(refresh) != 0;
  wanted_.insert(refresh);
  return true;
}

const RgbaPicture* WebPictures::kept(int64_t refresh) const {
  auto it = kept_.find(refresh);
  return it == kept_.end() ? nullptr : &it->second;
}

}  // namespace platform
