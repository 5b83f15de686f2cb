// DOS services: the conventional-memory arena in 16-byte paragraphs (memory control blocks,
// first/best/last fit, DOS error codes), read-only files by bare name in the current
// directory (a host directory, as an emulator mounts a folder as drive C:), print string and the BIOS teletype it writes through.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/pc/pc.h"
#include "platform/pc/zeroed_array.h"

namespace platform {

class Machine;

// The host path of the file that a bare DOS name means in `directory`: DOS names are not
// case-sensitive, so an exact match first, then any spelling of the name. Empty if none.
std::string findDosName(const std::string& directory, const char* name);

class Dos {
 public:
  // Segment of the program's block (its PSP); its memory control block sits one below.
  static constexpr uint16_t kProgramSegment = 0x0800;
  static constexpr int kMaxHandles = 20;  // FILES=20; handles 0..4 are the standard devices

  Dos(Machine& machine, uint32_t programKiB);
  ~Dos();
  Dos(const Dos&) = delete;
  Dos& operator=(const Dos&) = delete;

  pc::DosResult resizeBlock(uint16_t segment, uint32_t paragraphs);
  pc::DosResult setAllocationStrategy(uint16_t strategy);
  pc::DosResult allocate(uint32_t paragraphs);
  pc::DosResult free(uint16_t segment);
  // Null when [segment:0, segment:0 + bytes) leaves the arena.
  uint8_t* pointer(uint16_t segment, std::size_t bytes);

  // The DOS current directory: the host directory that bare file names are found in.
  void setDirectory(std::string directory) { directory_ = directory.empty() ? "." : std::move(directory); }
  const std::string& directory() const { return directory_; }

  pc::DosResult open(const char* name, uint8_t accessMode);
  pc::DosResult read(uint16_t handle, void* destination, uint16_t count);
  pc::DosResult seek(uint16_t handle, int32_t offset, uint8_t whence);
  pc::DosResult close(uint16_t handle);

  // int 21h AH=09h: the text up to '$' through the teletype.
  void printString(const char* text);
  // The BIOS teletype (int 10h AH=0Eh) on the text screen: CR, LF, BS and BEL as the BIOS
  // treats them, wrap at column 80, scroll at row 25.
  void teletype(uint8_t ch);
  void homeCursor();

  // Memory blocks for tests: (segment, paragraphs, allocated) in address order.
  struct Block {
    uint16_t segment;
    uint32_t paragraphs;
    bool allocated;
  };
  const std::vector<Block>& blocks() const { return blocks_; }
  uint16_t strategy() const { return strategy_; }

  // Seen after every allocate (paragraphs asked, result) and free (segment, result): lets a
  // test log the order and sizes of a program's block requests.
  struct BlockRequest {
    bool allocate;
    uint32_t paragraphs;  // allocate only
    uint16_t segment;     // the block freed, or the one granted
    pc::DosResult result;
  };
  std::function<void(const BlockRequest&)> onBlockRequest;

 private:
  pc::DosResult allocateBlock(uint32_t paragraphs);
  pc::DosResult freeBlock(uint16_t segment);
  int findBlock(uint16_t segment) const;
  void coalesce();
  uint32_t largestFree() const;
  void setCursor(int row, int column);

  Machine& machine_;
  ZeroedArray<uint8_t> arena_;  // bytes from segment kArenaBase on
  uint16_t arenaBase_ = 0;
  std::vector<Block> blocks_;
  uint16_t strategy_ = 0;
  std::string directory_ = ".";
  int fds_[kMaxHandles];
  int cursorRow_ = 0, cursorColumn_ = 0;
};

}  // namespace platform
