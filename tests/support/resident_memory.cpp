#include "tests/support/resident_memory.h"

#include "platform/pc/pc.h"
#include "shell/memory.h"

namespace testing_support {

namespace {

constexpr uint16_t kBestFit = 1;

}  // namespace

bool startWithResidentMemory() {
  bool resized = pc::dosResizeBlock(pc::programSegment(), kResidentParagraphs).ok;
  pc::dosSetAllocationStrategy(kBestFit);
  return resized;
}

}  // namespace testing_support
