// The score as written, read into plain records: instruments, phrases, patterns and the song.
// score.cpp builds the module from them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/music/score.h"
#include "tools/music/synth.h"

namespace music::text {

struct Where {
  std::string file;
  int line = 0;
};

// Throws std::runtime_error naming the file and line.
[[noreturn]] void fail(const Where& w, const std::string& what);

struct Step {
  int instrument = -1;  // index, -1 = none
  bool namedInstrument = false;  // `~name`: kept when a reference swaps the instrument
  bool hasNote = false;
  bool native = false;  // the instrument's own rate (drums): not transposed
  int pitch = 0;
  int volumePercent = 100;
  bool hasEffect = false;
  uint8_t command = 0, param = 0;
};

struct Phrase {
  std::vector<Step> steps;
  Where where;
};

struct ChannelLine {
  std::vector<std::string> refs;
  std::optional<std::string> echoSource;
  int echoDelay = 0, echoVolume = 0;
  Where where;
};

struct PatternDef {
  int rows = RowsPerPattern;
  std::map<int, ChannelLine> channels;
  Where where;
};

struct SongEntry {
  std::string pattern;
  std::vector<std::pair<int, int>> cues;  // value, row
  int tempo = 0, speed = 0;
  Where where;
};

struct ScoreText {
  std::string title;
  int channels = 4;
  std::vector<std::string> channelNames;
  std::map<int, int> pans;  // channel, pan position
  std::vector<InstrumentSpec> instruments;
  std::map<std::string, int> instrumentIndex;
  std::map<std::string, Phrase> phrases;
  std::map<std::string, PatternDef> patterns;
  std::vector<SongEntry> song;

  int channelOf(const std::string& name, const Where& w) const;
  int instrumentOf(const std::string& name, const Where& w) const;
};

// Reads the sources in order as one score; throws at the first fault.
ScoreText readScore(const std::vector<ScoreSource>& sources);

}  // namespace music::text
