#include "player/module_loader.h"

#include "player/replay_clock.h"

#include <algorithm>
#include <cstring>

#include "platform/pc/pc.h"
#include "player/card_registers.h"

std::array<SampleInfo, kSampleCount> sampleInfos{};
std::array<uint8_t, kOrderCount> OrderTable{};
uint16_t channelCount = 4;
uint16_t masterVolume = 64;
uint8_t thirtyOneSamples = 0;
uint8_t songLength = 0;
uint8_t restartPosition = 0;
uint16_t patternCount = 0;
uint16_t patternBlock = 0;
uint16_t playerError = 0;

namespace {

constexpr uint16_t kParagraph = 16;
constexpr uint32_t kPatternBytesPerChannel = kRowsPerPattern * kCellBytes;
constexpr uint16_t kStagingParagraphs = 4096;  // 64 KiB: the largest sample
constexpr uint32_t kPieceBytes = 65536;
// Sample lengths are 16-bit byte counts: a longer sample keeps its first 65534 bytes.
constexpr uint32_t kMaxSampleBytes = 65534;
constexpr uint8_t kReadOnly = 0;
constexpr uint8_t kSeekFromStart = 0;
constexpr uint8_t kSeekFromCurrent = 1;

struct Signature {
  char text[4];
  uint16_t channels;
  uint16_t volume;
};
constexpr Signature kSignatures[] = {
    {{'M', '.', 'K', '.'}, 4, 64}, {{'F', 'L', 'T', '4'}, 4, 64}, {{'6', 'C', 'H', 'N'}, 6, 48},
    {{'8', 'C', 'H', 'N'}, 8, 32}, {{'O', 'C', 'T', 'A'}, 8, 32},
};

struct Layout {
  int samples;
  uint32_t headerBytes;
  uint32_t songLengthAt;  // the restart byte follows it, the order table follows that
  bool loopInWords;
};
constexpr Layout kThirtyOne{31, 1084, 950, true};
constexpr Layout kFifteen{15, 600, 470, false};
constexpr uint32_t kSignatureAt = 1080;
constexpr uint32_t kFirstRecordAt = 20;
constexpr uint32_t kRecordBytes = 30;
constexpr uint16_t kDefaultVolume = 64;

constexpr uint8_t kPanByChannels[3][kMaxChannels] = {
    {4, 12, 12, 4}, {6, 6, 9, 9, 9, 6}, {6, 6, 9, 9, 9, 9, 6, 6}};

uint16_t bigEndian16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

uint32_t nextCardAddress = 0;

}  // namespace

void clearModule() {
  sampleInfos = {};
  OrderTable = {};
  channelCount = 4;
  masterVolume = kDefaultVolume;
  thirtyOneSamples = 0;
  songLength = 0;
  restartPosition = 0;
  patternCount = 0;
  patternBlock = 0;
  nextCardAddress = 0;
}

namespace {

// Reads into `destination` and clears what the file did not deliver, so a short file plays
// silence where its data is missing. Returns the bytes read.
uint32_t readOrClear(uint16_t handle, uint8_t* destination, uint32_t count) {
  pc::DosResult r = pc::dosRead(handle, destination, uint16_t(count));
  uint32_t got = r.ok ? std::min<uint32_t>(r.value, count) : 0;
  std::memset(destination + got, 0, count - got);
  return got;
}

void skip(uint16_t handle, uint32_t bytes) {
  if (bytes > 0) (void)pc::dosSeek(handle, int32_t(bytes), kSeekFromCurrent);
}

// The patterns in pieces that a 16-bit read count carries: every full 64 KiB as 65535 + 1.
bool readPatterns(uint16_t handle) {
  uint32_t size = patternDataSize();
  pc::DosResult block = pc::dosAllocate(uint16_t(size / kParagraph));
  if (!block.ok) return false;
  patternBlock = block.value;
  uint8_t* data = pc::dosPointer(patternBlock, size);
  if (!data) return false;
  uint32_t at = 0;
  for (; size - at >= kPieceBytes; at += kPieceBytes) {
    readOrClear(handle, data + at, kPieceBytes - 1);
    readOrClear(handle, data + at + kPieceBytes - 1, 1);
  }
  if (size > at) readOrClear(handle, data + at, size - at);
  return true;
}

void uploadSample(SampleInfo& info, const uint8_t* bytes) {
  info.cardStart = nextCardAddress;
  for (uint32_t i = 0; i < info.length; ++i) pokeDram(nextCardAddress++, bytes[i]);
  // The card interpolates towards the byte after the one it plays: a copy of the last byte
  // keeps the end of the sample from blending into the next one.
  pokeDram(nextCardAddress++, bytes[info.length - 1]);
}

void loadSample(uint16_t handle, const uint8_t* record, const Layout& layout, uint8_t* staging, SampleInfo& info) {
  uint32_t fileBytes = 2u * bigEndian16(record + 22);
  // One or two words are no sample; their bytes are skipped so the next sample stays in step.
  if (fileBytes <= 4) {
    skip(handle, fileBytes);
  } else {
    uint32_t length = std::min(fileBytes, kMaxSampleBytes);
    readOrClear(handle, staging, length);
    skip(handle, fileBytes - length);
    // A sample that does not fit in what is left of card memory stays empty.
    if (nextCardAddress + length + 1 <= kCardMemoryBytes) {
      info.length = uint16_t(length);
      uploadSample(info, staging);
    }
  }
  info.finetune = record[24];
  info.volume = record[25];
  uint32_t loopStart = bigEndian16(record + 26);
  uint32_t loopLength = bigEndian16(record + 28);
  if (layout.loopInWords) {
    loopStart *= 2;
    loopLength *= 2;
  }
  // The loop ends inside the sample; one that starts beyond it is no loop.
  if (loopStart >= info.length) {
    loopStart = 0;
    loopLength = 0;
  } else if (loopStart + loopLength > info.length) {
    loopLength = info.length - loopStart;
  }
  info.loopStart = uint16_t(loopStart);
  info.loopLength = uint16_t(loopLength);
}

bool loadSamples(uint16_t handle, const uint8_t* header, const Layout& layout) {
  pc::DosResult block = pc::dosAllocate(kStagingParagraphs);
  if (!block.ok) return false;
  uint8_t* staging = pc::dosPointer(block.value, kPieceBytes);
  if (staging) {
    for (int i = 0; i < layout.samples; ++i) {
      loadSample(handle, header + kFirstRecordAt + kRecordBytes * i, layout, staging, sampleInfos[i]);
    }
  }
  (void)pc::dosFree(block.value);
  return staging != nullptr;
}

void setPans() {
  const uint8_t* pans = kPanByChannels[channelCount == 4 ? 0 : channelCount == 6 ? 1 : 2];
  for (uint16_t i = 0; i < channelCount; ++i) {
    selectVoice(uint8_t(i));
    writeReg8(gf1reg::pan, pans[i]);
  }
}

bool runLoader(uint16_t handle) {
  uint8_t header[kThirtyOne.headerBytes] = {};
  masterVolume = kDefaultVolume;
  (void)pc::dosRead(handle, header, uint16_t(kThirtyOne.headerBytes));
  channelCount = 4;

  const Layout* layout = &kFifteen;
  for (const Signature& s : kSignatures) {
    if (std::memcmp(header + kSignatureAt, s.text, sizeof s.text) == 0) {
      channelCount = s.channels;
      masterVolume = s.volume;
      thirtyOneSamples = 1;
      layout = &kThirtyOne;
      break;
    }
  }
  if (!thirtyOneSamples) {
    (void)pc::dosSeek(handle, 0, kSeekFromStart);
    std::memset(header, 0, sizeof header);
    pc::DosResult r = pc::dosRead(handle, header, uint16_t(kFifteen.headerBytes));
    if (!r.ok || r.value < kFifteen.headerBytes) {
      playerError = playerErrorCode::notAModule;
      return false;
    }
  }

  // A song of more than 128 positions would run past the order table.
  songLength = std::min<uint8_t>(header[layout->songLengthAt], kOrderCount);
  restartPosition = header[layout->songLengthAt + 1];
  std::memcpy(OrderTable.data(), header + layout->songLengthAt + 2, kOrderCount);
  // Every entry counts, not only the first songLength; counted in 16 bits, so 255 gives 256.
  patternCount = uint16_t(*std::max_element(OrderTable.begin(), OrderTable.end()) + 1);

  if (!readPatterns(handle) || !loadSamples(handle, header, *layout)) {
    playerError = playerErrorCode::noMemory;
    return false;
  }
  playerError = playerErrorCode::none;
  setPans();
  return true;
}

}  // namespace

uint32_t patternDataSize() { return uint32_t(patternCount) * kPatternBytesPerChannel * channelCount; }

const uint8_t* patternBytes() { return patternBlock ? pc::dosPointer(patternBlock, patternDataSize()) : nullptr; }

bool loadModule(const char* fileName) {
  freeModule();  // a module loaded before gives its patterns back
  clearModule();
  pc::DosResult opened = pc::dosOpen(fileName, kReadOnly);
  if (!opened.ok) {
    playerError = playerErrorCode::cannotOpen;
    return false;
  }
  uint16_t handle = opened.value;
  // A failed load gives back what it took, the file included.
  if (!runLoader(handle)) {
    (void)pc::dosClose(handle);
    freeModule();
    return false;
  }
  if (!pc::dosClose(handle).ok) {
    playerError = playerErrorCode::none;
    freeModule();
    return false;
  }
  return true;
}

void freeModule() {
  if (patternBlock) (void)pc::dosFree(patternBlock);
  patternBlock = 0;
}

namespace {

// A module file's song as the loader lays it out: bytes the file does not hold read as 0.
struct SongBytes {
  const std::vector<uint8_t>& file;
  const Layout* layout = &kFifteen;
  uint32_t channels = 4;

  explicit SongBytes(const std::vector<uint8_t>& f) : file(f) {
    for (const Signature& s : kSignatures) {
      if (file.size() >= kSignatureAt + sizeof s.text && std::memcmp(file.data() + kSignatureAt, s.text, sizeof s.text) == 0) {
        channels = s.channels;
        layout = &kThirtyOne;
        break;
      }
    }
  }
  bool readable() const { return layout != &kFifteen || file.size() >= kFifteen.headerBytes; }
  uint8_t byteAt(std::size_t at) const { return at < file.size() ? file[at] : uint8_t(0); }
  uint32_t length() const { return std::min<uint32_t>(byteAt(layout->songLengthAt), kOrderCount); }
  uint8_t patternAt(uint32_t position) const { return byteAt(layout->songLengthAt + 2 + position); }
  // The first byte of a cell.
  std::size_t cell(uint8_t pattern, int row, uint32_t channel) const {
    return layout->headerBytes + std::size_t(pattern) * kPatternBytesPerChannel * channels +
           (std::size_t(row) * channels + channel) * kCellBytes;
  }
};

constexpr uint8_t kCueCommand = 8;

}  // namespace

std::optional<std::set<int>> cuesInModule(const std::vector<uint8_t>& file) {
  SongBytes song(file);
  if (!song.readable()) return std::nullopt;
  std::set<int> cues;
  for (uint32_t position = 0; position < song.length(); ++position) {
    for (int row = 0; row < kRowsPerPattern; ++row) {
      for (uint32_t ch = 0; ch < song.channels; ++ch) {
        std::size_t at = song.cell(song.patternAt(position), row, ch);
        if ((song.byteAt(at + 2) & 0x0F) == kCueCommand) cues.insert(song.byteAt(at + 3));
      }
    }
  }
  return cues;
}

std::optional<SongTimes> songTimesInModule(const std::vector<uint8_t>& file) {
  constexpr int kDefaultSpeed = 6;
  constexpr uint8_t kTempoThreshold = 32;
  constexpr int64_t kLongestSong = 6 * 3600 * 1000;  // interrupts: a song that never ends stops here
  SongBytes song(file);
  if (!song.readable()) return std::nullopt;
  SongTimes times;
  uint32_t increment = tickIncrementFor(2 * kDefaultTempo / 5);
  uint32_t accumulator = 0;
  int speed = kDefaultSpeed, tickCounter = 1, row = kRowsPerPattern, breakRow = 0, rowTick = 0;
  uint32_t position = 0, playing = 0;
  int cueValue = 0, pendingCue = -1;
  std::set<std::pair<uint32_t, int>> played;  // (order position, row): a jump back ends the song
  for (int64_t interrupt = 1; interrupt < kLongestSong; ++interrupt) {
    uint32_t before = accumulator;
    accumulator += increment;
    if (accumulator >= before) continue;  // no carry: no tick
    if (--tickCounter > 0) {
      // The cue of a row is set on its first tick after the row tick.
      if (++rowTick == 1 && pendingCue >= 0 && pendingCue != cueValue) {
        cueValue = pendingCue;
        times.cues.push_back({cueValue, interrupt});
      }
      continue;
    }
    tickCounter = speed;
    if (row >= kRowsPerPattern) {
      if (position >= song.length()) {
        times.endInterrupts = interrupt;
        break;
      }
      playing = position++;
      row = breakRow;
      breakRow = 0;
    }
    if (!played.insert({playing, row}).second) {
      times.endInterrupts = interrupt;
      break;
    }
    int thisRow = row++;
    pendingCue = -1;
    rowTick = 0;
    for (uint32_t ch = 0; ch < song.channels; ++ch) {
      std::size_t at = song.cell(song.patternAt(playing), thisRow, ch);
      uint8_t command = song.byteAt(at + 2) & 0x0F, param = song.byteAt(at + 3);
      if (command == kCueCommand) {
        pendingCue = param;
      } else if (command == 0xB) {
        row = kRowsPerPattern;
        position = param;
      } else if (command == 0xD) {
        int p = std::min<int>(param, 0x63);
        row = kRowsPerPattern;
        breakRow = std::min((p >> 4) * 10 + (p & 0x0F), kRowsPerPattern - 1);
      } else if (command == 0xF && param != 0) {
        if (param < kTempoThreshold) {
          speed = param;
          tickCounter = param;
        } else {
          increment = tickIncrementFor(uint16_t(2 * param / 5));
        }
      }
    }
  }
  return times;
}
