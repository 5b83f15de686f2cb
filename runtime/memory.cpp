/*
 * Wraps the DOS block calls so that a refused allocation or release ends the program.
 */
#include "runtime/memory.h"

#include "runtime/fatal.h"

namespace {

constexpr uint16_t kBestFit = 1;

}  // namespace

pc::DosResult startResidentMemory() {
  // Shrinks the program's block to 5120 × 16 = 81920 bytes; the memory given up is what allocBlock
  // can then draw on.
  pc::DosResult resized = pc::dosResizeBlock(pc::programSegment(), kResidentParagraphs);
  pc::dosSetAllocationStrategy(kBestFit);
  return resized;
}

BlockHandle allocBlock(uint16_t paragraphs) {
  pc::DosResult r = pc::dosAllocate(paragraphs);
  if (!r.ok) fatalExit(FatalMessage::allocation, r.error);
  return r.value;
}

void freeBlock(BlockHandle block) {
  pc::DosResult r = pc::dosFree(block);
  if (!r.ok) fatalExit(FatalMessage::deallocation, r.error);
}

uint8_t* blockBytes(BlockHandle block, std::size_t bytes) { return pc::dosPointer(block, bytes); }
