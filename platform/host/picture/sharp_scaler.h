// The sharp 4:3 scaling of platform/host/picture/picture_geometry.h, made fast for a stream of
// pictures of one size (the recorder, a window drawn in software): taps computed once with 8-bit
// weights, each native row scaled across once into a row kept in the cache, and output rows that
// fall inside one native row copied.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/host/picture/picture_geometry.h"
#include "platform/host/picture/rgb_frame.h"

namespace platform {

class SharpScaler {
 public:
  SharpScaler(int outWidth, int outHeight) : outW_(outWidth), outH_(outHeight) {}
  int outWidth() const { return outW_; }
  int outHeight() const { return outH_; }
  // `source` scaled to the output size into `out` (outWidth × outHeight pixels).
  void scale(const RgbFrame& source, std::vector<uint32_t>& out);
  // The same into rows of `pitch` pixels from `out` on (a surface); false, and nothing written,
  // for a picture without pixels. With a range, only output rows `firstRow` up to `endRow`,
  // into rows from `out` on.
  bool scaleInto(const RgbFrame& source, uint32_t* out, std::size_t pitch);
  bool scaleInto(const RgbFrame& source, int firstRow, int endRow, uint32_t* out, std::size_t pitch);
  // The output rows that show any of native rows `firstNative` to `lastNative` of a picture of
  // this size: `firstRow` up to `endRow` (empty when none do).
  void rowsShowing(int nativeWidth, int nativeHeight, int firstNative, int lastNative, int& firstRow, int& endRow);
  // Output rows `firstRow` up to `endRow` into rows of `pitch` pixels from `out` on, in the
  // cache (for work that reads them next). A call that starts where the last one ended, on the
  // same picture, goes on with the native rows it had scaled across. False, and nothing
  // written, for a picture without pixels.
  bool scaleRows(const RgbFrame& source, int firstRow, int endRow, uint32_t* out, std::size_t pitch);

 private:
  struct Tap {
    int first, second;
    uint32_t weight;  // of the second, 0 to 256
  };
  void prepare(int nativeWidth, int nativeHeight);
  void scaleAcross(const uint32_t* src, uint32_t* dst);
  const uint32_t* scaledRow(const RgbFrame& source, int y, int keep);
  bool scaleRowsTo(const RgbFrame& source, int firstRow, int endRow, uint32_t* out, std::size_t pitch, bool pastCache);

  int outW_, outH_;
  int nativeW_ = 0, nativeH_ = 0;
  std::vector<Tap> ys_;
  // Across, as parallel arrays: the two native columns of each output column, and the weight
  // of the second once for each byte of the pixel.
  std::vector<int> firstX_, secondX_;
  std::vector<uint16_t> weightsX_;
  std::vector<uint32_t> left_, right_;  // one row's two samples of each output column
  bool wholeX_ = false;         // every output column takes one native column (no weights)
  int repeatX_ = 0;             // and they are each native column a whole number of times over
  std::vector<uint32_t> rows_;  // two native rows scaled across
  int cachedRow_[2] = {-1, -1};  // which
  const RgbFrame* cachedFrom_ = nullptr;  // of which picture, and the output row that follows
  int nextRow_ = -1;
};

}  // namespace platform
