#include "platform/host/picture/screenshot_writer.h"

#include <cstdio>

#include "platform/host/picture/png_writer.h"
#include "platform/host/picture/rgb_frame.h"

namespace platform {

void ScreenshotWriter::onRefreshEnd(int64_t refresh, const VgaPicture& picture) {
  for (auto it = shots_.begin(); it != shots_.end();) {
    if (it->refresh <= refresh) {
      if (it->refresh < refresh || !writePng(it->path, toRgb(picture))) {
        std::fprintf(stderr, "tidepool: could not write screenshot %s\n", it->path.c_str());
      }
      it = shots_.erase(it);
    } else {
      ++it;
    }
  }
}

void ScreenshotWriter::reportMissing() const {
  for (const Screenshot& s : shots_) {
    std::fprintf(stderr, "tidepool: the run ended before refresh %lld; no screenshot %s\n",
                 static_cast<long long>(s.refresh), s.path.c_str());
  }
}

}  // namespace platform
