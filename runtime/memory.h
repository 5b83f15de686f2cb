// Working memory in DOS blocks of 16-byte paragraphs. Every refusal is fatal.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/pc/pc.h"

using BlockHandle = uint16_t;  // the block's segment

constexpr uint16_t kResidentParagraphs = 5120;

// The start of the program's memory: its own block shrunk to the resident size, later blocks
// taken best fit. Gives DOS's answer to the resize (value: the paragraphs granted); what to do
// with a refusal is the caller's.
pc::DosResult startResidentMemory();

BlockHandle allocBlock(uint16_t paragraphs);
void freeBlock(BlockHandle block);
// The bytes of a block (a far pointer to block:0).
uint8_t* blockBytes(BlockHandle block, std::size_t bytes);
