// Working memory in DOS blocks of 16-byte paragraphs. Every refusal is fatal.
#pragma once

#include <cstddef>
#include <cstdint>

using BlockHandle = uint16_t;  // the block's segment

constexpr uint16_t kResidentParagraphs = 5120;
constexpr uint16_t kSineBlockParagraphs = 1024;

// The block of the SineTable, held from start-up to shut-down.
extern BlockHandle sineBlock;

// The program's block shrunk to its resident size and later blocks taken best fit, as the
// start-up leaves them. Gives whether the resize was granted.
bool startWithResidentMemory();

BlockHandle allocBlock(uint16_t paragraphs);
void freeBlock(BlockHandle block);
// The bytes of a block (a far pointer to block:0).
uint8_t* blockBytes(BlockHandle block, std::size_t bytes);
