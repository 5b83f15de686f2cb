// Working memory in DOS blocks of 16-byte paragraphs. Every refusal is fatal.
#pragma once

#include <cstddef>
#include <cstdint>

using BlockHandle = uint16_t;  // the block's segment

constexpr uint16_t kResidentParagraphs = 5120;
constexpr uint16_t kSineBlockParagraphs = 1024;

// The block of the SineTable, held from start-up to shut-down.
extern BlockHandle sineBlock;

BlockHandle allocBlock(uint16_t paragraphs);
void freeBlock(BlockHandle block);
// The bytes of a block (a far pointer to block:0).
uint8_t* blockBytes(BlockHandle block, std::size_t bytes);
