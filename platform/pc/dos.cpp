/*
 * Gives a program its DOS calls without a DOS: memory blocks out of one host array, files out of
 * one host directory, and text written into the adapter's memory. Blocks are kept in a list in
 * address order, and with the one paragraph in front of each for its control block they cover the
 * arena without gaps; resizing, allocating and freeing split and merge entries of that list. Files
 * go through a table from DOS handle to host descriptor that open fills and the other file calls
 * check first. Printing passes character by character through the teletype, which keeps the cursor
 * here and copies it to the adapter's registers.
 */
#include "platform/pc/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/pc/machine.h"

namespace platform {

namespace {

uint16_t dosCodeFor(int error) {
  switch (error) {
    case ENOENT: return pc::dosError::fileNotFound;
    case ENOTDIR: return pc::dosError::pathNotFound;
    case EMFILE:
    case ENFILE: return pc::dosError::tooManyOpenFiles;
    case EBADF: return pc::dosError::invalidHandle;
    default: return pc::dosError::accessDenied;  // EACCES, EPERM and everything else
  }
}

// On a failed allocation or resize, value carries the largest size in paragraphs that could have
// been granted, so that the caller can ask again for that much.
pc::DosResult failure(uint16_t code, uint16_t value = 0) { return {false, value, code}; }
pc::DosResult success(uint16_t value) { return {true, value, 0}; }

constexpr uint8_t kTextAttribute = 0x07;

}  // namespace

// The directory is scanned when the exact spelling is missing. If several entries differ from the
// name by case alone, the first one readdir gives wins; a directory that cannot be opened gives
// the empty string, as a missing file does.
std::string findDosName(const std::string& directory, const char* name) {
  std::string exact = directory + "/" + name;
  if (access(exact.c_str(), F_OK) == 0) return exact;
  std::string found;
  if (DIR* dir = opendir(directory.c_str())) {
    while (dirent* entry = readdir(dir)) {
      if (strcasecmp(entry->d_name, name) == 0) {
        found = directory + "/" + entry->d_name;
        break;
      }
    }
    closedir(dir);
  }
  return found;
}

Dos::Dos(Machine& machine, uint32_t programKiB) : machine_(machine) {
  // -1 marks a free slot, since 0 is a valid host descriptor. Slots 0 to 4 keep it for good,
  // because open starts at 5, so read, seek and close refuse the standard handles.
  std::fill(std::begin(fds_), std::end(fds_), -1);
  // A KiB is 64 paragraphs of 16 bytes. The limit below is 0xA000 - 0x0800 = 0x9800 paragraphs, or
  // 608 KiB, so a request for 640 is cut to that.
  uint32_t paragraphs = std::clamp<uint32_t>(programKiB, 1, 1024) * 64;
  // Keep the block inside the first megabyte.
  paragraphs = std::min<uint32_t>(paragraphs, 0xA000u - kProgramSegment);
  arenaBase_ = kProgramSegment - 1;  // the program's memory control block
  // One paragraph more than the program's block, for the control block in front of it: segment
  // 0x0800 starts at byte 16 of the arena.
  arena_ = ZeroedArray<uint8_t>((std::size_t(paragraphs) + 1) * 16);
  blocks_.push_back({kProgramSegment, paragraphs, true});
}

Dos::~Dos() {
  for (int& fd : fds_) {
    if (fd >= 0) ::close(fd);
  }
}

int Dos::findBlock(uint16_t segment) const {
  for (std::size_t i = 0; i < blocks_.size(); ++i) {
    if (blocks_[i].segment == segment) return int(i);
  }
  return -1;
}

uint32_t Dos::largestFree() const {
  uint32_t best = 0;
  for (const Block& b : blocks_) {
    if (!b.allocated) best = std::max(best, b.paragraphs);
  }
  return best;
}

// Neighbouring free blocks merge; the control block between them becomes free memory.
void Dos::coalesce() {
  // The index stays put after a merge, so a run of free blocks collapses into one. Free blocks of
  // 39 and 20 paragraphs become 39 + 1 + 20 = 60.
  for (std::size_t i = 0; i + 1 < blocks_.size();) {
    if (!blocks_[i].allocated && !blocks_[i + 1].allocated) {
      blocks_[i].paragraphs += 1 + blocks_[i + 1].paragraphs;
      blocks_.erase(blocks_.begin() + long(i) + 1);
    } else {
      ++i;
    }
  }
}

pc::DosResult Dos::resizeBlock(uint16_t segment, uint32_t paragraphs) {
  int i = findBlock(segment);
  if (i < 0 || !blocks_[std::size_t(i)].allocated) return failure(pc::dosError::invalidBlock);
  Block& b = blocks_[std::size_t(i)];
  if (paragraphs <= b.paragraphs) {
    uint32_t rest = b.paragraphs - paragraphs;
    if (rest > 0) {
      b.paragraphs = paragraphs;
      // The new control block takes one of the paragraphs given up: 100 shrunk to 60 leaves 40, so
      // a free block of 39 starts at segment + 61. Giving up one paragraph leaves a free block of
      // size 0, which keeps the list without gaps. The insert may move the list's storage, so b
      // must not be used after it.
      blocks_.insert(blocks_.begin() + i + 1, Block{uint16_t(segment + paragraphs + 1), rest - 1, false});
      coalesce();
    }
    return success(uint16_t(paragraphs));
  }
  uint32_t available = b.paragraphs;
  bool nextFree = std::size_t(i) + 1 < blocks_.size() && !blocks_[std::size_t(i) + 1].allocated;
  // Growth is possible in place, into a free block directly above, whose control block is gained
  // too: 100 with 50 free above can reach 151.
  if (nextFree) available += 1 + blocks_[std::size_t(i) + 1].paragraphs;
  if (paragraphs > available) return failure(pc::dosError::insufficientMemory, uint16_t(std::min<uint32_t>(available, 0xFFFF)));
  // The next block is certainly free here: without it, available would equal the present size and
  // the larger request would have failed above. Erasing behind b leaves the reference valid.
  blocks_.erase(blocks_.begin() + i + 1);
  uint32_t old = b.paragraphs;
  // Just the added paragraphs are cleared; what the block already held must survive the resize.
  std::memset(pointer(uint16_t(segment + old), (std::size_t(paragraphs) - old) * 16), 0, (std::size_t(paragraphs) - old) * 16);
  b.paragraphs = paragraphs;
  uint32_t rest = available - paragraphs;
  if (rest > 0) blocks_.insert(blocks_.begin() + i + 1, Block{uint16_t(segment + paragraphs + 1), rest - 1, false});
  return success(uint16_t(paragraphs));
}

pc::DosResult Dos::setAllocationStrategy(uint16_t strategy) {
  if (strategy > 2) return failure(1);  // invalid function
  strategy_ = strategy;
  return success(0);
}

pc::DosResult Dos::allocate(uint32_t paragraphs) {
  pc::DosResult r = allocateBlock(paragraphs);
  // The observer is told of failed requests too, with segment 0, after the list is up to date.
  if (onBlockRequest) onBlockRequest({true, paragraphs, r.ok ? r.value : uint16_t(0), r});
  return r;
}

pc::DosResult Dos::free(uint16_t segment) {
  pc::DosResult r = freeBlock(segment);
  if (onBlockRequest) onBlockRequest({false, 0, segment, r});
  return r;
}

// Strategy 0 takes the lowest block that fits, 1 the smallest (the lower one on a tie) and 2 the
// highest. The granted memory is cleared.
pc::DosResult Dos::allocateBlock(uint32_t paragraphs) {
  int chosen = -1;
  for (std::size_t i = 0; i < blocks_.size(); ++i) {
    const Block& b = blocks_[i];
    if (b.allocated || b.paragraphs < paragraphs) continue;
    if (chosen < 0 || strategy_ == 2) {
      chosen = int(i);  // first fit keeps the first, last fit the last
    } else if (strategy_ == 1 && b.paragraphs < blocks_[std::size_t(chosen)].paragraphs) {
      chosen = int(i);
    }
    if (strategy_ == 0) break;
  }
  if (chosen < 0) return failure(pc::dosError::insufficientMemory, uint16_t(std::min<uint32_t>(largestFree(), 0xFFFF)));
  Block& b = blocks_[std::size_t(chosen)];
  uint32_t rest = b.paragraphs - paragraphs;
  uint16_t segment;
  if (rest == 0) {
    b.allocated = true;
    segment = b.segment;
  } else if (strategy_ == 2) {  // last fit takes the top of the block
    b.paragraphs = rest - 1;
    // With 100 free and 30 asked, rest is 70: the lower part keeps 69 paragraphs, the control
    // block sits at offset 69 and the granted segment is at offset 70. The segment is worked out
    // before the insert, which may invalidate b.
    segment = uint16_t(b.segment + rest);
    blocks_.insert(blocks_.begin() + chosen + 1, Block{segment, paragraphs, true});
  } else {
    segment = b.segment;
    b.paragraphs = paragraphs;
    b.allocated = true;
    blocks_.insert(blocks_.begin() + chosen + 1, Block{uint16_t(segment + paragraphs + 1), rest - 1, false});
  }
  std::memset(pointer(segment, std::size_t(paragraphs) * 16), 0, std::size_t(paragraphs) * 16);
  return success(segment);
}

pc::DosResult Dos::freeBlock(uint16_t segment) {
  int i = findBlock(segment);
  if (i < 0 || !blocks_[std::size_t(i)].allocated) return failure(pc::dosError::invalidBlock);
  blocks_[std::size_t(i)].allocated = false;
  coalesce();
  return success(0);
}

uint8_t* Dos::pointer(uint16_t segment, std::size_t bytes) {
  if (segment < arenaBase_) return nullptr;
  std::size_t start = std::size_t(segment - arenaBase_) * 16;
  // Comparing bytes with what remains after start, instead of adding the two, keeps a huge count
  // from wrapping round and passing. A start exactly at the end is accepted for zero bytes.
  if (start > arena_.size() || bytes > arena_.size() - start) return nullptr;
  return arena_.data() + start;
}

pc::DosResult Dos::open(const char* name, uint8_t accessMode) {
  if ((accessMode & 7) > 2) return failure(pc::dosError::invalidAccessCode);
  if ((accessMode & 7) != 0) return failure(pc::dosError::accessDenied);  // nothing here writes files
  // Names with a separator or a drive are refused, so the lookup stays among the entries of the
  // current directory.
  if (!name || !*name || std::strpbrk(name, "/\\:")) return failure(pc::dosError::pathNotFound);
  int handle = -1;
  // The lowest free handle is given out, so one that was closed is the next to be reused if none
  // below it is free.
  for (int h = 5; h < kMaxHandles; ++h) {
    if (fds_[h] < 0) {
      handle = h;
      break;
    }
  }
  if (handle < 0) return failure(pc::dosError::tooManyOpenFiles);
  std::string path = findDosName(directory_, name);
  if (path.empty()) return failure(pc::dosError::fileNotFound);
  // Non-blocking, so that a FIFO does not hold the open until a writer comes (reads from a
  // regular file are not affected).
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return failure(dosCodeFor(errno));
  // Linux opens a directory, a FIFO or a device for reading; the disk DOS ran on held only
  // files, and a FIFO or a device would stall or never end the reads: refused at the open.
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return failure(pc::dosError::accessDenied);
  }
  fds_[handle] = fd;
  return success(uint16_t(handle));
}

pc::DosResult Dos::read(uint16_t handle, void* destination, uint16_t count) {
  if (handle >= kMaxHandles || fds_[handle] < 0) return failure(pc::dosError::invalidHandle);
  auto* out = static_cast<uint8_t*>(destination);
  std::size_t done = 0;
  // The host may return fewer bytes than asked, so reading goes on until count is reached or the
  // file ends. A short count therefore means end of file, and 0 that nothing was left.
  while (done < count) {
    ssize_t n = ::read(fds_[handle], out + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return failure(dosCodeFor(errno));
    }
    if (n == 0) break;
    done += std::size_t(n);
  }
  return success(uint16_t(done));
}

pc::DosResult Dos::seek(uint16_t handle, int32_t offset, uint8_t whence) {
  if (handle >= kMaxHandles || fds_[handle] < 0) return failure(pc::dosError::invalidHandle);
  if (whence > 2) return failure(1);
  off_t at = ::lseek(fds_[handle], offset, whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : SEEK_END);
  if (at < 0) return failure(dosCodeFor(errno));
  return success(uint16_t(at));
}

pc::DosResult Dos::close(uint16_t handle) {
  if (handle >= kMaxHandles || fds_[handle] < 0) return failure(pc::dosError::invalidHandle);
  ::close(fds_[handle]);
  // Frees the handle for the next open and keeps the destructor from closing the descriptor a
  // second time.
  fds_[handle] = -1;
  return success(0);
}

void Dos::printString(const char* text) {
  std::string s;
  // The '$' is not printed; a text without one ends at its terminating null.
  for (const char* p = text; *p && *p != '$'; ++p) s += *p;
  for (unsigned char c : s) teletype(c);
  machine_.notePrinted(s);
  machine_.emit({ShowEvent::Kind::Print, 0, s});
}

void Dos::homeCursor() { setCursor(0, 0); }

void Dos::setCursor(int row, int column) {
  cursorRow_ = row;
  cursorColumn_ = column;
  // The adapter counts the cursor in character cells, not bytes: row 24, column 79 is cell 1999,
  // 0x07CF, sent as 0x07 and 0xCF through the index and data ports.
  uint16_t at = uint16_t(row * 80 + column);
  Vga& vga = machine_.vga();
  vga.out8(Vga::kCrtcIndex, Vga::kCrtcCursorHigh);
  vga.out8(Vga::kCrtcData, uint8_t(at >> 8));
  vga.out8(Vga::kCrtcIndex, Vga::kCrtcCursorLow);
  vga.out8(Vga::kCrtcData, uint8_t(at));
}

void Dos::teletype(uint8_t ch) {
  Vga& vga = machine_.vga();
  int row = cursorRow_, column = cursorColumn_;
  switch (ch) {
    case '\r': column = 0; break;
    case '\n': ++row; break;
    case '\b': column = std::max(0, column - 1); break;
    case 7: break;  // bell: no sound from the teletype here
    default:
      // Text memory is only written while the adapter is in text mode.
      if (vga.layout() == Vga::Layout::Text) {
        // A cell is two bytes, the character and then its attribute, so a row takes 160.
        uint32_t at = uint32_t(row * 80 + column) * 2;
        vga.cpuWrite(at, ch);
        vga.cpuWrite(at + 1, kTextAttribute);
      }
      // The wrap happens as soon as column 79 is filled, not at the next character. The position
      // moves on in graphics modes too, where nothing is written.
      if (++column == 80) {
        column = 0;
        ++row;
      }
  }
  // One character moves down by one row at most, so scrolling a single line is enough.
  if (row == 25) {
    row = 24;
    if (vga.layout() == Vga::Layout::Text) {
      // Copying upwards in address order reads each byte before it is overwritten, though source
      // and destination overlap.
      for (uint32_t at = 0; at < 24 * 160; ++at) vga.cpuWrite(at, vga.cpuRead(at + 160));
      for (uint32_t at = 24 * 160; at < 25 * 160; at += 2) {
        vga.cpuWrite(at, ' ');
        vga.cpuWrite(at + 1, kTextAttribute);
      }
    }
  }
  setCursor(row, column);
}

}  // namespace platform
