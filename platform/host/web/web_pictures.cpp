#include "platform/host/web/web_pictures.h"

#include "platform/host/picture/rgb_frame.h"

namespace platform {

void toRgba(const VgaPicture& picture, RgbaPicture& out) {
  RgbFrame rgb;
  toRgb(picture, rgb);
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

void WebPictures::onCapture(int64_t refresh, const VgaPicture& picture) {
  if (queue_.size() == kLongestQueue) queue_.pop_front();
  queue_.push_back({refresh, picture});
}

void WebPictures::showUpTo(int64_t refresh) {
  while (!queue_.empty() && queue_.front().refresh <= refresh) {
    shown_ = std::move(queue_.front().picture);
    queue_.pop_front();
    ++serial_;
  }
}

void WebPictures::onRefreshEnd(int64_t refresh, const VgaPicture& picture) {
  lastRefresh_ = refresh;
  auto wanted = wanted_.find(refresh);
  if (wanted == wanted_.end()) return;
  wanted_.erase(wanted);
  toRgba(picture, kept_[refresh]);
}

const RgbaPicture& WebPictures::shown() {
  if (converted_ != serial_) {
    toRgba(shown_, shownRgba_);
    converted_ = serial_;
  }
  return shownRgba_;
}

bool WebPictures::want(int64_t refresh) {
  if (refresh <= lastRefresh_) return kept_.count(refresh) != 0;
  wanted_.insert(refresh);
  return true;
}

const RgbaPicture* WebPictures::kept(int64_t refresh) const {
  auto it = kept_.find(refresh);
  return it == kept_.end() ? nullptr : &it->second;
}

}  // namespace platform
