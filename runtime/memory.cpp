#include "shell/memory.h"

#include "platform/pc/pc.h"
#include "shell/fatal.h"

BlockHandle sineBlock = 0;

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
