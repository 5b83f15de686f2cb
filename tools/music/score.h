// The score: a small text format for the instruments, the phrases they play, the patterns
// built from phrases, the order of the song and the cues that pace the show.
//
//   module "title" channels=8
//   channels kick snare hats bass pad arp lead fx
//   pan kick=7 hats=10 ...                  (E8x early in the first pattern)
//   instrument NAME KIND note=C-3 root=C5 vol=48 key=value ...
//   phrase NAME inst=NAME step=2            (then indented lines of tokens)
//       A4 . C5 . | E5/401 . ^ .
//   pattern NAME rows=64                    (then indented lines per channel)
//       lead: theme theme+5 ~16 theme@40*2
//       fx:   echo lead 3 20
//   song                                    (then one indented line per order position)
//       intro cue=1@48 tempo=125 speed=6
//
// Comments run from a '#' at the start of a line or after a blank to the end of the line.
// Phrase tokens, each one row (or `step` rows): `.` nothing, `^` silence (C00), a pitch such as
// `A4`, `C#5`, `Bb3` for the phrase's instrument, `x` the instrument at its own rate, `o` the
// same played softly; `~name` picks another instrument, `/xyz` adds the effect xyz (hex).
// A phrase reference may be transposed (`+N`, `-N`), played at a volume (`@V`, 0..64) and
// repeated (`*K`); `~N` leaves N rows empty.
#pragma once

#include <string>
#include <vector>

#include "tools/music/mod_file.h"
#include "tools/music/synth.h"

namespace music {

struct ScoreSource {
  std::string name;  // for messages
  std::string text;
};

struct Score {
  Module module;  // samples synthesised, patterns and orders filled
  std::vector<InstrumentSpec> instruments;
};

// Parses the sources in order as one score and builds the module. Throws std::runtime_error
// with the file and line of the first fault.
Score compileScore(const std::vector<ScoreSource>& sources);

// Musical pitch (60 = C4) of a name such as "C4", "F#3", "Bb2"; -1 if it is not one.
int parsePitch(const std::string& text);
// Tracker note index of a name such as "C-3" or "F#2"; -1 if it is not one.
int parseNoteName(const std::string& text);

}  // namespace music
