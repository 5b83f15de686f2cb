/*
 * Converts a Module to the bytes of a 31-sample module file and back. Both directions use the same
 * offsets: a 1084-byte header, then the patterns, then the sample data end to end in slot order.
 * Words are big-endian, and sample lengths and loops are stored in units of two bytes but held in
 * bytes in memory. Anything writeMod or readMod refuses ends in a std::runtime_error, so a caller
 * gets a whole result or none.
 */
#include "tools/music/mod_file.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace music {
namespace {

// The index is the note number, twelve to a row. The periods must keep falling, as the preview's
// note search walks them in order.
constexpr std::array<uint16_t, NoteCount> NotePeriods = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};

// The fields adjoin: 20 title bytes and 31 records of 30 end at 950, and the 128 orders from 952
// end at 1080, where the signature starts.
constexpr int SampleRecordOffset = 20;
constexpr int SampleRecordSize = 30;
constexpr int SampleNameSize = 22;
constexpr int TitleSize = 20;
constexpr int SongLengthOffset = 950;
constexpr int RestartOffset = 951;
constexpr int OrderOffset = 952;
constexpr int SignatureOffset = 1080;
constexpr int CellBytes = 4;

// High byte first. Bits above the sixteenth are dropped, so values must fit a word.
void putWord(std::vector<uint8_t>& out, size_t at, uint32_t value) {
  out[at] = static_cast<uint8_t>(value >> 8);
  out[at + 1] = static_cast<uint8_t>(value & 0xFF);
}

uint32_t getWord(const std::vector<uint8_t>& in, size_t at) {
  return (static_cast<uint32_t>(in[at]) << 8) | in[at + 1];
}

// Longer text is cut and shorter text leaves the zeros already there; text that fills the field
// has no terminator, which getText allows for by stopping at the field's size.
void putText(std::vector<uint8_t>& out, size_t at, const std::string& text, size_t size) {
  for (size_t i = 0; i < size && i < text.size(); ++i) out[at + i] = static_cast<uint8_t>(text[i]);
}

std::string getText(const std::vector<uint8_t>& in, size_t at, size_t size) {
  std::string text;
  for (size_t i = 0; i < size && in[at + i] != 0; ++i) text.push_back(static_cast<char>(in[at + i]));
  return text;
}

void fail(const std::string& what) { throw std::runtime_error("module: " + what); }

}  // namespace

uint16_t periodOfNote(int note) {
  if (note < 0 || note >= NoteCount) fail("note index out of range: " + std::to_string(note));
  return NotePeriods[note];
}

// Only exact table periods match: 428 gives 12, 427 gives -1.
int noteOfPeriod(uint16_t period) {
  auto it = std::find(NotePeriods.begin(), NotePeriods.end(), period);
  return it == NotePeriods.end() ? -1 : static_cast<int>(it - NotePeriods.begin());
}

// Octaves count from 1, so note 12 is "C-2" and note 35 is "B-3".
std::string noteName(int note) {
  static const char* names[12] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
  if (note < 0 || note >= NoteCount) return "???";
  return std::string(names[note % 12]) + std::to_string(note / 12 + 1);
}

std::string signatureFor(int channels) {
  switch (channels) {
    case 4: return "M.K.";
    case 6: return "6CHN";
    case 8: return "8CHN";
    // fail always throws, so the return after the switch is not reached.
    default: fail("unsupported channel count " + std::to_string(channels));
  }
  return {};
}

std::vector<uint8_t> writeMod(const Module& module) {
  const std::string signature = signatureFor(module.channels);
  if (module.samples.size() > SampleSlots) fail("more than 31 samples");
  if (module.orders.empty() || module.orders.size() > OrderSlots) fail("song length must be 1 to 128");
  if (module.patterns.empty() || module.patterns.size() > 100) fail("pattern count must be 1 to 100");
  for (uint8_t order : module.orders)
    if (order >= module.patterns.size()) fail("order names a missing pattern");

  std::vector<uint8_t> out(HeaderSize, 0);
  putText(out, 0, module.title, TitleSize);
  for (size_t i = 0; i < module.samples.size(); ++i) {
    const Sample& s = module.samples[i];
    const size_t at = SampleRecordOffset + SampleRecordSize * i;
    if (s.data.size() % 2 != 0 || s.data.size() > MaxSampleBytes) fail("sample " + s.name + ": bad length");
    if (s.loopStart % 2 != 0 || s.loopLength % 2 != 0) fail("sample " + s.name + ": odd loop");
    if (s.loopLength != 0 && s.loopStart + s.loopLength > s.data.size()) fail("sample " + s.name + ": loop past end");
    if (s.volume > 64 || s.finetune > 15) fail("sample " + s.name + ": bad volume or finetune");
    putText(out, at, s.name, SampleNameSize);
    putWord(out, at + 22, static_cast<uint32_t>(s.data.size() / 2));
    out[at + 24] = s.finetune;
    out[at + 25] = s.volume;
    // "No loop" is stored as start 0 and length one word. readMod takes a loop of two bytes or
    // less as none, so it comes back as loopLength 0.
    putWord(out, at + 26, s.loopLength ? s.loopStart / 2 : 0);
    putWord(out, at + 28, s.loopLength ? s.loopLength / 2 : 1);
  }
  // Unused sample records still say "no loop" the conventional way.
  for (size_t i = module.samples.size(); i < SampleSlots; ++i)
    putWord(out, SampleRecordOffset + SampleRecordSize * i + 28, 1);
  out[SongLengthOffset] = static_cast<uint8_t>(module.orders.size());
  out[RestartOffset] = module.restart;
  std::copy(module.orders.begin(), module.orders.end(), out.begin() + OrderOffset);
  putText(out, SignatureOffset, signature, 4);

  for (const Pattern& p : module.patterns) {
    if (p.cells.size() != static_cast<size_t>(RowsPerPattern * module.channels)) fail("pattern of wrong size");
    for (const Cell& c : p.cells) {
      if (c.period > 0x0FFF || c.command > 0x0F) fail("cell out of range");
      // The sample number is split: its high nibble sits above the period's top four bits, its low
      // nibble above the command. Sample 0x1F, period 428 (0x1AC) and command 0xC give 11 AC FC.
      out.push_back(static_cast<uint8_t>((c.sample & 0xF0) | (c.period >> 8)));
      out.push_back(static_cast<uint8_t>(c.period & 0xFF));
      out.push_back(static_cast<uint8_t>(((c.sample & 0x0F) << 4) | c.command));
      out.push_back(c.param);
    }
  }
  // Nothing separates the samples; a reader finds each one by adding up the lengths before it.
  for (const Sample& s : module.samples)
    for (int8_t v : s.data) out.push_back(static_cast<uint8_t>(v));
  return out;
}

Module readMod(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < HeaderSize) fail("file shorter than the header");
  Module module;
  const std::string signature(bytes.begin() + SignatureOffset, bytes.begin() + SignatureOffset + 4);
  if (signature == "M.K." || signature == "FLT4") module.channels = 4;
  else if (signature == "6CHN") module.channels = 6;
  else if (signature == "8CHN" || signature == "OCTA") module.channels = 8;
  else fail("unknown signature");
  module.title = getText(bytes, 0, TitleSize);
  const int songLength = bytes[SongLengthOffset];
  if (songLength < 1 || songLength > OrderSlots) fail("song length out of range");
  module.restart = bytes[RestartOffset];
  int highest = 0;
  // All 128 entries count, not just those within the song length, because patterns named only past
  // the song's end still take up room before the samples. With 4 channels and a highest entry of
  // 5, six patterns of 1024 bytes put the first sample at 7228.
  for (int i = 0; i < OrderSlots; ++i) highest = std::max<int>(highest, bytes[OrderOffset + i]);
  module.orders.assign(bytes.begin() + OrderOffset, bytes.begin() + OrderOffset + songLength);

  const size_t patternBytes = static_cast<size_t>(RowsPerPattern) * module.channels * CellBytes;
  size_t at = HeaderSize;
  // This one test covers every cell read in the loop below.
  if (bytes.size() < at + patternBytes * (highest + 1)) fail("file ends inside the patterns");
  for (int p = 0; p <= highest; ++p) {
    Pattern pattern = module.emptyPattern();
    for (Cell& c : pattern.cells) {
      const uint8_t b0 = bytes[at], b1 = bytes[at + 1], b2 = bytes[at + 2], b3 = bytes[at + 3];
      c.sample = static_cast<uint8_t>((b0 & 0xF0) | (b2 >> 4));
      c.period = static_cast<uint16_t>(((b0 & 0x0F) << 8) | b1);
      c.command = b2 & 0x0F;
      c.param = b3;
      at += CellBytes;
    }
    module.patterns.push_back(std::move(pattern));
  }
  for (int i = 0; i < SampleSlots; ++i) {
    const size_t rec = SampleRecordOffset + SampleRecordSize * i;
    Sample s;
    s.name = getText(bytes, rec, SampleNameSize);
    const size_t length = 2 * static_cast<size_t>(getWord(bytes, rec + 22));
    s.finetune = bytes[rec + 24];
    s.volume = bytes[rec + 25];
    const uint32_t loopStart = 2 * getWord(bytes, rec + 26);
    const uint32_t loopLength = 2 * getWord(bytes, rec + 28);
    // Checked before the copy, so `at` never passes the end of the file.
    if (bytes.size() < at + length) fail("file ends inside sample " + std::to_string(i + 1));
    s.data.assign(bytes.begin() + at, bytes.begin() + at + length);
    at += length;
    // A loop that starts inside the sample but runs past its end is shortened: start 100 and
    // length 80 in 150 bytes becomes length 50.
    if (loopLength > 2 && loopStart < length) {
      s.loopStart = loopStart;
      s.loopLength = std::min<uint32_t>(loopLength, static_cast<uint32_t>(length) - loopStart);
    }
    module.samples.push_back(std::move(s));
  }
  // Only trailing slots without data and name are dropped. Empty slots in between stay, since
  // cells refer to samples by index + 1.
  while (!module.samples.empty() && module.samples.back().data.empty() && module.samples.back().name.empty())
    module.samples.pop_back();
  return module;
}

// An empty file gives an empty vector; only a file that cannot be opened throws.
std::vector<uint8_t> readFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("write failed: " + path);
}

}  // namespace music
