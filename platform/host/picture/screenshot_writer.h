// --screenshot N:FILE: the picture of refresh N, native size, written when that refresh is over.
#pragma once

#include <string>
#include <vector>

#include "platform/pc/machine.h"

namespace platform {

struct Screenshot {
  int64_t refresh;
  std::string path;
};

// Writes the picture of each requested refresh when that refresh is over.
class ScreenshotWriter : public FrameListener {
 public:
  explicit ScreenshotWriter(std::vector<Screenshot> shots) : shots_(std::move(shots)) {}
  bool wantsPictures() const override { return !shots_.empty(); }
  void onRefreshEnd(int64_t refresh, const VgaPicture& picture) override;
  // Says which screenshots the run ended too early for; false when any screenshot is missing
  // or could not be written.
  bool finish() const;

 private:
  std::vector<Screenshot> shots_;
  bool failed_ = false;
};

}  // namespace platform
