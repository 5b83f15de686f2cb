/*
 * Saves the requested refreshes as PNGs and remembers whether one was lost. A request leaves the
 * list once its refresh is reached, written or not, so what remains at finish was never reached.
 */
#include "platform/host/picture/screenshot_writer.h"

#include <cstdio>

#include "platform/host/picture/png_writer.h"
#include "platform/host/picture/rgb_frame.h"

namespace platform {

void ScreenshotWriter::onRefreshEnd(int64_t refresh, const VgaPicture& picture) {
  for (auto it = shots_.begin(); it != shots_.end();) {
    if (it->refresh <= refresh) {
      // This picture cannot stand in for an earlier refresh, so a request already past counts as
      // failed.
      if (it->refresh < refresh || !writePng(it->path, toRgb(picture))) {
        std::fprintf(stderr, "tidepool: could not write the screenshot %s\n", it->path.c_str());
        failed_ = true;
      }
      it = shots_.erase(it);
    } else {
      ++it;
    }
  }
}

bool ScreenshotWriter::finish() const {
  for (const Screenshot& s : shots_) {
    std::fprintf(stderr, "tidepool: the run ended before refresh %lld; no screenshot %s\n",
                 static_cast<long long>(s.refresh), s.path.c_str());
  }
  return shots_.empty() && !failed_;
}

}  // namespace platform
